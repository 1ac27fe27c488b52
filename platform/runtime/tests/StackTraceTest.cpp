/*
 * Checks that a captured stack trace names the right functions, files and lines, and that an
 * rt::Exception carries such a trace in its text. Expected line numbers come from __LINE__ beside
 * the captured calls, with g_captureLine handing the inner one from CaptureHere to the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/Exception.h"
#include "runtime/StackTrace.h"

namespace {

int g_captureLine = 0;

// Not inlined, so that it has a frame of its own and the test body is frame 1.
[[gnu::noinline]] rt::StackTrace CaptureHere() {
    // The + 1 means the very next line, so the Capture call has to stay directly below this one.
    g_captureLine = __LINE__ + 1;
    rt::StackTrace t = rt::StackTrace::Capture();
    asm volatile("");  // keeps the call from becoming a tail call
    return t;
}

[[gnu::noinline]] void ThrowOwn() {
    throw rt::Exception("boom");
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a tail longer than
    // s.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(StackTrace, InnermostFrameHasFunctionFileAndLine) {
    // The next line computes this call's line as __LINE__ - 1, so the two must stay adjacent.
    rt::StackTrace trace = CaptureHere();
    const int callerLine = __LINE__ - 1;
    const auto& frames = trace.Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(frames[0].function.find("CaptureHere"), std::string::npos) << frames[0].function;
    EXPECT_TRUE(EndsWith(frames[0].file, "StackTraceTest.cpp")) << frames[0].file;
    EXPECT_EQ(frames[0].line, g_captureLine);
    EXPECT_TRUE(EndsWith(frames[1].file, "StackTraceTest.cpp")) << frames[1].file;
    EXPECT_EQ(frames[1].line, callerLine);

    const std::string text = trace.ToString();
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(text.rfind("  at ", 0), 0u) << text;
    EXPECT_NE(text.find("StackTraceTest.cpp:" + std::to_string(g_captureLine)), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

TEST(StackTrace, CopiesResolveOnceAcrossThreads) {
    rt::StackTrace trace = CaptureHere();
    std::string a, b;
    // The copy is made on the main thread before t1 starts; the two threads then resolve a copy
    // and its original at the same time. Each writes its own string, read only after both joins.
    std::thread t1([&, copy = trace] { a = copy.ToString(); });
    std::thread t2([&] { b = trace.ToString(); });
    t1.join();
    t2.join();
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(Exception, TextHasTypeMessageAndWhereItWasRaised) {
    try {
        ThrowOwn();
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        const std::string text = rt::ExceptionText(e);
        EXPECT_EQ(text.rfind("rt::Exception: boom\n  at ", 0), 0u) << text;
        EXPECT_NE(text.find("ThrowOwn"), std::string::npos) << text;
        EXPECT_NE(text.find("StackTraceTest.cpp:"), std::string::npos) << text;
    }
    // An exception from outside the runtime gives just type and message, with no frames after it.
    EXPECT_EQ(rt::ExceptionText(std::out_of_range("range")), "std::out_of_range: range");
}
