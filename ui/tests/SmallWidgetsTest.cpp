// Counters, progress bars, sliders with fields and repeat-rate curves.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/input/Input.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "ui/screen/Acceleration.h"
#include "ui/screen/ImageProgress.h"
#include "ui/screen/MMVSlider.h"
#include "ui/screen/NormalFM.h"
#include "ui/screen/UIAddSub.h"
#include "uiinput/GreyObject.h"

namespace smallwidgets {
namespace {

using namespace engine;

// Tests small UI pieces one by one: two rules that turn passing time into fire counts, then a
// progress bar, a counter, a slider tied to a text field and a layer that drifts with the device's
// tilt. The rate tests call Execute on plain objects, while the widget tests share a canvas
// through WidgetsTest, wire a component's fields by hand and then drive it with setters, presses
// or input samples. Several tables run all rows on one object, so a row starts from what the one
// before it left.
TEST(RateCurves, NormalFMFiresOncePerSecondAndKeepsTheRest) {
    BF::NormalFM fm;
    // The input is a running clock, and Execute adds the step since the last call to fm.time. At
    // 1.3 one second is used up and 0.3 kept; at 5.0 the step of 3.7 makes 4.0, which still counts
    // as one fire and leaves nothing over.
    struct Row {
        float input;
        bool due;
        int32_t times;
        float kept;
    } rows[] = {
        {0.4f, false, 0, 0.4f}, {0.9f, false, 0, 0.9f}, {1.3f, true, 1, 1.3f - 1.0f}, {5.0f, true, 1, 0.0f}};
    for (const Row& r : rows) {
        // Starts at -1, so a 0 after a false return proves that Execute wrote it.
        int32_t times = -1;
        EXPECT_EQ(fm.Execute(r.input, times), r.due) << r.input;
        EXPECT_EQ(times, r.times) << r.input;
        EXPECT_NEAR(fm.time, r.kept, 1e-6f) << r.input;
    }
    fm.Reset();
    EXPECT_EQ(fm.time, 0.0f);
    EXPECT_EQ(fm.lastInputTime, 0.0f);
}

// Without a hook the usual rule applies: 1.25 gives one fire and keeps 0.25. An execute hook
// replaces the rule completely, so fm.time stays 0, while onExecute works on the summed time and
// decides what is kept. A hook that throws counts as not due with 0 times, and gives the single
// log line checked at the end.
TEST(RateCurves, FMDelegateHooksTakeOverTheRule) {
    testsupport::LogCapture logs;
    struct Row {
        const char* name;
        int hook;  // 0 none, 1 execute, 2 onExecute, 3 execute that throws
        bool due;
        int32_t times;
        float time;
    } rows[] = {
        {"neither", 0, true, 1, 0.25f},
        {"execute", 1, true, 7, 0.0f},
        {"onExecute", 2, true, 3, 0.5f},
        {"throws", 3, false, 0, 0.0f},
    };
    for (const Row& r : rows) {
        // A fresh object for each row, since leftover time would shift the next result.
        BF::FMDelegate fm;
        std::vector<float> seen;
        if (r.hook == 1)
            fm.execute = [&](float t, BF::FMDelegate::IntBox box) {
                seen.push_back(t);
                box->value = 7;
                return true;
            };
        if (r.hook == 2)
            fm.onExecute = [&](float t, BF::FMDelegate::FloatBox f, BF::FMDelegate::IntBox i) {
                // The float box holds the time summed so far, which on a first call is the whole
                // input of 1.25. What the hook writes back, 0.5, is what fm.time keeps.
                seen.push_back(f->value);
                f->value = 0.5f;
                i->value = 3;
                return t > 1.0f;
            };
        if (r.hook == 3)
            fm.execute = [](float, BF::FMDelegate::IntBox) -> bool { throw std::runtime_error("x"); };
        int32_t times = -1;
        EXPECT_EQ(fm.Execute(1.25f, times), r.due) << r.name;
        EXPECT_EQ(times, r.times) << r.name;
        EXPECT_EQ(fm.time, r.time) << r.name;
        if (r.hook == 1 || r.hook == 2) {
            EXPECT_EQ(seen, std::vector<float>{1.25f}) << r.name;
        }
    }
    EXPECT_EQ(logs.count(), 1u);
}

class WidgetsTest : public uitest::UiTest {
protected:
    WidgetsTest() { canvas = MakeCanvas(); }
    Canvas* canvas = nullptr;
    testsupport::LogCapture logs;
};

// The value is clamped to 0..1, listeners hear only real changes, and the thumb sits at the fill
// times the bar's width: 0.25 of 200 is 50. Setting 1.0 after 1.5 raises nothing, because 1.5 was
// already stored as 1.
TEST_F(WidgetsTest, ImageProgressClampsRaisesOnChangeAndMovesTheThumb) {
    RectTransform* bar = Child(canvas, "Bar", {200, 10});
    auto* img = bar->sceneObject()->AddComponent<Image>();
    img->type(Image::Type::Filled);
    img->fillMethod(Image::FillMethod::Horizontal);
    img->fillAmount(0);
    RectTransform* thumb = Child(bar, "Thumb", {4, 4});
    auto* p = bar->sceneObject()->AddComponent<BF::ImageProgress>();
    p->image = img;
    p->thumb = thumb;
    std::vector<float> raised;
    p->onValueChange.AddListener([&](float v) { raised.push_back(v); });
    struct Row {
        float set;
        float fill;
        std::vector<float> raised;
        float thumbX;
    } rows[] = {
        {1.5f, 1.0f, {1.0f}, 200.0f},
        {1.0f, 1.0f, {}, 200.0f},
        {0.25f, 0.25f, {0.25f}, 50.0f},
        {-3.0f, 0.0f, {0.0f}, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, {}, 0.0f},
    };
    for (const Row& r : rows) {
        raised.clear();
        p->value(r.set);
        EXPECT_EQ(p->value(), r.fill) << r.set;
        EXPECT_EQ(raised, r.raised) << r.set;
        EXPECT_EQ(Vector2(thumb->anchoredPosition), (Vector2{r.thumbX, 0})) << r.set;
    }
    // The NaN is dropped, so the row keeps the 0 left by the row before it and raises nothing.
    EXPECT_EQ(logs.count(), 1u) << "the NaN";
}

class AddSubTest : public WidgetsTest {
protected:
    AddSubTest() {
        RectTransform* root = Child(canvas, "Counter", {100, 20});
        // Kept inactive while the parts are built, so UIAddSub has its buttons, slider and text in
        // place before it first becomes active.
        root->sceneObject()->SetActive(false);
        auto btn = [&](const char* name) {
            RectTransform* r = Child(root, name, {20, 20});
            r->sceneObject()->AddComponent<Image>();
            // Added switched off, so its enabled flag later shows whether the counter has greyed
            // the button.
            r->sceneObject()->AddComponent<BF::GreyObject>()->enabled(false);
            return r->sceneObject()->AddComponent<Button>();
        };
        RectTransform* sr = Child(root, "Progress", {60, 10});
        sr->sceneObject()->AddComponent<Image>();
        RectTransform* label = Child(root, "Text", {40, 20});
        a = root->sceneObject()->AddComponent<BF::UIAddSub>();
        a->addBtn = btn("Add");
        a->subBtn = btn("Sub");
        a->progress = sr->sceneObject()->AddComponent<Slider>();
        a->text = label->sceneObject()->AddComponent<Text>();
        root->sceneObject()->SetActive(true);
    }
    bool Grey(Button* b) const { return b->sceneObject()->GetComponent<BF::GreyObject>()->enabled(); }
    BF::UIAddSub* a = nullptr;
};

// Runs on the component's default settings: it starts at 20, steps by 1 and stays within 10 to
// 100.
TEST_F(AddSubTest, ButtonsStepWithinTheBoundsAndGreyAtThem) {
    a->SetValue(a->value);
    EXPECT_EQ(a->text->GetText(), "20");
    // Ten presses lead from 20 to 10, and the eleventh must be stopped by the lower bound.
    for (int i = 0; i < 11; ++i) a->subBtn->Press();
    EXPECT_EQ(a->value, 10);
    EXPECT_TRUE(Grey(a->subBtn.get()));
    EXPECT_FALSE(Grey(a->addBtn.get()));
    struct Row {
        int32_t set, shown;
        bool subGrey, addGrey;
    } rows[] = {{11, 11, false, false},  {99, 99, false, false}, {100, 100, false, true},
                {250, 100, false, true}, {-5, 10, true, false},  {55, 55, false, false}};
    // A button is grey exactly when the value sits on its bound: 11 and 99 leave both usable, 250
    // is cut to 100 and greys add, -5 is raised to 10 and greys sub.
    for (const Row& r : rows) {
        a->currentValue(r.set);
        EXPECT_EQ(a->value, r.shown) << r.set;
        EXPECT_EQ(a->progress->value(), float(r.shown)) << r.set;
        EXPECT_EQ(Grey(a->subBtn.get()), r.subGrey) << r.set;
        EXPECT_EQ(Grey(a->addBtn.get()), r.addGrey) << r.set;
    }
    // The last row left 55, so one step gives 56.
    a->addBtn->Press();
    EXPECT_EQ(a->text->GetText(), "56");
    a->progress->value(72.8f);
    EXPECT_EQ(a->value, 73) << "a whole-number slider rounds; the counter follows";
    a->Show(3, 1, 5, "{0}/5");
    EXPECT_EQ(a->text->GetText(), "3/5");
    // The slider needs its new range before its new value; against the former range of 1 to 5, the
    // 250 would be cut to 5.
    a->Show(250, 200, 300, "{0}");
    EXPECT_EQ(a->progress->value(), 250.0f) << "a range above the old one";
    a->Show(3, 1, 5, "{1}");  // a format naming a missing argument
    // The bad format ends as one log line and does not throw out of Show.
    EXPECT_EQ(logs.count(), 1u);
}

// Slider and field mirror each other: moving the slider writes the field with two decimals, and
// text typed into the field is parsed and moves the slider. SetValue updates both without telling
// the listener.
TEST_F(WidgetsTest, MMVSliderAndItsFieldFollowEachOther) {
    RectTransform* root = Child(canvas, "MMV", {100, 20});
    auto* s = root->sceneObject()->AddComponent<BF::MMVSlider>();
    RectTransform* sr = Child(root, "Slider", {60, 10});
    sr->sceneObject()->AddComponent<Image>();
    s->slider = sr->sceneObject()->AddComponent<Slider>();
    s->min = Child(root, "Min")->sceneObject()->AddComponent<Text>();
    s->max = Child(root, "Max")->sceneObject()->AddComponent<Text>();
    s->desc = Child(root, "Desc")->sceneObject()->AddComponent<Text>();
    RectTransform* field = Child(root, "Field", {40, 20});
    field->sceneObject()->AddComponent<Image>();
    s->value = field->sceneObject()->AddComponent<InputField>();
    std::vector<float> changes;
    // Called after the fields are assigned, because it already writes the title into desc.
    s->OnInit("Speed", [&](float v) { changes.push_back(v); });
    s->SetMinMax(0, 10);
    EXPECT_EQ(s->desc->GetText(), "Speed");
    EXPECT_EQ(s->min->GetText(), "0.00");
    EXPECT_EQ(s->max->GetText(), "10.00");
    s->SetValue(2.5f);
    EXPECT_EQ(s->value->text(), "2.50");
    EXPECT_TRUE(changes.empty()) << "SetValue notifies nobody";
    s->slider->value(4.25f);
    EXPECT_EQ(s->value->text(), "4.25");
    // Exactly one entry: the text written back into the field must not come round as a second
    // change.
    EXPECT_EQ(changes, std::vector<float>{4.25f});
    s->value->text("7.5");
    EXPECT_EQ(s->GetValue(), 7.5f);
    // A word, NaN, a number beyond the float range and about a million digits must each leave the
    // last good value, 7.5, in place.
    for (const std::string& bad :
         {std::string("abc"), std::string("NaN"), std::string("1e99"), std::string(1 << 20, '7')}) {
        s->value->text(bad);
        EXPECT_EQ(s->GetValue(), 7.5f) << bad.substr(0, 8);
    }
}

}  // namespace
}  // namespace smallwidgets

namespace smallwidgets {
namespace {

class TiltTest : public WidgetsTest {
protected:
    TiltTest() { BF::TimerMgrObj::CreateInstance(); }
    // The acceleration is set on InputSource and not on a test object, so it would carry over into
    // the next test if it were not zeroed.
    ~TiltTest() override {
        InputSource::Acceleration({0, 0, 0});
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    void Tick(double dt) {
        Frame(dt);
        BF::TimerMgrObj::Instance()->Update();
    }
};

// The offset is the tilt times Shaft, so (0.5, -0.5) with 10 on both axes gives (5, -5); the z of
// 9 plays no part. Tilt is sampled on the first frame and then every 0.1 s, while the layer moves
// on the frames between as well.
TEST_F(TiltTest, ElementsDriftToTheTiltAndSnapBackFromSmallOffsets) {
    RectTransform* layer = Child(canvas, "Layer", {10, 10}, {3, 4});
    auto* a = Child(canvas, "Tilt")->sceneObject()->AddComponent<BF::Acceleration>();
    a->elements.push_back({layer, 1, {}, {}});
    a->Shaft = {10, 10};
    InputSource::Acceleration({0.5f, -0.5f, 9});
    Tick(0.05);  // first frame: start recorded, sampled at once
    EXPECT_EQ(a->elements[0].startPosition, (Vector3{3, 4, 0}));
    EXPECT_EQ(a->elements[0].offsetPosition, (Vector2{5, -5}));
    InputSource::Acceleration({0.02f, 0.02f, 9});  // offset (0.2, 0.2): squared 0.08
    Tick(0.05);                                    // moves towards (5, -5); no sample yet (0.05 s since)
    EXPECT_EQ(a->elements[0].offsetPosition, (Vector2{5, -5}));
    EXPECT_NE(Vector2(layer->anchoredPosition), (Vector2{3, 4}));
    Tick(0.05);  // 0.1 s: sampled
    EXPECT_EQ(a->elements[0].offsetPosition, (Vector2{0.2f, 0.2f}));
    // The offset is now too small to drift to, so the layer returns straight to its recorded start
    // and not to (3.2, 4.2).
    Tick(0.05);
    EXPECT_EQ(Vector2(layer->anchoredPosition), (Vector2{3, 4})) << "snapped back";
}

// With nothing to move, the component disables itself on its first update and costs no further
// frames.
TEST_F(TiltTest, NoElementsSwitchesItselfOff) {
    auto* a = Child(canvas, "Tilt")->sceneObject()->AddComponent<BF::Acceleration>();
    Tick(0.05);
    EXPECT_FALSE(a->enabled());
}

}  // namespace
}  // namespace smallwidgets
