// The goal "logic:NAME": a boolean member of the App's logic instance, read by name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "app/host/App.h"
#include "app/host/RefType.h"
#include "launcher/LogicGoal.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace {

class GoalLogic : public rt::Instance {
public:
    bool isLoggedIn = false;
    int32_t count = 0;
    bool ready() const { return count > 1; }
    bool broken() const { throw std::runtime_error("the getter fails"); }
};

const rt::Type* LogicType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("LauncherGoalTests");
        rt::Class<GoalLogic>(m, "TQ.GoalLogic")
            .Field("isLoggedIn", &GoalLogic::isLoggedIn)
            .Field("count", &GoalLogic::count)
            .Property("ready", &GoalLogic::ready)
            .Property("broken", &GoalLogic::broken);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return rt::TypeOf<rt::Ref<GoalLogic>>();
    }();
    return type;
}

TEST(LogicGoal, ReadsABooleanFieldOrPropertyAndNotesEachAbsenceOnce) {
    ASSERT_NE(LogicType(), nullptr);
    launcher::LogicGoal field("isLoggedIn"), property("ready"), missing("nope"), notBool("count");
    std::string note;
    // No App yet: false, noted once.
    EXPECT_FALSE(field.Met(note));
    EXPECT_NE(note.find("no logic instance"), std::string::npos) << note;
    EXPECT_FALSE(field.Met(note));
    EXPECT_EQ(note, "");

    BF::App app;
    EXPECT_FALSE(field.Met(note));
    EXPECT_EQ(note, "");  // still no instance: already noted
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
    logic->count = 2;
    EXPECT_TRUE(field.Met(note));
    EXPECT_TRUE(property.Met(note));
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
    const size_t logged = log.count();
    EXPECT_GT(logged, 0u);
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(goal.Met(note));
    EXPECT_EQ(log.count(), logged);
    app.refType(nullptr);
}

}  // namespace
