/*
 * Checks what subscribers receive from the log and how subscriptions behave under nesting and
 * threads. Most checks go through Listener, which subscribes on construction and stores each
 * message under its own mutex, because callbacks run on whichever thread logs. The fixture turns
 * console output off for each test and on again afterwards; subscribers are served either way.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "engine/log/EngineLog.h"
#include "runtime/Exception.h"

using engine::EngineLog;
using engine::LogType;

namespace {

struct Seen {
    std::string condition, trace;
    LogType type;
};

// Subscribes while alive and keeps what arrives.
class Listener {
public:
    Listener() {
        token_ = EngineLog::Subscribe([this](const std::string& c, const std::string& s, LogType t) {
            std::lock_guard lock(mutex_);
            seen_.push_back({c, s, t});
        });
    }
    // The callback holds this object's address, so it must be unsubscribed before the members go;
    // Unsubscribe also waits for a call running on another thread.
    ~Listener() { EngineLog::Unsubscribe(token_); }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    EngineLog::Token token_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// An argument whose text cannot be made.
struct Unprintable {};

class EngineLogTest : public ::testing::Test {
protected:
    void SetUp() override { EngineLog::SetConsole(false); }
    void TearDown() override { EngineLog::SetConsole(true); }
};

}  // namespace

template <>
struct rt::Formatter<Unprintable> {
    static void Append(std::string&, const Unprintable&, std::string_view) { throw std::runtime_error("no text"); }
};

TEST_F(EngineLogTest, MessagesReachSubscribersWithTypeAndTrace) {
    Listener l;
    EngineLog::Log("plain");
    EngineLog::LogWarning("warn");
    EngineLog::LogError("bad");
    EngineLog::LogFormat(LogType::Warning, "{0}+{1}", 1, 2);
    // Index 7 has no argument, so the format itself is expected as the text.
    EngineLog::LogFormat(LogType::Error, "{7} stays", 1);
    // The exception is built but never thrown, and its trace must still name this file.
    EngineLog::LogException(rt::Exception("thrown"));
    EngineLog::Message(LogType::Assert, "X", "Y");
    EngineLog::LogFormat(LogType::Warning, "{0} unprintable", Unprintable{});
    auto seen = l.seen();
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[0].condition, "plain");
    EXPECT_EQ(seen[0].type, LogType::Log);
    EXPECT_EQ(seen[0].trace, "");
    EXPECT_EQ(seen[1].type, LogType::Warning);
    EXPECT_EQ(seen[2].type, LogType::Error);
    EXPECT_NE(seen[2].trace.find("EngineLogTest.cpp"), std::string::npos) << seen[2].trace;
    EXPECT_EQ(seen[3].condition, "1+2");
    EXPECT_EQ(seen[4].condition, "{7} stays");
    EXPECT_EQ(seen[5].condition, "rt::Exception: thrown");
    EXPECT_EQ(seen[5].type, LogType::Exception);
    EXPECT_NE(seen[5].trace.find("EngineLogTest.cpp"), std::string::npos) << seen[5].trace;
    EXPECT_EQ(seen[6].condition, "X");
    EXPECT_EQ(seen[6].trace, "Y");
    EXPECT_EQ(seen[6].type, LogType::Assert);
    EXPECT_EQ(seen[7].condition, "{0} unprintable");
}

TEST_F(EngineLogTest, CallbacksMayThrowLogAndUnsubscribeThemselves) {
    // Subscribed first, so it is served first and records a message before a later callback can
    // log a nested one.
    Listener after;
    EngineLog::Token self = 0;
    int calls = 0;
    EngineLog::Token thrower = EngineLog::Subscribe([](const std::string&, const std::string&, LogType) {
        throw std::runtime_error("subscriber failed");
    });
    // Captures by reference because self gets its token only after Subscribe returns.
    self = EngineLog::Subscribe([&](const std::string& c, const std::string&, LogType) {
        ++calls;
        if (c == "first") EngineLog::Log("nested");
        // In the nested call this thread is inside the callback twice, so running 2 equals own 2
        // and the wait ends at once. The outer call then finds the token gone and returns.
        EngineLog::Unsubscribe(self);
    });
    EngineLog::Log("first");
    EngineLog::Log("second");
    EngineLog::Unsubscribe(thrower);
    EngineLog::Unsubscribe(thrower);  // a second time does nothing
    EXPECT_EQ(calls, 2);              // "first" and the nested message, then gone
    auto seen = after.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].condition, "first");
    EXPECT_EQ(seen[1].condition, "nested");
    EXPECT_EQ(seen[2].condition, "second");
}

TEST_F(EngineLogTest, UnsubscribeWaitsForACallRunningOnAnotherThread) {
    testsupport::Watchdog dog(std::chrono::seconds(30));
    std::atomic<bool> entered{false}, left{false};
    auto token = EngineLog::Subscribe([&](const std::string&, const std::string&, LogType) {
        entered = true;
        // The pause gives the main thread time to reach Unsubscribe while this call is still
        // running.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = true;
    });
    std::thread logger([] { EngineLog::Log("slow"); });
    while (!entered) std::this_thread::yield();
    EngineLog::Unsubscribe(token);
    // Set as the callback's last step, so it is true here only if Unsubscribe waited.
    EXPECT_TRUE(left);
    logger.join();
}
