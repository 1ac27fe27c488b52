/*
 * Tests the file logger against real files on disk: the exact bytes written, entries from many
 * threads, restarts, deleted or unwritable files, process exit and ill-formed text. The usual path
 * is that Init installs a writer, log calls and engine messages queue entries, the writer's own
 * thread puts them in the file, and Release ends that writer, so a test reads the file after
 * Release or polls it before. The fixture gives a test its own temporary root and a fixed clock,
 * which makes file names and record texts predictable. The clock, root folder, thread id and
 * installed writer are process-wide, so a test that changes one must put it back. Two tests at the
 * end of the threading part use no file and install small in-memory writers instead.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "core/log/LOG.h"
#include "core/log/Log.h"
#include "core/log/LogSinks.h"
#include "core/log/Logger.h"
#include "core/log/LoggerCreate.h"
#include "core/log/Logger_Sync.h"
#include "core/log/Logger_Thread.h"
#include "engine/files/AppFolders.h"
#include "engine/log/EngineLog.h"
#include "runtime/DateTime.h"
#include "runtime/ModuleImage.h"
#include "runtime/ThreadId.h"
#include "runtime/Utf16.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace {

// A missing or unreadable file gives an empty string instead of a failure, so the polling loops
// can call this before the writer has made the file. Binary mode keeps "\r\n" as it stands for the
// byte-exact comparisons.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// On Linux each entry of /proc/self/task is a directory named after the id of one thread of this
// process, so the names alone identify the threads.
std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    for (auto& e : fs::directory_iterator("/proc/self/task")) ids.insert(e.path().filename().string());
    return ids;
}

// std::set_difference needs both ranges sorted, which std::set guarantees. The result holds what
// is in a but not in b: {1,2,3} minus {2} gives {1,3}.
std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> d;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(d, d.end()));
    return d;
}

// A joined thread stays listed in /proc/self/task for a moment after join
// returns (the kernel drops it after waking the joiner, later on a busy
// machine), so counts of the listing are not compared; the given threads are
// waited for instead. A thread that never ends stays listed.
bool ThreadsGone(const std::set<std::string>& ids) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The nested difference is the intersection of ids with the threads alive now. For ids {5} and
    // live threads {1,5}, the inner result is {} and the outer {5}, so it waits; once 5 is gone
    // the inner is {5} and the outer {}, which ends the loop.
    while (!Minus(ids, Minus(ids, ThreadIds())).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

const std::string kRule = "+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+";

// Builds the expected start of a log file: a UTF-8 byte order mark, the caller's time line, then a
// box between two rules. The title row is padded to the width of the blank row: 25 + 25 characters
// of text + 27 = 77. The head uses bare "\n", while records end in "\r\n", so the two must not be
// mixed up when the expected text is changed.
std::string Head(const std::string& line1) {
    return "\xEF\xBB\xBF" + line1 + "\n" + kRule + "\n+" + std::string(77, ' ') + "+\n+" +
           std::string(25, ' ') + "Logger singleton created." + std::string(27, ' ') + "+\n+" +
           std::string(53, ' ') + "\t" + std::string(20, ' ') + "+\n" + kRule + "\n";
}

// A fresh application root with a fixed clock at 2026-03-07 09:05:02.045.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/logtest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        engine::AppFolders::SetRoot(root_.string());
        SetClock(rt::DateTime(2026, 3, 7, 9, 5, 2, 45));
        engine::EngineLog::SetConsole(false);
    }
    void TearDown() override {
        // The writer is released first, while its folder and the test clock still exist; removing
        // the folder under a running writer could make it create the file again.
        BF::LoggerCreate::Release();
        rt::testing::SetNow({});
        rt::testing::SetCurrentThreadId(0);
        engine::AppFolders::SetRoot("");
        engine::EngineLog::SetConsole(true);
        // With an error_code, remove_all reports a failure here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // The lambda holds its own copy of t, so time stands still until SetClock or SetNow is called
    // again.
    static void SetClock(rt::DateTime t) {
        rt::testing::SetNow([t] { return t; });
    }
    fs::path cache() const { return root_ / "cache"; }

    fs::path root_;
};

}  // namespace

TEST_F(LoggerTest, FileNameHeadAndRecordsAreExact) {
    fs::create_directories(cache());
    // Two .log files and one .txt file from before the start: Init has to delete the first two,
    // whatever their names, and leave the third.
    std::ofstream(cache() / "Logger2020-1-1-0-0-0.log") << "old";
    std::ofstream(cache() / "other.log") << "old";
    std::ofstream(cache() / "keep.txt") << "kept";
    rt::testing::SetCurrentThreadId(7);

    // No writer is installed yet, so this entry is dropped. The exact comparison at the end proves
    // it, as the text does not appear in the expected file.
    Log::Error("before start-up");
    EXPECT_EQ(Logger::file(), "");
    BF::LoggerCreate::Init();
    const std::string path = cache().string() + "/Logger2026-3-7-9-5-2.log";
    EXPECT_EQ(BF::LoggerCreate::FullPath(), path);
    EXPECT_EQ(Logger::file(), path);
    EXPECT_EQ(Log::active()->file(), path);
    EXPECT_FALSE(fs::exists(cache() / "Logger2020-1-1-0-0-0.log"));
    EXPECT_FALSE(fs::exists(cache() / "other.log"));
    EXPECT_TRUE(fs::exists(cache() / "keep.txt"));

    Log::Warning("abc");
    // Without arguments the text is written as it stands, so braces in a plain message need no
    // escaping.
    Log::Error("{a}");
    Log::Error("x={0} y={1}", 1, "two");
    Log::Debug("d{0}{1}{2}", 1, 2, 3);
    // BF::LOG::Debug must leave no record while BF::LOG::Warning does; the expected text below
    // goes from "d123" straight to "seen 2".
    BF::LOG::Debug("hidden {0}", 1);
    BF::LOG::Warning("seen {0}", 2);
    Log::Debug("two\nlines");
    // An index with no matching argument stays in the text as "{5}" and does not throw or empty
    // the entry.
    Log::Error("{5}", 1);
    Log::Exception(std::runtime_error("bad"));
    engine::EngineLog::Message(LogType::Error, "X", "Y");
    // Release comes before the file is read, because entries are written by another thread and may
    // still be queued.
    BF::LoggerCreate::Release();

    // Records use the unpadded form with milliseconds (9:5:2 45), while the head line pads minutes
    // and seconds (9:05:02). Both come from the same fixed clock.
    const std::string t = ":2026-3-7,9:5:2 45 ";
    const std::string expected = Head("2026/3/7 9:05:02") +             //
                                 "tid:7 Warning" + t + "abc\r\n" +      //
                                 "tid:7 Error" + t + "{a}\r\n" +        //
                                 "tid:7 Error" + t + "x=1 y=two\r\n" +  //
                                 "tid:7 Log" + t + "d123\r\n" +         //
                                 "tid:7 Warning" + t + "seen 2\r\n" +   //
                                 "tid:7 Log" + t + "two\nlines\r\n" +   //
                                 "tid:7 Error" + t + "{5}\r\n" +        //
                                 "tid:7 Exception" + t + "Exception:std::runtime_error: bad\r\n" +
                                 "tid:7 Error" + t + "condition:X stackTrace:Y\r\n";
    EXPECT_EQ(ReadFile(path), expected);
}

// The milliseconds are a bare number after a space, so 6 ms is "6" and not "006". The second date
// has two or three digits in the fields that can have them, to show that nothing is cut.
TEST_F(LoggerTest, LogDataTimeHasNoLeadingZeros) {
    Logger::LogData d;
    d.time = rt::DateTime(2026, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(d.Time(), "2026-1-2,3:4:5 6");
    d.time = rt::DateTime(2026, 12, 31, 23, 59, 58, 999);
    EXPECT_EQ(d.Time(), "2026-12-31,23:59:58 999");
}

TEST_F(LoggerTest, EightThreadsKeepEveryEntryOnceAndInOrder) {
    testsupport::Watchdog dog(std::chrono::seconds(60));
    // Removes the fixture's fixed clock, so the path is taken from Logger::file() instead of being
    // spelled out.
    rt::testing::SetNow({});
    BF::LoggerCreate::Init();
    const std::string path = Logger::file();
    constexpr int kThreads = 8, kEach = 10'000;
    std::vector<int32_t> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            // Each thread writes only its own element and the main thread reads the vector after
            // the joins, so no lock is needed. The ids are compared later with the tid of the
            // records.
            ids[t] = rt::CurrentThreadId();
            for (int i = 0; i < kEach; ++i) Log::Debug("w{0} n{1} end", t, i);
        });
    // Producers are joined before Release, so no entry can arrive after the writer has been taken
    // away.
    for (auto& th : threads) th.join();
    BF::LoggerCreate::Release();

    std::string body = ReadFile(path);
    // The head holds the rule twice. Searching from one character past the first finds the second,
    // and the "\n" in the pattern makes the match end exactly at the end of that line.
    const size_t headEnd = body.find(kRule + "\n", body.find(kRule) + 1);  // the head's closing rule
    ASSERT_NE(headEnd, std::string::npos);
    body.erase(0, headEnd + kRule.size() + 1);
    std::vector<int> next(kThreads, 0);
    size_t records = 0, pos = 0;
    while (pos < body.size()) {
        size_t end = body.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "torn record at " << pos;
        std::string rec = body.substr(pos, end - pos);
        pos = end + 2;
        int tid = 0, w = 0, n = 0, y, mo, d, h, mi, s, ms;
        char tail[8] = {};
        // Eleven fields must be read: tid, seven time numbers, w, n and the tail. Two records
        // mixed into each other would break this pattern. %3s stores at most three characters and
        // a terminator, which fits in tail.
        ASSERT_EQ(std::sscanf(rec.c_str(), "tid:%d Log:%d-%d-%d,%d:%d:%d %d w%d n%d %3s", &tid, &y, &mo, &d,
                              &h, &mi, &s, &ms, &w, &n, tail),
                  11)
            << rec;
        ASSERT_TRUE(w >= 0 && w < kThreads) << rec;
        EXPECT_EQ(std::string(tail), "end") << rec;
        EXPECT_EQ(tid, ids[w]) << rec;
        // next[w] is the number expected from thread w. A lost entry shows as a jump (3 then 5), a
        // doubled one as a repeat and a swapped pair as both, so this one check covers loss,
        // duplicates and order within a thread. Order between threads is not fixed and is not
        // checked.
        ASSERT_EQ(n, next[w]) << rec;
        ++next[w];
        ++records;
    }
    EXPECT_EQ(records, size_t(kThreads) * kEach);
}

TEST_F(LoggerTest, RestartMakesANewFileAndReleasesTheEarlierWriter) {
    testsupport::Watchdog dog(std::chrono::seconds(30));
    // Taken after the watchdog exists and before Init, so the difference further down holds the
    // writer's thread and nothing started earlier.
    const auto before = ThreadIds();
    BF::LoggerCreate::Init();
    // Holding the pointer keeps the first writer object alive after the restart, so that its state
    // can still be queried.
    auto first = std::dynamic_pointer_cast<Logger_Thread>(Logger::logger());
    ASSERT_TRUE(first && first->HasThread());
    const std::string firstPath = Logger::file();
    const auto withFirst = ThreadIds();
    const auto firstWriter = Minus(withFirst, before);
    ASSERT_EQ(firstWriter.size(), 1u);
    // The second Init must leave the same number of engine log subscribers. One more would mean
    // that the old writer is still hooked, and engine messages would be handled twice.
    const size_t hooks = engine::EngineLog::SubscriberCount();
    Log::Error("first");
    // The writer thread makes the file: wait (bounded) until the line is in it.
    for (int i = 0; i < 500 && ReadFile(firstPath).find("first") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // On Linux a deleted file's data stays until the last open descriptor is closed, so this
    // stream can still show what the first writer wrote.
    std::ifstream firstFile(firstPath, std::ios::binary);  // stays readable after the file is deleted

    // One second later gives the second file a name of its own. With the clock unchanged the name
    // would already be taken and would gain the process id.
    SetClock(rt::DateTime(2026, 3, 7, 9, 5, 3, 0));
    BF::LoggerCreate::Init();
    EXPECT_FALSE(first->HasThread());
    EXPECT_TRUE(first->IsThreadEnd());
    EXPECT_TRUE(ThreadsGone(firstWriter)) << "the first writer's thread still runs";
    // Compared with withFirst and not with before, so a first writer thread that is still listed
    // for a moment is not counted as new.
    EXPECT_EQ(Minus(ThreadIds(), withFirst).size(), 1u) << "one new writer thread";
    EXPECT_EQ(engine::EngineLog::SubscriberCount(), hooks);
    const std::string secondPath = Logger::file();
    EXPECT_EQ(secondPath, cache().string() + "/Logger2026-3-7-9-5-3.log");
    EXPECT_FALSE(fs::exists(firstPath));

    engine::EngineLog::Message(LogType::Warning, "after", "");
    Log::Error("second");
    // Calls the old writer directly instead of through Log. The check below is that its own file
    // gains nothing.
    first->LogInfo(LogType::Error, "to a released writer");
    BF::LoggerCreate::Release();

    std::ostringstream old;
    old << firstFile.rdbuf();
    EXPECT_NE(old.str().find("first\r\n"), std::string::npos);
    EXPECT_EQ(old.str().find("after"), std::string::npos);
    EXPECT_EQ(old.str().find("released"), std::string::npos);
    const std::string now = ReadFile(secondPath);
    EXPECT_EQ(now.find("first"), std::string::npos);
    // An empty stack trace still leaves its label, so the line ends in "stackTrace:".
    EXPECT_NE(now.find("Warning:2026-3-7,9:5:3 0 condition:after stackTrace:\r\n"), std::string::npos);
    EXPECT_NE(now.find("second\r\n"), std::string::npos);
}

TEST_F(LoggerTest, RefusedModulesAreReportedToTheLog) {
    BF::LoggerCreate::Init();
    const std::string path = Logger::file();
    rt::ReportModule("module refused: the payload carries no signature");
    BF::LoggerCreate::Release();
    EXPECT_NE(ReadFile(path).find("module refused: the payload carries no signature\r\n"), std::string::npos);
    // The sink is process-wide, so it is cleared here and does not stay set for the tests that
    // follow.
    rt::SetModuleReportSink({});
}

TEST_F(LoggerTest, EntriesMadeJustBeforeExitReachTheFile) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this test's folder
    // Worked out in the parent before the fork. The child has the same root and fixed clock, so
    // its Init arrives at the same name.
    const std::string path = BF::LoggerCreate::FullPath();
    // Init runs inside the child because fork copies only the calling thread; a writer started in
    // the parent would have no thread there. The child logs once the writer is idle and then calls
    // std::exit, which runs exit handlers and static destructors but not TearDown, so the folder
    // is still there for the parent to read.
    EXPECT_EXIT(
        {
            BF::LoggerCreate::Init();
            auto writer = std::dynamic_pointer_cast<Logger_Thread>(Logger::logger());
            // After the writer's first pass, an entry waits for the next one.
            for (int i = 0; i < 2000 && !writer->IsEnd(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Log::Error("last words");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(ReadFile(path).find("last words\r\n"), std::string::npos);
}

TEST_F(LoggerTest, UnwritableFolderIsReportedToTheEngineLogAndLoggingGoesOn) {
    std::ofstream(root_ / "file") << "x";
    // A folder cannot be made below a regular file, not even by root, so this fails whoever runs
    // the test, unlike removed write permission.
    engine::AppFolders::SetRoot((root_ / "file").string());  // the cache folder would lie below a file
    std::vector<std::string> engineErrors;
    auto hook = engine::EngineLog::Subscribe([&](const std::string& c, const std::string&, LogType t) {
        if (t == LogType::Error) engineErrors.push_back(c);
    });
    ::testing::internal::CaptureStderr();
    BF::LoggerCreate::Init();
    // The hook refers to the local vector, so it must be gone before that vector is. Unsubscribing
    // here also limits the collected errors to those raised by Init.
    engine::EngineLog::Unsubscribe(hook);
    // A failed start still installs a writer, one without a thread that counts as finished.
    // Callers can therefore go on logging without a check, and file() still names the path that
    // failed.
    auto writer = std::dynamic_pointer_cast<Logger_Thread>(Logger::logger());
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->HasThread());
    EXPECT_TRUE(writer->IsEnd());
    ASSERT_EQ(engineErrors.size(), 1u);
    EXPECT_NE(engineErrors[0].find("Logger: cannot write the log file " + Logger::file()), std::string::npos)
        << engineErrors[0];
    // These two go nowhere. The count of one line on standard error below shows that dropped
    // entries are not reported one by one.
    Log::Error("dropped");
    Log::Exception(std::runtime_error("dropped"));
    // With the engine console off, standard error still has one line saying why.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Logger: cannot write the log file " + Logger::file()), std::string::npos) << err;
    EXPECT_NE(err.find("; logging is off\n"), std::string::npos) << err;
}

// Waits (bounded) until the file at `path` holds `part`.
bool FileGets(const fs::path& path, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadFile(path).find(part) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The log file or its folder deleted while running: the next entries make it
// again, with its head, and none is lost; when it cannot be made again,
// standard error says so once.
TEST_F(LoggerTest, ADeletedLogFileOrFolderIsMadeAgainAtTheNextEntry) {
    testsupport::Watchdog dog(std::chrono::seconds(60));
    BF::LoggerCreate::Init();
    auto writer = std::dynamic_pointer_cast<Logger_Thread>(Logger::logger());
    ASSERT_TRUE(writer && writer->HasThread());
    const fs::path path = Logger::file();
    Log::Error("one");
    // Waits until "one" is on disk before deleting; an entry still queued would go into the new
    // file instead.
    ASSERT_TRUE(FileGets(path, "one\r\n"));

    fs::remove_all(cache());
    // Fifty entries in a row, yet Reopens must be 1 afterwards: the file is made again once and
    // not for each entry.
    for (int i = 0; i < 50; ++i) Log::Error("two {0}", i);
    ASSERT_TRUE(FileGets(path, "two 49\r\n"));
    std::string text = ReadFile(path);
    // rfind with position 0 can match only at the start, so this says that the new file begins
    // with the complete head.
    EXPECT_EQ(text.rfind(Head("2026/3/7 9:05:02"), 0), 0u) << text;
    EXPECT_NE(text.find("two 0\r\n"), std::string::npos) << "every entry after the deletion is kept";
    EXPECT_EQ(writer->Reopens(), 1u);

    // This time only the file goes and the folder stays. The new file starts afresh, so the "two"
    // entries are gone with the deleted one.
    fs::remove(path);
    Log::Error("three");
    ASSERT_TRUE(FileGets(path, "three\r\n"));
    EXPECT_EQ(writer->Reopens(), 2u);
    EXPECT_EQ(ReadFile(path).find("two"), std::string::npos);

    // A file where the folder was: the log cannot be made again.
    ::testing::internal::CaptureStderr();
    fs::remove_all(cache());
    // The blocking file must be in place before "four" is logged, or the writer could simply make
    // the folder again.
    std::ofstream(cache()) << "in the way";
    Log::Error("four");
    while (!writer->IsThreadEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Logged after the writer's thread has ended. It must be dropped without adding a second line
    // to standard error.
    Log::Error("five");
    BF::LoggerCreate::Release();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Logger: writing the log file " + path.string() + " failed: "), std::string::npos)
        << err;
    EXPECT_NE(err.find("; logging is off\n"), std::string::npos) << err;
}

// A log file name taken this second (another process on the same folder)
// gains the process id; the earlier file is deleted as every earlier log.
TEST_F(LoggerTest, ANameTakenThisSecondGainsTheProcessId) {
    fs::create_directories(cache());
    // The fixed clock makes the clash certain: this is exactly the name that Init would choose.
    std::ofstream(cache() / "Logger2026-3-7-9-5-2.log") << "another process";
    BF::LoggerCreate::Init();
    EXPECT_EQ(Logger::file(),
              cache().string() + "/Logger2026-3-7-9-5-2-" + std::to_string(getpid()) + ".log");
    EXPECT_TRUE(fs::exists(Logger::file()));
    EXPECT_FALSE(fs::exists(cache() / "Logger2026-3-7-9-5-2.log"));
}

TEST_F(LoggerTest, AFailedWriteEndsTheWriterAndIsReported) {
    testsupport::Watchdog dog(std::chrono::seconds(30));
    std::vector<std::string> engineErrors;
    // The hook can run on the writer's thread while the test thread owns the vector, so access
    // goes through this mutex.
    std::mutex m;
    auto hook = engine::EngineLog::Subscribe([&](const std::string& c, const std::string&, LogType t) {
        std::lock_guard lock(m);
        if (t == LogType::Error) engineErrors.push_back(c);
    });
    // Files of this process may not grow past 4 KiB for a moment.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, which lets an unprivileged process
    // raise the soft one again afterwards. With SIGXFSZ ignored, a write past the limit fails with
    // EFBIG instead of killing the process.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);

    ::testing::internal::CaptureStderr();
    BF::LoggerCreate::Init();
    auto writer = std::dynamic_pointer_cast<Logger_Thread>(Logger::logger());
    ASSERT_TRUE(writer);
    // The text alone is at least 39 bytes an entry, so 200 entries come to at least 7,800 bytes
    // and are sure to pass the 4,096 limit.
    for (int i = 0; i < 200; ++i) Log::Error("entry {0} with some text to fill the file", i);
    while (!writer->IsThreadEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Restored only once the writer's thread has ended, so the failure cannot be undone halfway by
    // a limit that is suddenly higher.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    Log::Error("after the failure");
    BF::LoggerCreate::Release();
    engine::EngineLog::Unsubscribe(hook);
    std::lock_guard lock(m);
    ASSERT_EQ(engineErrors.size(), 1u);
    EXPECT_NE(engineErrors[0].find("writing the log file"), std::string::npos) << engineErrors[0];
    // The file was opened again once and still could not grow: one line on standard error.
    EXPECT_EQ(writer->Reopens(), 1u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("failed: File too large; logging is off"), std::string::npos) << err;
}

TEST_F(LoggerTest, SyncWriterWritesEachEntryAtOnce) {
    rt::testing::SetCurrentThreadId(3);
    const std::string path = (root_ / "sync" / "s.log").string();
    {
        Logger_Sync sync(path);
        EXPECT_EQ(sync.file(), path);
        sync.Log(LogType::Warning, "w");
        // Read while the writer is still alive: the entry is in the file when Log returns, with no
        // Release or wait. Its time has the form of the head line, without the milliseconds that
        // the threaded writer adds.
        EXPECT_EQ(ReadFile(path), Head("2026/3/7 9:05:02") + "tid:3 Warning:2026/3/7 9:05:02 w\r\n");
        engine::EngineLog::Message(LogType::Error, "X", "Y");
    }
    // The writer went out of scope above, so this message must not reach its file; a hook left
    // behind would call a destroyed object.
    engine::EngineLog::Message(LogType::Error, "gone", "");
    EXPECT_EQ(ReadFile(path), Head("2026/3/7 9:05:02") + "tid:3 Warning:2026/3/7 9:05:02 w\r\n" +
                                  "tid:3 Error:2026/3/7 9:05:02 condition:X stackTrace:Y\r\n");

    // s.log is a regular file, so nothing can be made below it. Construction and Log must both get
    // through this without throwing.
    Logger_Sync broken((root_ / "sync" / "s.log" / "below.log").string());
    broken.Log(LogType::Error, "dropped");
}

namespace {
// A line writer that only counts what reaches it.
class CountingWriter final : public Logger::ILogger {
public:
    explicit CountingWriter(std::atomic<long>& total) : total_(total) {}
    std::string file() override { return "count"; }
    // Relaxed order is enough, as the total is read only after the producing threads are joined
    // and the join makes their additions visible.
    void Log(LogType, std::string_view) override { total_.fetch_add(1, std::memory_order_relaxed); }

private:
    // A reference, because many writers add to one total; the counter has to outlive all of them.
    std::atomic<long>& total_;
};
}  // namespace

TEST(LoggerSlot, WritersReplacedWhileThreadsWriteGetEveryEntryOnce) {
    testsupport::Watchdog dog(std::chrono::seconds(60));
    std::atomic<long> reached{0};
    Logger::Set(std::make_shared<CountingWriter>(reached));
    std::atomic<bool> stop{false};
    std::atomic<long> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop.load()) {
                Logger::LogError("entry {0}", 1);
                // During a swap a reader must find either the old or the new writer. An empty slot
                // would give another name here.
                EXPECT_EQ(Logger::file(), "count");
                // Counted after the log call has returned, so once the threads are joined, made is
                // exactly the number of finished calls. A lost entry would leave reached lower and
                // a doubled one higher.
                made.fetch_add(1);
            }
        });
    for (int i = 0; i < 2000; ++i) Logger::Set(std::make_shared<CountingWriter>(reached));
    stop = true;
    for (auto& th : threads) th.join();
    // Empties the slot before the local counter goes away, since the last writer still refers to
    // it.
    Logger::Set(nullptr);
    EXPECT_EQ(reached.load(), made.load());
}

namespace {
// An argument whose text cannot be made (as a hot type's ToString may throw).
struct Unprintable {};

// A line writer that keeps the texts it is given.
class RecordingWriter final : public Logger::ILogger {
public:
    std::string file() override { return "rec"; }
    void Log(LogType level, std::string_view text) override { entries.emplace_back(level, text); }
    std::vector<std::pair<LogType, std::string>> entries;
};
}  // namespace

// A specialization has to be declared in a namespace that encloses the template and before its
// first use, so it stands between the type and the test.
template <>
struct rt::Formatter<Unprintable> {
    static void Append(std::string&, const Unprintable&, std::string_view) { throw std::runtime_error("no text"); }
};

// The fallback covers the whole text: the first argument could be formatted, yet the result is
// "v={0} w={1}" and not "v=1 w={1}". The entry keeps its level, and the exception does not reach
// the caller.
TEST(LoggerCompose, AnArgumentThatFailsToFormatLeavesTheFormatAsItStands) {
    auto writer = std::make_shared<RecordingWriter>();
    Logger::Set(writer);
    EXPECT_NO_THROW(Logger::LogError("v={0} w={1}", 1, Unprintable{}));
    EXPECT_NO_THROW(Logger::LogWarning("{0}", Unprintable{}));
    Logger::Set(nullptr);
    const std::vector<std::pair<LogType, std::string>> expected = {{LogType::Error, "v={0} w={1}"},
                                                                   {LogType::Warning, "{0}"}};
    EXPECT_EQ(writer->entries, expected);
}

namespace {
// The records of a log file, without the head.
std::vector<std::string> Records(const fs::path& path) {
    std::string body = ReadFile(path);
    // If there is no rule at all, find gives npos, and npos + 1 wraps to 0. The outer search then
    // starts at the beginning, finds nothing either, and the function returns an empty list.
    const size_t headEnd = body.find(kRule + "\n", body.find(kRule) + 1);
    if (headEnd == std::string::npos) return {};
    body.erase(0, headEnd + kRule.size() + 1);
    std::vector<std::string> records;
    for (size_t pos = 0; pos < body.size();) {
        size_t end = body.find("\r\n", pos);
        // A last record without its "\r\n" is kept as it is. pos then lands past the end, which
        // stops the loop.
        if (end == std::string::npos) end = body.size();
        records.push_back(body.substr(pos, end - pos));
        pos = end + 2;
    }
    return records;
}

// The one .log file of a folder.
fs::path LogFileIn(const fs::path& folder) {
    fs::path found;
    std::error_code ec;
    // With the error_code form a missing folder gives an empty range instead of an exception, so
    // the result is an empty path.
    for (auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".log") found = e.path();
    return found;
}

// Waits until the writer has written everything queued and returned the
// batch to its pool (the pass after it finds nothing to write).
void WaitWritten(const Logger_Thread& w) {
    while (w.QueuedCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    while (!w.IsEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
}  // namespace

TEST_F(LoggerTest, RecordPoolStaysBoundedAfterABurst) {
    testsupport::Watchdog dog(std::chrono::seconds(60));
    Logger_Thread writer((cache() / "burst.log").string(), false);
    const std::string text(100, 'x');
    constexpr size_t kBurst = 50'000;  // queued within one or two writer passes
    for (size_t i = 0; i < kBurst; ++i) writer.LogInfo(LogType::Log, text);
    // The pool is measured only when the writer is idle, as records still in the queue are not yet
    // back in it. The wait has no limit of its own; the watchdog at the top bounds it.
    WaitWritten(writer);
    EXPECT_GT(writer.PoolCount(), 0u);
    EXPECT_LE(writer.PoolCount(), Logger_Thread::kPoolMax);
    // Each kept record holds at most its node and a small text buffer.
    EXPECT_LE(writer.PoolBytes(), Logger_Thread::kPoolMax * (sizeof(Logger::LogData) + 2 * sizeof(void*) + 257));
    // The records kept are reused: a second burst needs no more than it did.
    for (size_t i = 0; i < 1000; ++i) writer.LogInfo(LogType::Log, text);
    WaitWritten(writer);
    EXPECT_LE(writer.PoolCount(), Logger_Thread::kPoolMax);
    writer.Release();
    // The bound applies to the records kept for reuse and not to the entries: all 51,000 must be
    // in the file.
    EXPECT_EQ(Records(cache() / "burst.log").size(), kBurst + 1000);
}

TEST_F(LoggerTest, IllFormedUtf8BecomesReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // Pairs of input and expected output. A sequence cut short, such as E2 82, becomes one
    // replacement character, while bytes that can never start or continue a valid sequence are
    // replaced one by one, so ED A0 80 gives three. A U+FFFD already in the text stays. The
    // literal "a\xFF" "b" is split because \xFFb would be read as one hex escape.
    const struct Case {
        const char* what;
        std::string text, written;
    } cases[] = {
        {"valid", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD", "caf\xC3\xA9 \xF0\x9F\x98\x80 " + r},
        {"stray byte", "a\xFF" "b", "a" + r + "b"},
        {"lone continuation", "\x80", r},
        {"truncated at the end", "ab\xE2\x82", "ab" + r},
        {"truncated before ASCII", "\xF0\x9F\x98z", r + "z"},
        {"overlong", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
    };
    BF::LoggerCreate::Init();
    const std::string path = Logger::file();
    for (const Case& c : cases) Log::Error(c.text);
    // Both parts of an engine message are repaired separately, which accounts for the one record
    // more than there are cases.
    engine::EngineLog::Message(LogType::Warning, "\xFF", "\xC3");
    BF::LoggerCreate::Release();

    const std::string syncPath = (root_ / "sync.log").string();
    {
        Logger_Sync sync(syncPath);
        for (const Case& c : cases) sync.Log(LogType::Error, c.text);
    }
    const std::vector<std::string> records = Records(path), syncRecords = Records(syncPath);
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    ASSERT_EQ(syncRecords.size(), std::size(cases));
    const std::string t = ":2026-3-7,9:5:2 45 ";
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(records[i], "tid:" + std::to_string(rt::CurrentThreadId()) + " Error" + t + cases[i].written)
            << cases[i].what;
        // Only the end is compared, as the synchronous writer puts the time in another form.
        EXPECT_TRUE(syncRecords[i].ends_with(" " + cases[i].written)) << cases[i].what;
    }
    EXPECT_TRUE(records.back().ends_with("condition:" + r + " stackTrace:" + r)) << records.back();
    EXPECT_TRUE(rt::IsValidUtf8(ReadFile(path)));
    EXPECT_TRUE(rt::IsValidUtf8(ReadFile(syncPath)));
}

// Producers keep writing while the log is restarted many times, each time
// into another folder: every entry reaches exactly one file, and each
// thread's entries run on from one file into the next, in order.
TEST_F(LoggerTest, RestartsWhileThreadsWriteLoseNothing) {
    testsupport::Watchdog dog(std::chrono::seconds(120));
    rt::testing::SetNow({});
    // Each thread writes at most kEach entries, so a slow machine bounds the
    // work instead of the time; restarts wait for fresh entries meanwhile.
    constexpr int kThreads = 8, kRestarts = 30, kBetween = 2'000, kEach = 40'000;
    // Init deletes earlier logs in its folder, so a folder for each round keeps all 31 files for
    // counting.
    auto folder = [&](int r) { return root_ / ("r" + std::to_string(r)); };
    engine::AppFolders::SetRoot(folder(0).string());
    BF::LoggerCreate::Init();
    std::atomic<int> made{0}, finished{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made, &finished, &stop] {
            for (int i = 0; i < kEach && !stop.load(std::memory_order_relaxed); ++i) {
                Log::Debug("w{0} n{1} end", t, i);
                made.fetch_add(1, std::memory_order_relaxed);
            }
            finished.fetch_add(1);
        });
    auto waitForEntries = [&] {
        // Waits for 2,000 entries beyond the count at the time of the call. The second condition
        // ends the wait when all threads have reached their 40,000, since the count would then
        // stop growing.
        const int at = made.load();
        while (made.load() < at + kBetween && finished.load() < kThreads) std::this_thread::yield();
    };
    for (int r = 1; r <= kRestarts; ++r) {
        waitForEntries();  // every restart happens while the threads write
        engine::AppFolders::SetRoot(folder(r).string());
        BF::LoggerCreate::Init();
    }
    waitForEntries();
    stop = true;
    for (auto& th : threads) th.join();
    BF::LoggerCreate::Release();

    // Declared outside the loop over the files on purpose: if a thread's last entry in one file is
    // n = 41, its first in a later file must be 42.
    std::vector<int> next(kThreads, 0);
    size_t total = 0;
    for (int r = 0; r <= kRestarts; ++r) {
        const fs::path file = LogFileIn(folder(r) / "cache");
        ASSERT_FALSE(file.empty()) << "no log in " << folder(r);
        for (const std::string& rec : Records(file)) {
            int w = -1, n = -1;
            // The text before the message has no " w" in it, as the level is "Log" and the rest is
            // numbers, so the first match is the start of the message.
            const size_t at = rec.find(" w");
            ASSERT_NE(at, std::string::npos) << rec;
            ASSERT_EQ(std::sscanf(rec.c_str() + at, " w%d n%d", &w, &n), 2) << rec;
            ASSERT_TRUE(w >= 0 && w < kThreads) << rec;
            ASSERT_EQ(n, next[w]) << "thread " << w << " in file " << r;
            ++next[w];
            ++total;
        }
    }
    EXPECT_EQ(total, size_t(made.load()));
}

TEST_F(LoggerTest, AnEntryGivenToAReplacedWriterGoesToTheCurrentOne) {
    BF::LoggerCreate::Init();
    std::shared_ptr<Logger::ILogger> first = Logger::logger();  // as a caller holds it
    const std::string firstPath = Logger::file();
    std::ifstream firstFile(firstPath, std::ios::binary);
    engine::AppFolders::SetRoot((root_ / "second").string());
    BF::LoggerCreate::Init();
    // The holder took its pointer before the restart. Through Log the old writer passes the entry
    // on to the installed one, so a caller caught between fetching the pointer and using it loses
    // nothing.
    first->Log(LogType::Warning, "late");
    const rt::FormatArg args[] = {rt::FormatArg(2)};
    // The overload with arguments must pass on the values too: the record reads "late 2" and not
    // "late {0}".
    first->Log(LogType::Error, "late {0}", args);
    const std::string secondPath = Logger::file();
    BF::LoggerCreate::Release();
    std::ostringstream old;
    old << firstFile.rdbuf();
    EXPECT_EQ(old.str().find("late"), std::string::npos);
    const std::vector<std::string> records = Records(secondPath);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].ends_with("Warning:2026-3-7,9:5:2 45 late")) << records[0];
    EXPECT_TRUE(records[1].ends_with("Error:2026-3-7,9:5:2 45 late 2")) << records[1];
    // Once no writer is installed, the entry is dropped.
    first->Log(LogType::Error, "dropped");
}

namespace {
// Marks a file immutable (even root cannot delete it) while alive.
class Immutable {
public:
    explicit Immutable(const fs::path& p) : path_(p) { ok_ = Set(true); }
    ~Immutable() {
        // Undone only if it was set here. The flag has to be off before TearDown, or the test's
        // folder could not be removed.
        if (ok_) Set(false);
    }
    bool ok() const { return ok_; }

private:
    bool Set(bool on) {
        // Read-only is enough for these ioctl calls and also needed, as an immutable file cannot
        // be opened for writing when the flag is to be taken off.
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            // The current flags are read first and one bit is changed, so the file's other
            // attributes survive.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path path_;
    bool ok_ = false;
};
}  // namespace

TEST_F(LoggerTest, AnEarlierLogThatCannotBeDeletedDoesNotStopTheNewLog) {
    fs::create_directories(cache());
    std::ofstream(cache() / "stuck.log") << "old";
    std::ofstream(cache() / "other.log") << "old";
    Immutable stuck(cache() / "stuck.log");
    // Setting the flag needs a special capability and a file system that supports it. Without them
    // the file could be deleted and the test would show nothing.
    if (!stuck.ok()) GTEST_SKIP() << "this file system or user cannot make a file undeletable";
    std::vector<std::string> warnings;
    auto hook = engine::EngineLog::Subscribe([&](const std::string& c, const std::string&, LogType t) {
        if (t == LogType::Warning) warnings.push_back(c);
    });
    BF::LoggerCreate::Init();
    engine::EngineLog::Unsubscribe(hook);
    Log::Error("written");
    const std::string path = Logger::file();
    BF::LoggerCreate::Release();

    EXPECT_TRUE(fs::exists(cache() / "stuck.log"));
    // The file that cannot be deleted must not end the clean-up early: the other old log still
    // goes, and one warning names the one that stayed.
    EXPECT_FALSE(fs::exists(cache() / "other.log"));
    const std::vector<std::string> records = Records(path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].ends_with(" written"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Logger: cannot delete the earlier log file " + (cache() / "stuck.log").string()),
              std::string::npos)
        << warnings[0];
}
