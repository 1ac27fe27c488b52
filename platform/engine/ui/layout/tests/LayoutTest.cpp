// The layout system on small canvases: groups, the grid, fitters, the
// rebuilder's marking and its immediate rebuild, and texts as layout elements.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/LayoutUtility.h"
#include "engine/ui/layout/Text.h"

namespace {

using namespace engine;
using uitest::UiTest;

// Exercises layout groups, the grid, the fitters and texts by building a small hierarchy under one
// canvas, running frames and reading back the resulting rects. Leaf gives a child fixed minimum,
// preferred and flexible heights, and Rt reaches the rect of a component's object. Setters only
// change inputs, so the tests call Frame before they read a size that layout has to produce. The
// rebuild tests compare the rebuilder's running count before and after a frame, so what matters is
// the difference and not the total.
class Layout : public UiTest {
protected:
    Layout() { Screen::SetResolution(1000, 1000); }
    static LayoutElement* Leaf(Component* parent, const std::string& name, float minH, float prefH, float flexH) {
        auto* e = Child(parent, name)->sceneObject()->AddComponent<LayoutElement>();
        e->minHeight(minH);
        e->preferredHeight(prefH);
        e->flexibleHeight(flexH);
        return e;
    }
    static RectTransform* Rt(Component* c) { return static_cast<RectTransform*>(c->transform()); }
    // Default member initialisers run before the constructor body, so the canvas already exists
    // when the resolution is set. The sizes the tests read come from later Frame calls.
    Canvas* canvas = MakeCanvas();
};

// Three children of minimum 20 and preferred 50 give the group 60 and 150. At height 300 the
// surplus of 150 goes to b alone (50 + 150 = 200), or with forced expansion in thirds (50 + 50 =
// 100 each). At 105 the group is (105 - 60) / (150 - 60) = 0.5 of the way, so each child gets 20 +
// 0.5 * 30 = 35.
TEST_F(Layout, VerticalGroupSizesByMinPreferredAndFlexible) {
    struct Case {
        bool forceExpand;
        float height;
        float a, b, c;        // child heights
        float groupFlexible;  // the group's own flexible height
    } cases[] = {
        {false, 300, 50, 200, 50, 1},  // surplus to the only flexible child
        {true, 300, 100, 100, 100, 3}, // forced: every child flexible
        {false, 105, 35, 35, 35, 1},   // half way between min and preferred
        {true, 105, 35, 35, 35, 3},
        {false, 40, 20, 20, 20, 1},    // below min: min sizes, overflowing
    };
    for (const auto& c : cases) {
        RectTransform* rect = Child(canvas, "group", {100, c.height});
        auto* group = rect->sceneObject()->AddComponent<VerticalLayoutGroup>();
        group->childForceExpandHeight(c.forceExpand);
        LayoutElement* a = Leaf(group, "a", 20, 50, -1);
        LayoutElement* b = Leaf(group, "b", 20, 50, 1);
        LayoutElement* d = Leaf(group, "c", 20, 50, -1);
        Frame();
        SCOPED_TRACE(std::to_string(c.forceExpand) + " " + std::to_string(c.height));
        EXPECT_EQ(group->minHeight(), 60);
        EXPECT_EQ(group->preferredHeight(), 150);
        // The -1 of a and c adds nothing to the sum, so the group reports b's 1. Forced expansion
        // counts each child as at least 1, which gives 3.
        EXPECT_EQ(group->flexibleHeight(), c.groupFlexible);
        EXPECT_FLOAT_EQ(Rt(a)->rect().height, c.a);
        EXPECT_FLOAT_EQ(Rt(b)->rect().height, c.b);
        EXPECT_FLOAT_EQ(Rt(d)->rect().height, c.c);
        // Stacked from the top edge, widths stretched to the group's.
        EXPECT_FLOAT_EQ(Rt(b)->offsetMax().y, -c.a);
        EXPECT_FLOAT_EQ(Rt(a)->rect().width, 100);
        // The group must record which properties of a child it controls, besides setting them.
        EXPECT_NE(group->tracker().DrivenOf(Rt(a)), DrivenTransformProperties::None);
        // Each case builds its own group under the shared canvas, so the old one goes at once and
        // takes no part in the next case's frame.
        Object::DestroyImmediate(rect->sceneObject());
    }
}

// Both elements sit on one object, so the utility has to choose between two values for the same
// property. No frame is run: the query reads the components as they are now.
TEST_F(Layout, LayoutPropertyPriorityAndNegatives) {
    RectTransform* rect = Child(canvas, "x");
    auto* low = rect->sceneObject()->AddComponent<LayoutElement>();
    auto* high = rect->sceneObject()->AddComponent<LayoutElement>();
    struct Case {
        int lowPriority, highPriority;
        float lowValue, highValue, expected;
    } cases[] = {
        {1, 2, 80, 30, 30},   // higher priority wins, smaller or not
        {1, 1, 80, 30, 80},   // equal: the larger
        {1, 2, 80, -1, 80},   // negative ignored
        {1, 2, 80, std::numeric_limits<float>::quiet_NaN(), 80},
        {1, 1, -1, -1, 0},    // none: the default
    };
    for (const auto& c : cases) {
        low->layoutPriority(c.lowPriority);
        high->layoutPriority(c.highPriority);
        low->preferredWidth(c.lowValue);
        high->preferredWidth(c.highValue);
        EXPECT_EQ(LayoutUtility::GetPreferredWidth(rect), c.expected) << c.lowValue << " " << c.highValue;
    }
}

// Five cells in two columns need three rows, so the preferred size is 2 * 10 + 2 = 22 by 3 * 10 +
// 2 * 2 = 34. Cells repeat every 12 units (10 plus the spacing of 2): cell 3 is in column 1 of row
// 1, at x 12 and y -12.
TEST_F(Layout, GridOfFiveCellsInTwoColumns) {
    RectTransform* rect = Child(canvas, "grid", {100, 100});
    auto* grid = rect->sceneObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize({10, 10});
    grid->spacing({2, 2});
    grid->constraint(GridLayoutGroup::Constraint::FixedColumnCount);
    grid->constraintCount(2);
    std::vector<RectTransform*> cells;
    // The children start at 1 x 1, so the 10 x 10 found later can only come from the grid.
    for (int i = 0; i < 5; ++i) cells.push_back(Child(grid, "cell" + std::to_string(i), {1, 1}));
    Frame();
    EXPECT_EQ(grid->preferredWidth(), 22);
    EXPECT_EQ(grid->preferredHeight(), 34);
    for (int i = 0; i < 5; ++i) {
        RectTransform* c = cells[size_t(i)];
        EXPECT_EQ(c->sizeDelta(), (Vector2{10, 10})) << i;
        EXPECT_EQ(c->offsetMin().x, float(12 * (i % 2))) << i;   // from the left edge
        EXPECT_EQ(c->offsetMax().y, -float(12 * (i / 2))) << i;  // from the top edge
    }
    // Lower right first, down the columns.
    grid->startCorner(GridLayoutGroup::Corner::LowerRight);
    grid->startAxis(GridLayoutGroup::Axis::Vertical);
    // The constraint count stays 2 but now means rows, so five cells fill three columns. The
    // rightmost column starts at 2 * 12 = 24, and cell 1 goes above cell 0 because filling runs
    // vertically from the lower corner.
    grid->constraint(GridLayoutGroup::Constraint::FixedRowCount);
    Frame();
    EXPECT_EQ(cells[0]->offsetMin().x, 24.0f);  // three columns: 0 at the right
    EXPECT_EQ(cells[0]->offsetMax().y, -12.0f); // two rows: 0 at the bottom
    EXPECT_EQ(cells[1]->offsetMax().y, 0.0f);
}

// At size 10 the fixed font advances 5 units a character and 10 a line. "aaaa\nbb" is therefore 4
// * 5 = 20 wide and 2 * 10 = 20 high, and the eight letters written later give 40 by 10.
TEST_F(Layout, ContentSizeFitterOnATextFollowsItsText) {
    Font* fixed = Font::CreateFixed();
    RectTransform* rect = Child(canvas, "label", {300, 300});
    auto* text = rect->sceneObject()->AddComponent<Text>();
    text->SetFont(fixed);
    text->SetFontSize(10);
    auto* fitter = rect->sceneObject()->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->verticalFit(ContentSizeFitter::FitMode::PreferredSize);
    text->SetText("aaaa\nbb");
    Frame();
    EXPECT_EQ(rect->rect().width, 20);
    EXPECT_EQ(rect->rect().height, 20);
    // A direct write to the stored field is seen by the next update.
    text->text = "aaaaaaaa";
    Frame();
    EXPECT_EQ(rect->rect().width, 40);
    EXPECT_EQ(rect->rect().height, 10);
    // Eight glyphs of four vertices each: the mesh was rebuilt from the new text too, not just the
    // rect.
    EXPECT_EQ(text->canvasRenderer()->vertices().size(), 32u);
}

// Counts the horizontal layout passes a group receives and forwards to the base, so layout still
// happens while it is being counted.
class CountingGroup : public VerticalLayoutGroup {
public:
    int horizontal = 0;
    void SetLayoutHorizontal() override {
        ++horizontal;
        VerticalLayoutGroup::SetLayoutHorizontal();
    }
};

TEST_F(Layout, NestedGroupsRebuildOncePerFrame) {
    RectTransform* outer = Child(canvas, "outer", {200, 200});
    auto* top = outer->sceneObject()->AddComponent<CountingGroup>();
    RectTransform* innerRect = Child(outer, "inner", {5, 5});
    auto* inner = innerRect->sceneObject()->AddComponent<CountingGroup>();
    std::vector<RectTransform*> leaves;
    for (int i = 0; i < 4; ++i) leaves.push_back(Child(inner, "leaf" + std::to_string(i)));
    // Creating and resizing the objects marks layout by itself. These frames use up that work, so
    // the counts below come from the explicit marks alone.
    Frame();
    Frame();
    Frame();  // settled
    top->horizontal = inner->horizontal = 0;
    uint64_t before = LayoutRebuilder::rebuildCount();
    // Five rounds of six marks, 30 in all, on the outer group, the inner group and the leaves.
    // They must collapse into one rebuild rooted at the outer group.
    for (int k = 0; k < 5; ++k) {
        inner->SetDirty();
        top->SetDirty();
        for (auto* l : leaves) LayoutRebuilder::MarkLayoutForRebuild(l);
    }
    Frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 1u);
    EXPECT_EQ(top->horizontal, 1);
    EXPECT_EQ(inner->horizontal, 1);  // through the outer group's rebuild
    before = LayoutRebuilder::rebuildCount();
    Frame();
    Frame();
    EXPECT_EQ(LayoutRebuilder::rebuildCount() - before, 0u);  // nothing changed: nothing rebuilt
}

TEST_F(Layout, FittersAndGroupsDrivingEachOtherSettle) {
    // A fitted group inside a group, with an aspect fitter on a leaf: each
    // resize marks the others, and the frames still come to rest.
    RectTransform* outer = Child(canvas, "outer", {100, 100});
    outer->sceneObject()->AddComponent<HorizontalLayoutGroup>();
    auto* fit = outer->sceneObject()->AddComponent<ContentSizeFitter>();
    fit->horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fit->verticalFit(ContentSizeFitter::FitMode::MinSize);
    RectTransform* leaf = Child(outer, "leaf", {10, 10});
    auto* aspect = leaf->sceneObject()->AddComponent<AspectRatioFitter>();
    aspect->aspectMode(AspectRatioFitter::AspectMode::EnvelopeParent);
    aspect->aspectRatio(2);
    leaf->sceneObject()->AddComponent<LayoutElement>()->preferredWidth(40);
    aspect->aspectRatio(std::numeric_limits<float>::quiet_NaN());  // refused
    EXPECT_EQ(aspect->aspectRatio(), 2);
    // Ten frames give the components time to stop changing each other before the measurement
    // starts.
    for (int i = 0; i < 10; ++i) Frame();
    uint64_t before = LayoutRebuilder::rebuildCount();
    Frame();
    // At most one rebuild is allowed in a settled frame. The width of 40 is the leaf's preferred
    // width passed up through the group to the fitter.
    EXPECT_LE(LayoutRebuilder::rebuildCount() - before, 1u);
    EXPECT_EQ(outer->rect().width, 40);
    EXPECT_TRUE(std::isfinite(leaf->rect().width));
}

// Only a and b take part, and neither has a layout element, so they split the width of 90 into 45
// each and b starts at 45. The ignored child must keep the size it was given.
TEST_F(Layout, IgnoredAndInactiveChildrenAreLeftOut) {
    RectTransform* rect = Child(canvas, "row", {90, 10});
    auto* row = rect->sceneObject()->AddComponent<HorizontalLayoutGroup>();
    RectTransform* a = Child(row, "a");
    RectTransform* ignored = Child(row, "ignored", {7, 7});
    ignored->sceneObject()->AddComponent<LayoutElement>()->ignoreLayout(true);
    RectTransform* hidden = Child(row, "hidden");
    hidden->sceneObject()->SetActive(false);
    RectTransform* b = Child(row, "b");
    Frame();
    EXPECT_EQ(row->rectChildren().size(), 2u);
    EXPECT_EQ(a->rect().width, 45);
    EXPECT_EQ(b->offsetMin().x, 45);
    EXPECT_EQ(ignored->sizeDelta(), (Vector2{7, 7}));
}

}  // namespace
