// The loopback update server that the download and update tests stand on:
// ranges, the faults that no download test reaches, unsafe paths, and its
// stop when idle.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "HttpServers.h"
#include "Watchdog.h"
#include "engine/web/WebRequest.h"

namespace {

using devserver::Fault;

class UpdateServerTest : public enginetest::EngineTest {
protected:
    // Pumps frames until the request ends or five seconds pass. A timeout is only a recorded
    // failure, so the caller still gets the request and its checks go on. With an empty range no
    // Range header is sent at all.
    std::unique_ptr<engine::WebRequest> Fetch(const std::string& target, const std::string& range = {}) {
        auto r = engine::WebRequest::Get(http.url(target));
        if (!range.empty()) r->SetRequestHeader("Range", range);
        r->SendWebRequest();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!r->isDone() && std::chrono::steady_clock::now() < end) {
            Frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(r->isDone());
        return r;
    }

    // Declared before the server, so it is destroyed after it and still stands while the server
    // shuts down.
    testsupport::Watchdog watchdog{std::chrono::seconds(60), "update server test"};
    testsupport::DevServer http;
};

TEST_F(UpdateServerTest, AnswersRangesAndFaults) {
    http.Put("v/version.txt", "0123456789");
    // The path v/%2E%2E/version.txt would resolve to this file. It has to exist, or the 404
    // expected below would only show that nothing was there.
    http.Put("version.txt", "reached through a climbing path");
    struct Case {
        const char* target;
        const char* range;
        Fault fault;
        int64_t status;
        const char* body;          // null: not compared
        const char* contentRange;  // "": absent
    };
    const Case cases[] = {
        {"v/version.txt?t=99", "", Fault::None, 200, "0123456789", ""},
        {"v/version.txt", "bytes=4-", Fault::None, 206, "456789", "bytes 4-9/10"},
        {"v/version.txt", "bytes=2-3", Fault::None, 206, "23", "bytes 2-3/10"},
        {"v/version.txt", "bytes=10-", Fault::None, 416, nullptr, "bytes */10"},
        {"v/version.txt", "bytes=4-", Fault::IgnoreRange, 200, "0123456789", ""},
        {"v/version.txt", "", Fault::Answer416, 416, nullptr, "bytes */10"},
        {"v/version.txt", "", Fault::NotFound, 404, nullptr, ""},
        {"v/%2E%2E/version.txt", "", Fault::None, 404, nullptr, ""},
        {"v/..%2Fv/version.txt", "", Fault::None, 404, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.range + " " + devserver::FaultName(c.fault));
        // The count of 1 spends the fault on the next answer. Clearing afterwards keeps an unused
        // fault from reaching the next case.
        http.server().SetFault("v/version.txt", c.fault, 0, 1);
        auto r = Fetch(c.target, c.range);
        http.server().ClearFaults();
        EXPECT_EQ(r->responseCode(), c.status);
        if (c.body) {
            EXPECT_EQ(r->downloadHandler()->text(), c.body);
        }
        EXPECT_EQ(r->GetResponseHeader("Content-Range").value_or(""), c.contentRange);
    }
    auto seen = http.server().Requests("v/version.txt");
    // The first seven cases ask for v/version.txt, so these indexes follow the table: 0 is the
    // query case, 1 is bytes=4- and 4 is IgnoreRange. The assertion stops the test before an index
    // could run past the end.
    ASSERT_GE(seen.size(), 7u);
    EXPECT_EQ(seen[0].target, "/v/version.txt?t=99");
    EXPECT_EQ(seen[1].Header("range"), "bytes=4-");
    // Bytes 4 to 9 of the ten: 9 - 4 + 1 = 6.
    EXPECT_EQ(seen[1].bodyBytes, 6);
    // The head and a small body leave in one write, so an answer on a kept
    // connection never waits for the peer to acknowledge its head.
    EXPECT_EQ(seen[0].writes, 1);
    EXPECT_EQ(seen[1].writes, 1);
    EXPECT_EQ(seen[4].fault, Fault::IgnoreRange);
}

TEST_F(UpdateServerTest, AFaultLastsItsCountAndAStallSendsItsBytesFirst) {
    http.Put("p.zip", std::string(5000, 'p'));
    // A count of 2 gives two answers of 500, and the third request gets the file.
    http.server().SetFault("p.zip", Fault::ServerError, 0, 2);
    EXPECT_EQ(Fetch("p.zip")->responseCode(), 500);
    EXPECT_EQ(Fetch("p.zip")->responseCode(), 500);
    EXPECT_EQ(Fetch("p.zip")->responseCode(), 200);

    http.server().SetFault("p.zip", Fault::Stall, 1200, 1);
    auto r = engine::WebRequest::Get(http.url("p.zip"));
    r->SendWebRequest();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for bytes instead of isDone(), since a stalled answer does not end. The file has 5000
    // bytes, so exactly 1200 shows that the stall began where it was set.
    while (r->downloadedBytes() < 1200 && std::chrono::steady_clock::now() < end) {
        Frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(r->downloadedBytes(), 1200u);
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_FALSE(r->isDone());
}

TEST(UpdateServerLife, StopsByItselfWhenIdle) {
    // The loop on running() below has no deadline of its own, which is why a watchdog stands over
    // this test.
    testsupport::Watchdog watchdog{std::chrono::seconds(30), "idle stop"};
    devserver::UpdateServer server(devserver::Options{"", 0, 0.3, 1});
    ASSERT_TRUE(server.Start());
    EXPECT_NE(server.port(), 0);
    while (server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.Stop();  // after stopping by itself, and again in the destructor
    EXPECT_FALSE(server.running());
}

}  // namespace
