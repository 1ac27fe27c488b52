// HTTP downloads against servers on loopback: resume with a range, a server
// that ignores it, 416 on a complete file, a new target, a cut connection,
// error pages kept out of the file, and the time-outs on the manual clock.
// The cases that need no fault also run against nginx.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "HttpServers.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "Watchdog.h"
#include "core/timers/TimerMgrObj.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/HttpFactory.h"

namespace {

namespace fs = std::filesystem;
using BF::HttpDownRef;
using BF::HttpFactory;
using devserver::Fault;
using packtest::ReadFile;
using packtest::WriteFile;

// Builds test bytes with a linear congruential generator, so equal arguments give equal content,
// and a shorter string is the beginning of a longer one made with the same seed. The arithmetic
// wraps modulo 2^32 and bits 16 to 23 become the byte: seed 1 first turns into 1103527590, whose
// byte is 0xC6. Because the bytes vary with their position, a resume at the wrong offset shows as
// a difference.
std::string Content(size_t n, uint32_t seed = 1) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

// Takes the expected bytes in one piece. A download that received them in several pieces, or
// continued after a partial file, has to arrive at the same value.
uint32_t CrcOf(std::string_view s) {
    BF::Crc32 c;
    c.Update(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return c.Value();
}

// Gives -1 for a path that cannot be measured, so the tests can tell a missing file (-1) from an
// empty one (0). The error_code overload keeps a missing file from throwing.
int64_t FileSize(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

class HttpDownTest : public enginetest::EngineTest {
protected:
    // Releases before creating, so each test begins with a new timer manager and no callback
    // registered earlier runs in its frames.
    HttpDownTest() {
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimerMgrObj::CreateInstance();
    }
    // Runs after the members of the derived fixtures are destroyed, so their servers are gone by
    // now, while the log and the temporary folder of this class still exist.
    ~HttpDownTest() override { BF::TimerMgrObj::ReleaseInstance(); }

    // One frame: the engine's poll, then the frame callbacks, as the application steps them.
    void Step(double seconds = 0) {
        Frame(seconds);
        BF::TimerMgrObj::Instance()->Update();
    }
    // Steps frames without clock time until `done`, at most 10 s of real time.
    void StepUntil(const std::function<bool()>& done) {
        // The limit is measured on the steady clock because the frames below pass zero seconds.
        // The manual clock stands still during the wait, so a slow machine cannot set off one of
        // the download's own time-outs.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Step();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT returns only from this helper; the calling test goes on with its next
        // line. The same holds for the null check in Run, which keeps the lambda there from using
        // an empty reference.
        ASSERT_TRUE(done()) << "the download did not end";
    }
    void Run(const HttpDownRef& d) {
        ASSERT_TRUE(d);
        StepUntil([&] { return d->isDone(); });
    }
    // The target lies in a subfolder that is not made here. Tests that write a partial file first
    // get the folder from WriteFile; the others leave it to the download.
    std::string Target(const std::string& name = "down/patch.bin") const { return dir.path() + "/" + name; }

    testsupport::Watchdog watchdog{std::chrono::seconds(90), "download test"};
    testsupport::LogCapture log;
    packtest::TempDir dir;
};

// [SECTION] on the update server and on nginx

class HttpDownOnServer : public HttpDownTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        // The parameter is a plain character pointer, so it is wrapped in a string_view to compare
        // the text and not the address.
        if (std::string_view(GetParam()) == "nginx") {
            // The skip returns from SetUp with `server` still null. GoogleTest does not run the
            // body of a test skipped here, so the bodies may use `server` without a check.
            if (!testsupport::Nginx::Binary())
                GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it): these download "
                                "cases ran against the update server only";
            server = std::make_unique<testsupport::Nginx>();
        } else {
            server = std::make_unique<testsupport::DevServer>();
        }
    }
    std::unique_ptr<testsupport::HttpServer> server;
};

// With 1000 of 5000 bytes on disk, only the last 4000 travel. The CRC and the byte count still
// have to include the 1000 that were there before, which is why both are compared with figures for
// the whole file.
TEST_P(HttpDownOnServer, ResumeAsksForTheRestAndTheCrcCoversTheWholeFile) {
    const std::string whole = Content(5000);
    server->Put("p/1.0.1.zip", whole);
    WriteFile(Target(), whole.substr(0, 1000));

    auto d = HttpFactory::Down(server->url("p/1.0.1.zip"), Target(), 0, true);
    Run(d);
    EXPECT_EQ(d->error(), std::nullopt);
    auto seen = server->Requests("p/1.0.1.zip");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].range, "bytes=1000-");
    EXPECT_EQ(seen[0].status, 206);
    EXPECT_EQ(d->crc32(), CrcOf(whole));
    EXPECT_EQ(ReadFile(Target()), whole);
    EXPECT_EQ(d->bytesDownloaded(), 5000);
    EXPECT_EQ(d->size(), 5000);
    EXPECT_FLOAT_EQ(d->progress(), 1.0f);
}

// The file already holds all 1000 bytes, so the rest would start at byte 1000, one past the last.
// The server can only refuse that range, and the download has to take the refusal as proof that
// nothing is missing.
TEST_P(HttpDownOnServer, A416OnACompleteFileIsSuccess) {
    const std::string whole = Content(1000);
    server->Put("p/done.zip", whole);
    WriteFile(Target(), whole);

    auto d = HttpFactory::Down(server->url("p/done.zip"), Target(), 0, true);
    Run(d);
    EXPECT_EQ(d->error(), std::nullopt);
    EXPECT_EQ(server->Requests("p/done.zip").at(0).status, 416);
    EXPECT_EQ(d->size(), 1000);
    EXPECT_EQ(d->crc32(), CrcOf(whole));
    EXPECT_EQ(ReadFile(Target()), whole);  // the 416 page is not appended
}

// A file of zero bytes offers nothing to continue from, so the request must look like that for a
// missing file: no Range header, and a 200 with the whole content.
TEST_P(HttpDownOnServer, AnEmptyTargetIsMadeAnewWithoutARange) {
    const std::string whole = Content(3000, 7);
    server->Put("p/new.zip", whole);
    WriteFile(Target(), "");

    auto d = HttpFactory::Down(server->url("p/new.zip"), Target(), 0, true);
    Run(d);
    EXPECT_EQ(d->error(), std::nullopt);
    EXPECT_EQ(server->Requests("p/new.zip").at(0).range, "");
    EXPECT_EQ(server->Requests("p/new.zip").at(0).status, 200);
    EXPECT_EQ(ReadFile(Target()), whole);
    EXPECT_EQ(d->crc32(), CrcOf(whole));
}

TEST_P(HttpDownOnServer, AnErrorPageNeverReachesTheFile) {
    // A new target leaves no file (not even an empty one); a partial one
    // keeps exactly its bytes.
    for (const std::string& partial : {std::string(), Content(1000, 3)}) {
        SCOPED_TRACE(partial.size());
        // Removing a path that does not exist is no error, so the first round works whether or not
        // anything is there.
        if (partial.empty()) fs::remove(Target());
        else WriteFile(Target(), partial);
        auto d = HttpFactory::Down(server->url("p/missing.zip"), Target(), 0, false);
        Run(d);
        ASSERT_TRUE(d->error());
        EXPECT_NE(d->error()->find("404"), std::string::npos) << *d->error();
        EXPECT_EQ(d->bytes(), nullptr);
        // The first round expects -1, no file at all; the second expects 1000, the length of the
        // partial content.
        EXPECT_EQ(FileSize(Target()), partial.empty() ? -1 : int64_t(partial.size()));
        if (!partial.empty()) {
            EXPECT_EQ(ReadFile(Target()), partial);
        }
    }
    // Counted once after the loop: each of the two rounds has to log its failure exactly one time.
    EXPECT_EQ(log.Errors("url:" + server->url("p/missing.zip") + " error:"), 2u);
}

TEST_P(HttpDownOnServer, InMemoryDownloadEndsThroughTheFrameCallback) {
    const std::string text = "assetType=0\nres_version=1.0.3\n";
    server->Put("ABServerInfo.txt", text);
    // The query belongs to the request address only. The server answers from the entry stored as
    // ABServerInfo.txt, and the callback below gets the bytes, or null when the download failed.
    auto d = HttpFactory::Down(server->url("ABServerInfo.txt?v=12345"), 5, true);
    std::optional<std::string> got;
    int calls = 0;
    HttpFactory::OnHttpDownEnd(d, [&](const std::vector<uint8_t>* bytes) {
        ++calls;
        got = bytes ? std::string(bytes->begin(), bytes->end()) : "(null)";
    });
    // No frame has run yet, so no length is known. Progress has to read as 0 here and not as the
    // outcome of a division by a zero size.
    EXPECT_EQ(d->size(), 0);
    EXPECT_EQ(d->progress(), 0.0f);
    StepUntil([&] { return calls > 0; });
    EXPECT_EQ(got, text);
    EXPECT_EQ(d->crc32(), CrcOf(text));
    EXPECT_EQ(d->size(), int64_t(text.size()));
    // Three further frames show that the callback was dropped after its call; one that stayed
    // registered would raise the count above 1.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(calls, 1);

    auto missing = HttpFactory::Down(server->url("nothing.txt"), 0, false);
    calls = 0;
    HttpFactory::OnHttpDownEnd(missing, [&](const std::vector<uint8_t>* bytes) {
        ++calls;
        got = bytes ? "bytes" : "(null)";
    });
    StepUntil([&] { return calls > 0; });
    EXPECT_EQ(got, "(null)");
    EXPECT_EQ(missing->crc32(), 0u);
}

// The parameter doubles as the test name's suffix, so a value added here has to consist of
// letters, digits and underscores, as GoogleTest demands of names.
INSTANTIATE_TEST_SUITE_P(Loopback, HttpDownOnServer, ::testing::Values("devserver", "nginx"),
                         [](const auto& info) { return std::string(info.param); });

// [SECTION] faults of the update server

class HttpDownFaults : public HttpDownTest {
protected:
    // Held by its concrete type because the tests set faults through server(), beyond what they
    // use of the common HttpServer interface.
    testsupport::DevServer http;
};

// The server answers 200 with all 4000 bytes although byte 1000 was asked for. Appending them
// would give 5000 bytes with 1000 letters z in front, so the file and the running CRC both have to
// begin again at zero.
TEST_F(HttpDownFaults, AServerThatIgnoresTheRangeRestartsFromZero) {
    const std::string whole = Content(4000, 5);
    http.Put("p/ignore.zip", whole);
    http.server().SetFault("p/ignore.zip", Fault::IgnoreRange);
    WriteFile(Target(), std::string(1000, 'z'));

    auto d = HttpFactory::Down(http.url("p/ignore.zip"), Target(), 0, true);
    Run(d);
    EXPECT_EQ(d->error(), std::nullopt);
    EXPECT_EQ(http.Requests("p/ignore.zip").at(0).range, "bytes=1000-");
    EXPECT_EQ(http.Requests("p/ignore.zip").at(0).status, 200);
    EXPECT_EQ(ReadFile(Target()), whole);
    EXPECT_EQ(d->crc32(), CrcOf(whole));
    EXPECT_EQ(d->bytesDownloaded(), 4000);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "url:" + http.url("p/ignore.zip") + " ReceiveData not supper range!"),
              1u);
}

TEST_F(HttpDownFaults, ACutConnectionResumesAtTheExactByte) {
    const std::string whole = Content(10000, 9);
    http.Put("p/cut.zip", whole);
    // The last two arguments are the number of bytes sent before the cut and the number of
    // requests it applies to. With 1 the second download is served normally and can fetch the
    // missing 7000 bytes.
    http.server().SetFault("p/cut.zip", Fault::CutAfter, 3000, 1);

    auto first = HttpFactory::Down(http.url("p/cut.zip"), Target(), 0, true);
    Run(first);
    ASSERT_TRUE(first->error());
    EXPECT_EQ(ReadFile(Target()), whole.substr(0, 3000));  // the partial file stays

    auto second = HttpFactory::Down(http.url("p/cut.zip"), Target(), 0, true);
    Run(second);
    EXPECT_EQ(second->error(), std::nullopt);
    EXPECT_EQ(http.Requests("p/cut.zip").at(1).range, "bytes=3000-");
    EXPECT_EQ(ReadFile(Target()), whole);
    EXPECT_EQ(second->crc32(), CrcOf(whole));
}

// Nothing of the body arrives, so there is nothing to resume from later. The expected size of -1
// means that not even an empty file may stay behind.
TEST_F(HttpDownFaults, ACutBeforeTheFirstByteLeavesNoFile) {
    http.Put("p/cut0.zip", Content(5000, 7));
    http.server().SetFault("p/cut0.zip", Fault::CutAfter, 0, 1);
    auto d = HttpFactory::Down(http.url("p/cut0.zip"), Target(), 0, true);
    Run(d);
    ASSERT_TRUE(d->error());
    EXPECT_EQ(FileSize(Target()), -1);
}

// A write that fails (the disk is full) is the download's error, naming the
// write, instead of the engine's "the handler refused the data".
TEST_F(HttpDownFaults, AFullDiskNamesTheFailedWrite) {
    http.Put("p/full.zip", Content(5000, 17));
    fs::create_directories(fs::path(Target()).parent_path());
    // On Linux /dev/full can be opened, but each write to it fails with "no space left". The link
    // makes the target path lead there, so the failure comes from the write and not from opening
    // the file.
    fs::create_symlink("/dev/full", Target());
    auto d = HttpFactory::Down(http.url("p/full.zip"), Target(), 0, true);
    Run(d);
    ASSERT_TRUE(d->error());
    EXPECT_NE(d->error()->find("No space left on device"), std::string::npos) << *d->error();
    EXPECT_NE(d->error()->find("Writing"), std::string::npos) << *d->error();
    EXPECT_EQ(d->reason(), *d->error());
    // Clearing away the failed target may remove the link, but must leave the device behind it
    // alone.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// The partial file is the true beginning of the served one, since both use seed 11. A passing 500
// must not cost these 1000 bytes, and the error text is the server's status line.
TEST_F(HttpDownFaults, AServerErrorKeepsAPartialFileAsItWas) {
    const std::string partial = Content(1000, 11);
    http.Put("p/err.zip", Content(5000, 11));
    http.server().SetFault("p/err.zip", Fault::ServerError, 0, 1);
    WriteFile(Target(), partial);
    auto d = HttpFactory::Down(http.url("p/err.zip"), Target(), 0, true);
    Run(d);
    EXPECT_EQ(d->error(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(ReadFile(Target()), partial);
}

TEST_F(HttpDownFaults, A416ToARequestWithoutARangeIsAnError) {
    // Only a range past the end makes a 416 mean "complete"; asked for the
    // whole file, it is a failure, not an empty success.
    http.Put("p/none.zip", Content(500, 17));
    // Without a count the fault stays in force, so both rounds of the loop meet it. Neither has a
    // partial file, which is why no range is sent.
    http.server().SetFault("p/none.zip", Fault::Answer416);
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "memory");
        auto d = toFile ? HttpFactory::Down(http.url("p/none.zip"), Target(), 0, true)
                        : HttpFactory::Down(http.url("p/none.zip"), 0, true);
        Run(d);
        EXPECT_EQ(d->error(), "HTTP/1.1 416 Range Not Satisfiable");
        EXPECT_EQ(d->bytes(), nullptr);
    }
    EXPECT_EQ(http.Requests("p/none.zip").at(0).range, "");
}

TEST_F(HttpDownFaults, WrongBytesShowInTheCrc) {
    const std::string whole = Content(2000, 13);
    http.Put("p/wrong.zip", whole);
    http.server().SetFault("p/wrong.zip", Fault::WrongBytes, 1500, 1);
    auto d = HttpFactory::Down(http.url("p/wrong.zip"), Target(), 0, true);
    Run(d);
    // The download does not judge the content: altered bytes from offset 1500 still end without an
    // error. Comparing crc32() with a listed value is the caller's task, and the value describes
    // what really lies on disk.
    EXPECT_EQ(d->error(), std::nullopt);
    EXPECT_NE(d->crc32(), CrcOf(whole));
    EXPECT_EQ(d->crc32(), CrcOf(ReadFile(Target())));
    auto off = HttpFactory::Down(http.url("p/wrong.zip"), 0, false);
    Run(off);
    EXPECT_EQ(off->crc32(), 0u);  // CRC-32 off
}

// One way for a server to fall silent. `timeout` is the limit handed to Down, where 0 sets none
// for the first byte, and `failsAfter` is the exact moment on the manual clock at which the
// download has to end.
struct SilentCase {
    int timeout;
    int64_t bytesBeforeSilence;
    double failsAfter;  // seconds of manual time
    const char* reason;  // the reason beyond "timeout"
};

TEST_F(HttpDownFaults, ASilentServerFailsWithTimeoutOnTheManualClock) {
    const SilentCase cases[] = {
        {0, 0, 10.0, "timeout (no data for 10 s, 0 bytes held)"},  // no first-byte limit: the 10 s stall rule
        {5, 0, 5.0, "timeout (no first byte within 5 s)"},         // no first byte within the time-out
        {5, 100, 10.0,
         "timeout (no data for 10 s, 100 bytes held)"},  // data came: only the stall rule applies
    };
    http.Put("p/silent.zip", Content(1000));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "timeout " << c.timeout << ", bytes " << c.bytesBeforeSilence);
        fs::remove(Target());
        http.server().SetFault("p/silent.zip", Fault::Stall, c.bytesBeforeSilence, 1);
        // Emptied for each case, so that seen[0] below is the request of this round and not of the
        // one before.
        http.server().ClearRequests();
        log.Clear();
        auto d = HttpFactory::Down(http.url("p/silent.zip"), Target(), c.timeout, true);
        // Real time until the server has the request (and sent its bytes), no clock time.
        StepUntil([&] {
            // A status of 0 stands for a request that has no answer yet. In the third case the
            // wait goes on until the 100 bytes have arrived, as the stall time would otherwise be
            // counted from a different point.
            auto seen = http.Requests("p/silent.zip");
            return !seen.empty() && seen[0].status == (c.bytesBeforeSilence ? 200 : 0) &&
                   d->bytesDownloaded() == c.bytesBeforeSilence;
        });
        double elapsed = 0;
        // Stops one step short of the limit and checks that nothing ended early. For 10 s the loop
        // leaves at 9.5 and the step after it adds the last 0.5; for 5 s it leaves at 4.5. Halves
        // are exact in binary, so no rounding shifts the moment.
        while (elapsed + 0.5 < c.failsAfter) {
            Step(0.5);
            elapsed += 0.5;
            ASSERT_FALSE(d->isDone()) << "ended early at " << elapsed << " s";
        }
        Step(c.failsAfter - elapsed);
        EXPECT_TRUE(d->isDone());
        // error() stays the bare word that callers can compare, while reason() carries the figures
        // for a reader of the log.
        EXPECT_EQ(d->error(), "timeout");
        EXPECT_EQ(d->reason(), c.reason);
        EXPECT_EQ(log.Errors("url:" + http.url("p/silent.zip") + " error:timeout"), 1u);
        // An empty target goes; a partial one stays for the next attempt.
        EXPECT_EQ(FileSize(Target()), c.bytesBeforeSilence ? c.bytesBeforeSilence : -1);
    }
}

TEST_F(HttpDownFaults, ReplacedDownloadersAreCalledAndDefaultsComeBack) {
    int calls = 0;
    HttpFactory::downbytes = [&](const std::string& url, int timeout, bool crc) {
        ++calls;
        // Calls DownOrrin and not Down, because Down goes through this very slot and would call
        // the lambda again without end.
        return HttpFactory::DownOrrin(url, timeout, crc);
    };
    http.Put("v.txt", "1.0.3");
    auto d = HttpFactory::Down(http.url("v.txt"), 0, false);
    Run(d);
    EXPECT_EQ(calls, 1);
    // Takes the lambda out of the static slot. It refers to the local `calls`, so it must not stay
    // there once this test returns.
    HttpFactory::SetDefaults();
    Run(HttpFactory::Down(http.url("v.txt"), 0, false));
    EXPECT_EQ(calls, 1);

    // A replacement that gives no download: logged, and the engine downloads.
    HttpFactory::downfile = [](const std::string&, const std::string&, int, bool) { return BF::HttpDownRef(); };
    auto f = HttpFactory::Down(http.url("v.txt"), Target(), 0, true);
    ASSERT_TRUE(f);
    Run(f);
    EXPECT_FALSE(f->error());
    EXPECT_EQ(FileSize(Target()), 5);
    EXPECT_EQ(log.Errors("HttpFactory.downfile gave no download"), 1u);
    HttpFactory::SetDefaults();
}

}  // namespace
