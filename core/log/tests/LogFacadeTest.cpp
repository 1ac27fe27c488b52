/*
 * Checks the static Log front end against a capture of its entries, a sink that throws, no sink at
 * all, and the sink that passes entries to the engine log. The active sink is a plain pointer that
 * outlives a single test, so the tests that replace it save the old one and put it back at the
 * end.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "core/log/Log.h"
#include "engine/log/EngineLog.h"

TEST(LogFacade, ForwardsShapesAndNeverThrows) {
    testsupport::LogCapture cap;
    // Without arguments the text is not read as a format, so the braces come through unchanged.
    Log::Error("{a}");
    Log::Error("x={0} y={1}", 1, "two");
    Log::Warning("{0}{1}{2}", 1, 2, 3);
    Log::Error("{5}", 1);  // malformed for its arguments: logged as it stands
    auto e = cap.entries();
    // Ends the test on a wrong count, since the indexing below needs four entries.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].text, "{a}");
    EXPECT_EQ(e[0].level, engine::LogType::Error);
    EXPECT_EQ(e[1].text, "x=1 y=two");
    EXPECT_EQ(e[2].text, "123");
    EXPECT_EQ(e[2].level, engine::LogType::Warning);
    EXPECT_EQ(e[3].text, "{5}");
}

namespace {
// A sink whose every operation fails.
class ThrowingSink final : public ILog {
public:
    std::string file() override { throw std::runtime_error("sink"); }
    void Debug(std::string_view) override { Fail(); }
    void Debug(std::string_view, const rt::FormatArg&) override { Fail(); }
    void Debug(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override { Fail(); }
    void Debug(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {
        Fail();
    }
    void Debug(std::string_view, rt::FormatArgs) override { Fail(); }
    void Warning(std::string_view) override { Fail(); }
    void Warning(std::string_view, const rt::FormatArg&) override { Fail(); }
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override { Fail(); }
    void Warning(std::string_view, const rt::FormatArg&, const rt::FormatArg&,
                 const rt::FormatArg&) override {
        Fail();
    }
    void Warning(std::string_view, rt::FormatArgs) override { Fail(); }
    void Error(std::string_view) override { Fail(); }
    void Error(std::string_view, const rt::FormatArg&) override { Fail(); }
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&) override { Fail(); }
    void Error(std::string_view, const rt::FormatArg&, const rt::FormatArg&, const rt::FormatArg&) override {
        Fail();
    }
    void Error(std::string_view, rt::FormatArgs) override { Fail(); }
    void Exception(const std::exception&) override { Fail(); }

private:
    // The void overloads all throw from here, so a call fails alike whichever one the front end
    // picks for its number of arguments.
    [[noreturn]] static void Fail() { throw std::runtime_error("sink failed"); }
};
}  // namespace

TEST(LogFacade, FailingOrMissingSinkNeverReachesTheCaller) {
    ILog* before = Log::active();
    ThrowingSink throwing;
    // The casts give both elements one type, which the braced list needs for its deduction.
    for (ILog* sink : {static_cast<ILog*>(&throwing), static_cast<ILog*>(nullptr)}) {
        Log::Set(sink);
        // Covers a plain text, one and four arguments, and an exception_ptr holding an int, which
        // has no what() to read.
        EXPECT_NO_THROW({
            Log::Debug("a");
            Log::Warning("{0}", 1);
            Log::Error("{0}{1}{2}{3}", 1, 2, 3, 4);
            Log::Exception(std::runtime_error("e"));
            Log::Exception(std::make_exception_ptr(42));
        });
    }
    // Has to come before the local sink leaves scope, or the active pointer could dangle.
    Log::Set(before);
}

TEST(LogFacade, EngineSinkKeepsEachSeverity) {
    ILog* before = Log::active();
    engine::EngineLog::SetConsole(false);
    std::vector<std::pair<engine::LogType, std::string>> seen;
    // The hook holds seen by reference, so it must be unsubscribed before seen is destroyed.
    auto hook = engine::EngineLog::Subscribe(
        [&](const std::string& c, const std::string&, engine::LogType t) { seen.emplace_back(t, c); });
    Log::SetOrrin();
    EXPECT_EQ(Log::active()->file(), "");
    Log::Debug("d");
    Log::Warning("w{0}", 1);
    Log::Error("e{0}{1}{2}", 1, 2, 3);
    Log::Error("{0}{1}{2}{3}", 1, 2, 3, 4);
    Log::Exception(std::runtime_error("x"));
    engine::EngineLog::Unsubscribe(hook);
    engine::EngineLog::SetConsole(true);
    Log::Set(before);
    using engine::LogType;
    // Comparing the whole list checks order and count too; the exception entry is its type name, a
    // colon and its message.
    const std::vector<std::pair<LogType, std::string>> expected = {
        {LogType::Log, "d"},
        {LogType::Warning, "w1"},
        {LogType::Error, "e123"},
        {LogType::Error, "1234"},
        {LogType::Exception, "std::runtime_error: x"}};
    EXPECT_EQ(seen, expected);
}
