// Layers, child objects, subtree layers, destruction, colour text, parenting
// and the component lookup of the UI tools.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/uitools/Layer.h"
#include "core/uitools/UIHelper.h"
#include "core/uitools/UITools.h"
#include "engine/content/Template.h"
#include "engine/log/EngineLog.h"
#include "engine/objects/LayerMask.h"
#include "engine/ui/controls/Toggle.h"

namespace {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// An empty component whose class name matters: AddChild uses it to name the new object, and
// FindComnpnent writes it into its error.
class Marker : public engine::Behaviour {};

// The fixture has the same name as the class under test, so the tests must write BF::UITools in
// full; the bare name would mean the fixture.
class UITools : public enginetest::EngineTest {
protected:
    testsupport::LogCapture log;
};

TEST_F(UITools, LayersAreReadOnceFromTheLayerTable) {
    // Starts from the default names, which is where "UI" at layer 5 comes from, as it is not set
    // below.
    engine::LayerMask::ResetNames();
    engine::LayerMask::SetLayerName(8, "Terrain2D");
    engine::LayerMask::SetLayerName(9, "Role");
    engine::LayerMask::SetLayerName(10, "BattleScene");
    engine::LayerMask::SetLayerName(11, "Building");  // "title" stays unnamed
    // Drops values that an earlier test may have caused to be read; without this the names set
    // above could go unseen.
    BF::Layer::Reset();
    struct Case {
        const char* name;
        int32_t (*layer)();
        // The mask has a setter overload too, and this pointer type without parameters selects the
        // getter.
        int32_t (*mask)();
        int32_t layerWanted, maskWanted;
    } cases[] = {
        {"UI", &BF::Layer::ui, &BF::Layer::uiMask, 5, 1 << 5},
        {"Terrain2D", &BF::Layer::terrain2D, &BF::Layer::terrain2DMask, 8, 1 << 8},
        {"Role", &BF::Layer::role, &BF::Layer::roleMask, 9, 1 << 9},
        {"BattleScene", &BF::Layer::battleScene, &BF::Layer::battleSceneMask, 10, 1 << 10},
        {"Building", &BF::Layer::building, &BF::Layer::buildingMask, 11, 1 << 11},
        // A missing name: layer -1, mask bit 31 (negative).
        {"title", &BF::Layer::title, &BF::Layer::titleMask, -1, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.layer(), c.layerWanted);
        EXPECT_EQ(c.mask(), c.maskWanted);
    }
    // Read once: a later rename is not seen; the values are writable.
    engine::LayerMask::SetLayerName(12, "title");
    EXPECT_EQ(BF::Layer::title(), -1);
    BF::Layer::titleMask(1 << 12);
    EXPECT_EQ(BF::Layer::titleMask(), 1 << 12);
    // A layer name that is missing is not logged; the -1 is the only sign of it.
    EXPECT_EQ(log.count(), 0u);
    // Reset discards both the values read from the table and the mask written by hand, so the next
    // call sees the new name on layer 12.
    BF::Layer::Reset();
    EXPECT_EQ(BF::Layer::title(), 12);
    // The names go back first and the stored layers are dropped after them, so nothing read from
    // this test's table stays behind.
    engine::LayerMask::ResetNames();
    BF::Layer::Reset();
}

TEST_F(UITools, AddChildResetsTheLocalPlacementUnderALiveParent) {
    SceneObject* parent = SceneObject::Create("Parent");
    parent->layer(7);
    // The parent is moved, scaled and turned so that the checks can tell a reset local placement
    // from a kept world placement; for a parent at the origin both would look the same.
    parent->transform()->localPosition({3, 4, 5});
    parent->transform()->localScale({2, 2, 2});
    parent->transform()->localEulerAngles({0, 0, 30});

    SceneObject* child = BF::UITools::AddChild(parent);
    EXPECT_EQ(child->transform()->parent(), parent->transform());
    EXPECT_EQ(child->transform()->localPosition(), Vector3::zero());
    EXPECT_EQ(child->transform()->localScale(), Vector3::one());
    EXPECT_EQ(child->transform()->localRotation(), engine::Quaternion::identity());
    EXPECT_EQ(child->layer(), 7);

    // No parent: a root with default values.
    SceneObject* root = BF::UITools::AddChild(nullptr, true);
    EXPECT_EQ(root->transform()->parent(), nullptr);
    EXPECT_EQ(root->transform()->localPosition(), Vector3::zero());
    EXPECT_EQ(root->layer(), 0);

    // The typed form returns the new component instead of the object, and names the object after
    // the class unless a name is given.
    auto* marker = BF::UITools::AddChild<Marker>(parent);
    EXPECT_EQ(marker->sceneObject()->name(), "Marker");
    EXPECT_EQ(marker->transform()->parent(), parent->transform());
    EXPECT_EQ(BF::UITools::AddChild<Marker>(parent, "Named")->sceneObject()->name(), "Named");
}

TEST_F(UITools, AddChildOfATemplateKeepsItsExactName) {
    // Layer 3 and position (9, 9, 9) differ from what the parent will impose, so both changes can
    // be seen on the copy.
    engine::Template* t = engine::Template::Load(
        R"({"objects": [{"name": "Badge", "layer": 3, "transform": {"position": {"x": 9, "y": 9, "z": 9}},
                          "children": [{"name": "Dot"}]}]})",
        "Badge.prefab");
    ASSERT_NE(t, nullptr);
    SceneObject* parent = SceneObject::Create("Parent");
    parent->layer(4);
    SceneObject* copy = BF::UITools::AddChild(parent, t);
    ASSERT_NE(copy, nullptr);
    // The template's name is kept as it is, with no suffix to mark a copy, so the object can be
    // found by that name.
    EXPECT_EQ(copy->name(), "Badge");
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    EXPECT_EQ(copy->transform()->localPosition(), Vector3::zero());
    EXPECT_EQ(copy->layer(), 4);
    EXPECT_EQ(copy->transform()->GetChild(0)->sceneObject()->layer(), 0);  // only the copy's own layer

    SceneObject* loose = BF::UITools::AddChild(nullptr, t);
    EXPECT_EQ(loose->name(), "Badge");
    // The position is reset only under a parent. A loose copy stays where the template puts it.
    EXPECT_EQ(loose->transform()->localPosition(), Vector3(9, 9, 9));
}

// root - a - a1
//      \ b(Marker) - b1
class LayerTree : public UITools {
public:
    LayerTree() {
        root = SceneObject::Create("root");
        a = Child(root, "a");
        a1 = Child(a, "a1");
        b = Child(root, "b");
        b1 = Child(b, "b1");
        b->AddComponent<Marker>();
    }
    SceneObject* Child(SceneObject* parent, const char* name) {
        SceneObject* go = SceneObject::Create(name);
        go->transform()->SetParent(parent->transform());
        return go;
    }
    // The order is root, a, a1, b, b1, and the wanted lists below are written in the same order.
    std::vector<int32_t> Layers() const {
        return {root->layer(), a->layer(), a1->layer(), b->layer(), b1->layer()};
    }
    SceneObject *root, *a, *a1, *b, *b1;
};

TEST_F(LayerTree, SubtreeLayers) {
    struct Case {
        const char* what;
        void (*apply)(LayerTree&);
        // SetChildLayer leaves out the object it is given. SetLayerException leaves out an object
        // with a Marker together with all below it: b1 has none itself but stays at 0 because b
        // has one.
        std::vector<int32_t> wanted;
    } cases[] = {
        {"SetLayer", [](LayerTree& t) { BF::UITools::SetLayer(t.root->transform(), 6); }, {6, 6, 6, 6, 6}},
        {"SetChildLayer", [](LayerTree& t) { BF::UITools::SetChildLayer(t.root->transform(), 6); }, {0, 6, 6, 6, 6}},
        {"SetLayerException",
         [](LayerTree& t) { BF::UITools::SetLayerException<Marker>(t.root->transform(), 6); }, {6, 6, 6, 0, 0}},
        {"SetLayerException on an excepted root",
         [](LayerTree& t) { BF::UITools::SetLayerException<Marker>(t.b->transform(), 6); }, {0, 0, 0, 0, 0}},
        {"UIHelper.SetLayer of a component",
         [](LayerTree& t) { BF::UIHelper::SetLayer(t.b->GetComponent<Marker>(), 6); }, {0, 0, 0, 6, 6}},
        {"UIHelper.SetLayer of an object", [](LayerTree& t) { BF::UIHelper::SetLayer(t.a, 6); }, {0, 6, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with the whole tree on layer 0, so a 0 in a wanted list means the
        // object was not touched.
        BF::UITools::SetLayer(root->transform(), 0);
        c.apply(*this);
        EXPECT_EQ(Layers(), c.wanted);
    }
    // A null transform is accepted and ignored.
    BF::UITools::SetLayer(nullptr, 1);  // nothing
}

TEST_F(UITools, DestroyIsDeferredWhilePlayingAndIgnoresTheDead) {
    SceneObject* go = SceneObject::Create("Doomed");
    // The handle follows the object's life without keeping it alive, so it can be tested after the
    // destruction.
    engine::Handle<SceneObject> h(go);
    BF::UITools::Destroy(go);
    EXPECT_TRUE(h);  // until the end of the frame
    BF::UITools::Destroy(go);  // already on its way: nothing more
    Frame();
    EXPECT_FALSE(h);
    BF::UITools::Destroy(h.get());  // destroyed (a handle reads null): nothing
    BF::UITools::Destroy(nullptr);
    // Neither the repeated call nor the two with null may leave a report behind.
    EXPECT_TRUE(reports.empty());
}

TEST_F(UITools, DestroyOutsidePlayIsImmediate) {
    // Removing the player is what makes the code take the immediate path. No frame is run before
    // the check, so a deferred destruction would fail it.
    player.reset();  // no player: not playing
    SceneObject* go = SceneObject::Create("Tool");
    engine::Handle<SceneObject> h(go);
    BF::UITools::Destroy(go);
    EXPECT_FALSE(h);
}

// Each channel is multiplied by 255, cut to a whole number and written in upper-case hex with at
// least two digits. For 0.999 that is 254.745, then 254, then FE; for 0.01 it is 2.55, then 2,
// then 02. Two digits are only the minimum, so values outside 0..1 make the text longer than
// eight. No engine object is involved, so the test needs no fixture.
TEST(UIHelperColor, TextIsEightHexDigitsTruncatedUnclamped) {
    struct Case {
        engine::Color c;
        const char* text;
    } const cases[] = {
        {{1, 0.5f, 0, 1}, "FF7F00FF"},  // 127.5 truncates to 127
        {{0, 0, 0, 0}, "00000000"},
        {{0.999f, 0.01f, 0.2f, 1}, "FE0233FF"},
        {{2, 0, 0, 1}, "1FE0000FF"},  // no clamping: 510 has three digits
        {{-0.5f, 0, 0, 1}, "FFFFFF810000FF"},  // -127 as a 32-bit pattern
        {{NAN, INFINITY, -INFINITY, 1}, "007FFFFFFF80000000FF"},  // NaN 0, saturated
    };
    for (const Case& c : cases) EXPECT_EQ(BF::UIHelper::GetColor(c.c), c.text);
}

TEST_F(UITools, ParentingResetsPlacementAndStretchesRects) {
    SceneObject* parent = SceneObject::CreateUI("Panel");
    // The panel is away from the origin, so a zero local position under it cannot be mistaken for
    // a kept world position.
    parent->transform()->localPosition({10, 20, 30});

    SceneObject* ui = SceneObject::CreateUI("Fill");
    auto* rt = static_cast<engine::RectTransform*>(ui->transform());
    // A fixed size and a scale of 3 are set first, so the checks below prove that both are
    // replaced.
    rt->sizeDelta(Vector2(40, 40));
    ui->transform()->localScale({3, 3, 3});
    BF::UIHelper::SetParent(ui, parent->transform());
    EXPECT_EQ(rt->parent(), parent->transform());
    EXPECT_EQ(rt->localScale(), Vector3::one());
    // Anchors at 0 and 1 with zero offsets tie the edges to those of the parent, so the element
    // fills it and the earlier 40 x 40 is gone.
    EXPECT_EQ(rt->anchorMin(), Vector2(0, 0));
    EXPECT_EQ(rt->anchorMax(), Vector2(1, 1));
    EXPECT_EQ(rt->offsetMin(), Vector2(0, 0));
    EXPECT_EQ(rt->offsetMax(), Vector2(0, 0));
    EXPECT_EQ(rt->localPosition(), Vector3::zero());

    SceneObject* plain = SceneObject::Create("Plain");
    plain->transform()->localEulerAngles({10, 20, 30});
    // The last argument becomes the local z, and x and y are zero. The rotation given above is
    // cleared as well.
    BF::UIHelper::ParentSet(plain, parent->transform(), 5.0f);
    EXPECT_EQ(plain->transform()->localPosition(), Vector3(0, 0, 5));
    EXPECT_EQ(plain->transform()->localRotation(), engine::Quaternion::identity());
    // The object already has this parent, but its placement is reset all the same: z goes from 5
    // back to the default 0.
    BF::UIHelper::ParentSet(plain, parent->transform());
    EXPECT_EQ(plain->transform()->localPosition(), Vector3::zero());
}

TEST_F(UITools, FindComponentLogsOnlyAMissingPath) {
    std::vector<std::string> errors;
    // Subscribes to the engine log to get at the message text, and keeps errors only, so other
    // kinds of lines cannot upset the counts.
    auto token = engine::EngineLog::Subscribe([&](const std::string& text, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Error) errors.push_back(text);
    });
    SceneObject* root = SceneObject::Create("root");
    SceneObject* a = SceneObject::Create("a");
    a->transform()->SetParent(root->transform());
    SceneObject* b = SceneObject::Create("b");
    b->transform()->SetParent(a->transform());
    Marker* m = b->AddComponent<Marker>();

    EXPECT_EQ(BF::UIHelper::FindComnpnent<Marker>(root->transform(), "a/b", true), m);
    // The path "a" exists but has no Marker. The result is null, and no error is logged even with
    // logging asked for.
    EXPECT_EQ(BF::UIHelper::FindComnpnent<Marker>(root->transform(), "a", true), nullptr);  // no Marker: no line
    EXPECT_TRUE(errors.empty());
    // The path is missing here, but the last argument turns the message off. The same lookup with
    // true then gives the one error expected.
    EXPECT_EQ(BF::UIHelper::FindComnpnent<Marker>(root->transform(), "a/c", false), nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(BF::UIHelper::FindComnpnent<Marker>(root->transform(), "a/c", true), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with these words.
    EXPECT_EQ(errors[0].rfind("找不到组件", 0), 0u);
    // The message must name both the component class and the path, since these tell a reader which
    // lookup failed.
    EXPECT_NE(errors[0].find("Marker path=a/c"), std::string::npos);
    engine::EngineLog::Unsubscribe(token);
}

}  // namespace

namespace {

TEST_F(UITools, TheSelectedTogglesOfAGroupWithNoneOneAndTwoOn) {
    auto* group = SceneObject::Create("Group")->AddComponent<engine::ToggleGroup>();
    group->allowSwitchOff(true);  // lets "none on" and, set from code, "two on" stand
    std::vector<engine::Toggle*> t;
    for (const char* name : {"A", "B", "C"}) {
        t.push_back(SceneObject::CreateUI(name)->AddComponent<engine::Toggle>());
        // The toggles join in the order A, B, C, which is the order GetSelects has to keep and
        // from which GetSelect takes the first.
        t.back()->group(group);
    }
    struct Case {
        const char* what;
        // Holds indexes in the order of switching on. In the last case C comes before A, yet A is
        // expected first, so the order of switching must not matter.
        std::vector<int> on;
        engine::Toggle* first;
        std::vector<engine::Toggle*> all;
    } const cases[] = {
        {"none", {}, nullptr, {}},
        {"one", {1}, t[1], {t[1]}},
        {"two, in group order", {2, 0}, t[0], {t[0], t[2]}},
    };
    for (const Case& c : cases) {
        // Each case clears the toggles with the group enabled, and only then decides whether it
        // stays so.
        group->enabled(true);
        group->SetAllTogglesOff(false);
        // Switching one on turns the others off: two on needs the group switched off meanwhile.
        group->enabled(c.on.size() < 2);
        // In the case with two on, the group is still disabled when it is queried below, so the
        // lookup must work on a disabled group too.
        for (int i : c.on) t[size_t(i)]->SetIsOnWithoutNotify(true);
        EXPECT_EQ(BF::UIHelper::GetSelect(group), c.first) << c.what;
        EXPECT_EQ(BF::UIHelper::GetSelects(group), c.all) << c.what;
    }
    // With no group there is no selection: null for the single form and an empty list for the
    // other.
    EXPECT_EQ(BF::UIHelper::GetSelect(nullptr), nullptr);
    EXPECT_TRUE(BF::UIHelper::GetSelects(nullptr).empty());
}

}  // namespace
