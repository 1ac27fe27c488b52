// Web requests against the loopback update server: the frame loop's poll,
// status and headers, streaming handlers (also ones that end their own
// request), abort, and cookies cleared per address.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "HttpServers.h"
#include "Watchdog.h"
#include "engine/web/WebRequest.h"

namespace {

using engine::WebRequest;
using R = WebRequest::Result;

// Drives requests to their end by stepping frames, since a transfer advances only in the frame
// loop's poll. The watchdog is declared before the server, so it is destroyed after it and still
// exists while the server is torn down.
class WebRequestTest : public enginetest::EngineTest {
protected:
    // Steps frames (no clock time passes) until `done`, at most 5 s of real time.
    void StepUntil(const std::function<bool()>& done) {
        // The limit is taken from the real clock because Frame(0) does not move the engine's
        // clock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Frame(0);
            // The short sleep gives the sockets time to fill between polls; it is skipped once the
            // condition holds.
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fatal assertion returns only from this function, so after a time-out the calling test
        // goes on with an unfinished request.
        ASSERT_TRUE(done()) << "the request did not end";
    }
    // Returns the request once it has ended, whether it succeeded or failed, so callers check
    // result() themselves.
    std::unique_ptr<WebRequest> Fetch(const std::string& path) {
        auto r = WebRequest::Get(http.url(path));
        r->SendWebRequest();
        StepUntil([&] { return r->isDone(); });
        return r;
    }

    testsupport::Watchdog watchdog{std::chrono::seconds(60), "web request test"};
    testsupport::DevServer http;
};

// A handler that records what it was given and can run code in its calls.
struct Recorder final : engine::DownloadHandlerScript {
    std::string body;
    uint64_t announced = 0;
    int completed = 0;
    // Left empty, it accepts every chunk.
    std::function<bool()> onData;  // its result: go on receiving
    std::function<void()> onComplete;
    bool ReceiveData(std::span<const uint8_t> d) override {
        // The chunk is recorded before onData runs, so a refused chunk still counts in body.
        body.append(d.begin(), d.end());
        return onData ? onData() : true;
    }
    void ReceiveContentLengthHeader(uint64_t n) override { announced = n; }
    void CompleteContent() override {
        ++completed;
        if (onComplete) onComplete();
    }
};

TEST_F(WebRequestTest, AdvancesOnlyInTheFrameLoopAndKeepsTheBody) {
    http.Put("a/info.txt", "key=value\n");
    // The server lists the request under its path without the query, as the lookup at the end
    // relies on.
    auto r = WebRequest::Get(http.url("a/info.txt?t=12345"));
    r->SendWebRequest();
    // Real time passes here without a frame, so an answer may already be waiting while the request
    // still has to report that it is running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(r->isDone());  // nothing happens between frames
    StepUntil([&] { return r->isDone(); });
    EXPECT_EQ(r->result(), R::Success);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->downloadHandler()->text(), "key=value\n");
    EXPECT_EQ(r->downloadedBytes(), 10u);
    // The lower-case name also checks that the lookup ignores case.
    EXPECT_EQ(r->GetResponseHeader("content-length"), "10");
    EXPECT_FALSE(r->GetResponseHeader("Content-Range"));
    ASSERT_EQ(http.Requests("a/info.txt").size(), 1u);
    EXPECT_EQ(engine::RunningWebRequests(), 0u);
}

TEST_F(WebRequestTest, ABodyAboveTheMemoryCapEndsTheRequestAsAnError) {
    const size_t saved = engine::DownloadHandlerBuffer::maxBytes;
    // The cap is static and shared by every buffering handler, so it is put back once both
    // requests have ended. A body of exactly 1000 bytes passes, one of 1001 does not.
    engine::DownloadHandlerBuffer::maxBytes = 1000;
    http.Put("small.bin", std::string(1000, 'a'));
    http.Put("large.bin", std::string(1001, 'b'));
    auto ok = Fetch("small.bin");
    EXPECT_EQ(ok->result(), R::Success);
    EXPECT_EQ(ok->downloadHandler()->data().size(), 1000u);
    auto refused = Fetch("large.bin");
    engine::DownloadHandlerBuffer::maxBytes = saved;
    EXPECT_NE(refused->result(), R::Success);
    EXPECT_NE(refused->error(), "");
    // Only the upper bound is fixed: how much was kept before the refusal is left open.
    EXPECT_LE(refused->downloadHandler()->data().size(), 1000u);
}

TEST_F(WebRequestTest, SendsHeadersAndReadsTheRangeAnswer) {
    // The tail follows 3000 filler bytes, so it occupies offsets 3000 to 3003 of 3004, which is
    // what Content-Range must say.
    http.Put("f.bin", std::string(3000, 'x') + "tail");
    auto r = WebRequest::Get(http.url("f.bin"));
    r->SetRequestHeader("Range", "bytes=3000-");
    r->SendWebRequest();
    StepUntil([&] { return r->isDone(); });
    EXPECT_EQ(r->responseCode(), 206);
    EXPECT_EQ(r->GetResponseHeader("Content-Range"), "bytes 3000-3003/3004");
    EXPECT_EQ(r->downloadHandler()->text(), "tail");
    EXPECT_EQ(http.Requests("f.bin").at(0).range, "bytes=3000-");
}

TEST_F(WebRequestTest, ErrorStatusesAndConnectionFailures) {
    auto missing = Fetch("missing.txt");
    EXPECT_EQ(missing->result(), R::ProtocolError);
    // For an error status the error text is the status line itself.
    EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing->responseCode(), 404);
    // The engine hands an error page to the handler like any body.
    EXPECT_NE(missing->downloadHandler()->text().find("404"), std::string::npos);

    http.Put("cut.bin", std::string(10000, 'c'));
    http.server().SetFault("cut.bin", devserver::Fault::CutAfter, 4000, 1);
    auto cut = Fetch("cut.bin");
    EXPECT_EQ(cut->result(), R::ConnectionError);
    EXPECT_FALSE(cut->error().empty());
    // The bytes that came before the cut reached the handler and stay counted, although the
    // request failed.
    EXPECT_EQ(cut->downloadedBytes(), 4000u);

    // A port nobody listens on (the server's own, once it stopped).
    const std::string url = http.url("x");
    // The address is built before the stop, while the server still has its port.
    http.server().Stop();
    auto refused = WebRequest::Get(url);
    refused->SendWebRequest();
    StepUntil([&] { return refused->isDone(); });
    EXPECT_EQ(refused->result(), R::ConnectionError);
    EXPECT_FALSE(refused->error().empty());
}

TEST_F(WebRequestTest, ScriptedHandlerStreamsAndMayEndItsOwnRequest) {
    // Larger than the default 2 MiB poll budget plus one 256 KiB chunk, so the body needs more
    // than one poll.
    http.Put("big.bin", std::string(3 * 1024 * 1024, 'b'));
    {
        auto r = std::make_unique<WebRequest>(http.url("big.bin"));
        auto h = std::make_shared<Recorder>();
        r->downloadHandler(h);
        r->SendWebRequest();
        StepUntil([&] { return r->isDone(); });
        EXPECT_EQ(r->result(), R::Success);
        EXPECT_EQ(h->body.size(), 3u * 1024 * 1024);
        EXPECT_EQ(h->announced, 3u * 1024 * 1024);
        EXPECT_EQ(h->completed, 1);
    }
    {  // refusing data ends the request with an error, and no completion
        auto r = std::make_unique<WebRequest>(http.url("big.bin"));
        auto h = std::make_shared<Recorder>();
        h->onData = [] { return false; };
        r->downloadHandler(h);
        r->SendWebRequest();
        StepUntil([&] { return r->isDone(); });
        EXPECT_EQ(r->result(), R::DataProcessingError);
        EXPECT_EQ(h->completed, 0);
        EXPECT_LT(h->body.size(), 3u * 1024 * 1024);
    }
    {  // disposed from inside its data call: nothing more arrives
        auto r = std::make_unique<WebRequest>(http.url("big.bin"));
        auto h = std::make_shared<Recorder>();
        int calls = 0;
        h->onData = [&] {
            ++calls;
            // Destroys the request while its handler is being called; returning true afterwards
            // must not bring another chunk.
            r.reset();
            return true;
        };
        r->downloadHandler(h);
        r->SendWebRequest();
        // The pointer is already null inside the callback, but the transfer ends only after the
        // poll has left libcurl, so the running count is awaited too.
        StepUntil([&] { return !r && engine::RunningWebRequests() == 0; });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(h.use_count(), 1);  // the request let it go
    }
    {  // released from inside its completion
        auto r = std::make_unique<WebRequest>(http.url("big.bin"));
        auto h = std::make_shared<Recorder>();
        // Runs after completed was raised, so the count is 1 even though the request is gone when
        // the call returns.
        h->onComplete = [&] { r.reset(); };
        r->downloadHandler(h);
        r->SendWebRequest();
        StepUntil([&] { return !r; });
        EXPECT_EQ(h->completed, 1);
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WebRequestTest, APollReadsAtMostItsBudgetAndLosesNothing) {
    std::string body(1 << 20, '\0');
    // Each 4096-byte block starts one value higher than the block before (index 0 gives 0, index
    // 4096 gives 1), so swapped or repeated blocks would show in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 + i / 4096);
    http.Put("budget.bin", body);
    const size_t before = WebRequest::pollBudgetBytes;
    // Static and shared by all requests, hence restored after the loop.
    WebRequest::pollBudgetBytes = 64 * 1024;
    auto r = std::make_unique<WebRequest>(http.url("budget.bin"));
    auto h = std::make_shared<Recorder>();
    r->downloadHandler(h);
    r->SendWebRequest();
    int frames = 0;
    size_t most = 0, last = 0;
    // StepUntil evaluates this before and after a frame, so growth between two calls comes from at
    // most one poll, and frames counts evaluations rather than frames.
    StepUntil([&] {
        ++frames;
        most = std::max(most, h->body.size() - last);
        last = h->body.size();
        return r->isDone();
    });
    WebRequest::pollBudgetBytes = before;
    EXPECT_EQ(r->result(), R::Success);
    EXPECT_TRUE(h->body == body);  // held chunks come back in order, none twice
    // The budget is checked before each chunk, so a poll may pass it by one read buffer: 64 KiB +
    // 256 KiB.
    EXPECT_LE(most, 64u * 1024 + size_t(engine::kReadBufferSize));
    EXPECT_GE(frames, 16);
}

TEST_F(WebRequestTest, AbortEndsASilentRequest) {
    http.Put("silent.txt", "never");
    http.server().SetFault("silent.txt", devserver::Fault::Stall);
    auto r = WebRequest::Get(http.url("silent.txt"));
    r->SendWebRequest();
    // Waits until the server has seen the request, so the abort meets a transfer that is waiting
    // for its answer.
    StepUntil([&] { return http.Requests("silent.txt").size() == 1; });
    for (int i = 0; i < 5; ++i) Frame(1.0);
    EXPECT_FALSE(r->isDone());  // no time-out of its own
    r->Abort();
    // Abort takes effect at once; no frame runs in between.
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), R::DataProcessingError);
    EXPECT_EQ(r->error(), "Request aborted");
    Frame(0);
    EXPECT_EQ(engine::RunningWebRequests(), 0u);
}

TEST_F(WebRequestTest, CookiesAreSentBackUntilClearedForTheirAddress) {
    http.Put("login/set", "ok");
    http.Put("login/use", "ok");
    http.Put("other/use", "ok");
    http.server().SetHeader("login/set", "Set-Cookie", "session=abc; Path=/login");
    // The cookie store is shared by all requests, so anything left by earlier ones is dropped
    // first.
    WebRequest::ClearCookieCache();
    Fetch("login/set");
    Fetch("login/use");
    Fetch("other/use");
    EXPECT_EQ(http.Requests("login/use").at(0).cookie, "session=abc");
    EXPECT_EQ(http.Requests("other/use").at(0).cookie, "");  // another path

    WebRequest::ClearCookieCache(http.url("other/use"));  // not this cookie's address
    Fetch("login/use");
    EXPECT_EQ(http.Requests("login/use").at(1).cookie, "session=abc");

    // Clearing goes by what would be sent to this address, so it removes the cookie although
    // login/set was the one that set it.
    WebRequest::ClearCookieCache(http.url("login/use"));
    Fetch("login/use");
    EXPECT_EQ(http.Requests("login/use").at(2).cookie, "");
}

}  // namespace
