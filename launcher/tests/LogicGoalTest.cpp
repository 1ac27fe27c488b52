// The goal "logic:NAME": a boolean member of the App's logic instance, read by name.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "app/host/App.h"
#include "app/host/RefType.h"
#include "launcher/LogicGoal.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace {

// The fields and getters give a goal one member of each kind to read: boolean, integer, floating
// point, text, and two getters that throw.
class GoalLogic : public rt::Instance {
public:
    bool isLoggedIn = false;
    int32_t count = 0;
    double share = 0;
    std::string notice;
    bool ready() const { return count > 1; }
    std::string lastNotice() const { return notice; }
    bool broken() const { throw std::runtime_error("the getter fails"); }
    std::string brokenText() const { throw std::runtime_error("the text getter fails"); }
};

// Registers the type with the runtime and returns it. The function-local static runs the
// registration once per process, so each test can call this first, whatever order the tests run
// in.
const rt::Type* LogicType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("LauncherGoalTests");
        rt::Class<GoalLogic>(m, "TQ.GoalLogic")
            .Field("isLoggedIn", &GoalLogic::isLoggedIn)
            .Field("count", &GoalLogic::count)
            .Field("share", &GoalLogic::share)
            .Field("notice", &GoalLogic::notice)
            .Property("lastNotice", &GoalLogic::lastNotice)
            .Property("ready", &GoalLogic::ready)
            .Property("broken", &GoalLogic::broken)
            .Property("brokenText", &GoalLogic::brokenText);
        auto r = rt::Registry::Instance().Add(std::move(m));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // type. The tests check the result for null themselves.
        EXPECT_TRUE(r) << r.error;
        return rt::TypeOf<rt::Ref<GoalLogic>>();
    }();
    return type;
}

TEST(LogicGoal, ReadsABooleanFieldOrPropertyAndNotesEachAbsenceOnce) {
    ASSERT_NE(LogicType(), nullptr);
    // Four separate goals, because each one remembers for itself whether it has already given its
    // note.
    launcher::LogicGoal field("isLoggedIn"), property("ready"), missing("nope"), notBool("count");
    std::string note;
    // No App yet: false, noted once.
    EXPECT_FALSE(field.Met(note));
    EXPECT_NE(note.find("no logic instance"), std::string::npos) << note;
    EXPECT_FALSE(field.Met(note));
    // The same string is passed again, so an empty result shows that Met clears the earlier note
    // instead of leaving it in place.
    EXPECT_EQ(note, "");

    BF::App app;
    EXPECT_FALSE(field.Met(note));
    EXPECT_EQ(note, "");  // still no instance: already noted
    // The local reference lets the test change the very instance that the App hands to the goals.
    auto logic = rt::New<GoalLogic>();
    app.refType(zel::RefType::Create(rt::Object(logic)));
    EXPECT_FALSE(field.Met(note));
    EXPECT_FALSE(property.Met(note));
    for (launcher::LogicGoal* g : {&missing, &notBool}) {
        SCOPED_TRACE(g->name());
        EXPECT_FALSE(g->Met(note));
        EXPECT_NE(note.find("no boolean field or property \"" + g->name() + "\""), std::string::npos) << note;
        EXPECT_FALSE(g->Met(note));
        EXPECT_EQ(note, "");
    }
    logic->isLoggedIn = true;
    // ready() is count > 1, so 2 is the smallest count that turns it true.
    logic->count = 2;
    EXPECT_TRUE(field.Met(note));
    EXPECT_TRUE(property.Met(note));
    // Takes the logic instance out of the App before the locals are destroyed.
    app.refType(nullptr);
}

TEST(LogicGoal, AThrowingGetterIsNotReadEveryFrame) {
    ASSERT_NE(LogicType(), nullptr);
    testsupport::LogCapture log;
    BF::App app;
    app.refType(zel::RefType::Create(rt::Object(rt::New<GoalLogic>())));
    launcher::LogicGoal goal("broken");
    std::string note;
    EXPECT_FALSE(goal.Met(note));
    // The first read logs the exception. That count is the baseline: the getter throws on every
    // call, so five more frames without a new log entry mean that it was not read again.
    const size_t logged = log.count();
    EXPECT_GT(logged, 0u);
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(goal.Met(note));
    EXPECT_EQ(log.count(), logged);
    app.refType(nullptr);
}

TEST(LogicGoal, SplitsTheValueAtTheFirstEquals) {
    struct Case {
        const char* text;
        const char* name;
        // No value and an empty value are different goals: "chatCount" gives nullopt, while
        // "lastNotice=" gives an empty string to compare with. In "lastNotice=Link: a=b" the
        // second equals sign stays in the value.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"chatCount", "chatCount", std::nullopt},
        {"chatCount=10001", "chatCount", "10001"},
        {"lastNotice=Link: a=b", "lastNotice", "Link: a=b"},
        {"lastNotice=", "lastNotice", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const launcher::LogicGoalText t = launcher::SplitLogicGoal(c.text);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.expected, c.expected);
    }
}

// A goal with a value compares the member: booleans with true/false, numbers
// numerically, strings (from fields and getters) exactly.
TEST(LogicGoal, ComparesAMemberWithItsValue) {
    ASSERT_NE(LogicType(), nullptr);
    BF::App app;
    auto logic = rt::New<GoalLogic>();
    app.refType(zel::RefType::Create(rt::Object(logic)));
    logic->isLoggedIn = true;
    logic->count = 10001;
    logic->share = 0.5;
    logic->notice = "Link: notice/9999";
    struct Case {
        const char* name;
        const char* value;
        bool met;
    };
    // The count rows tell a numeric comparison from a textual one: "10001.0" meets 10001, while
    // "1000" and "100010", a prefix and an extension of its digits, do not. Text has to match in
    // full and in case. The fractions are powers of two, so they are exact as doubles.
    const Case cases[] = {
        {"count", "10001", true},
        {"count", "10001.0", true},
        {"count", "10000", false},
        {"count", "1000", false},
        {"count", "100010", false},
        {"share", "0.5", true},
        {"share", ".5", true},
        {"share", "0.25", false},
        {"isLoggedIn", "true", true},
        {"isLoggedIn", "false", false},
        {"ready", "true", true},
        {"notice", "Link: notice/9999", true},
        {"lastNotice", "Link: notice/9999", true},
        {"lastNotice", "Link: notice/999", false},
        {"lastNotice", "link: notice/9999", false},
        {"lastNotice", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        launcher::LogicGoal goal(c.name, std::string(c.value));
        std::string note;
        EXPECT_EQ(goal.Met(note), c.met);
        // A value that merely differs is an ordinary unmet goal and leaves no note, unlike a value
        // that could not match at all.
        EXPECT_EQ(note, "");
    }
    // The value is read each frame: a change meets the goal.
    launcher::LogicGoal later("count", std::string("10002"));
    std::string note;
    EXPECT_FALSE(later.Met(note));
    // lastRead gives the value as text even though the goal was not met.
    EXPECT_EQ(later.lastRead(), "10001");
    logic->count = 10002;
    EXPECT_TRUE(later.Met(note));
    // An empty string member equals the empty value.
    logic->notice.clear();
    // An empty string is a value to compare with here, not a goal without a value.
    launcher::LogicGoal empty("lastNotice", std::string());
    EXPECT_TRUE(empty.Met(note));
    app.refType(nullptr);
}

// A value goal the member cannot meet (none of that name, a boolean against
// a word, a number against a non-number) reads false with one note naming why.
TEST(LogicGoal, AValueItsMemberCannotMeetIsNotedOnce) {
    ASSERT_NE(LogicType(), nullptr);
    testsupport::LogCapture log;  // the throwing getter's error
    BF::App app;
    app.refType(zel::RefType::Create(rt::Object(rt::New<GoalLogic>())));
    struct Case {
        const char* name;
        const char* value;
        const char* why;
    };
    const Case cases[] = {
        {"nope", "1", "no field or property \"nope\""},
        {"isLoggedIn", "yes", "compared only with true or false"},
        {"count", "ten", "compared only with a number"},
        {"count", "", "compared only with a number"},
        {"broken", "true", "gave nothing"},
        // A text getter that throws is no empty text.
        {"brokenText", "", "could not read \"brokenText\""},
        {"brokenText", "x", "could not read \"brokenText\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A new goal for each row, since the note is given once per goal and a shared one would
        // stay silent after the first row.
        launcher::LogicGoal goal(c.name, std::string(c.value));
        std::string note;
        EXPECT_FALSE(goal.Met(note));
        // `why` is only a part of the note, so its remaining wording is free to change.
        EXPECT_NE(note.find(c.why), std::string::npos) << note;
        EXPECT_FALSE(goal.Met(note));
        EXPECT_EQ(note, "");
    }
    app.refType(nullptr);
}

}  // namespace
