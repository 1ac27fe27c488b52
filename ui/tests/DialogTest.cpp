// The dialog service on a small UI root with a manual clock: the panel's
// counts, blocker, raycaster and "dialog_show" veto, the pool, Escape, the
// dialog states, and the controls with their countdown.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "UIRootFixture.h"
#include "anim/UpdateFactory.h"
#include "anim/tests/AnimFixture.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/IGetTime.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "engine/ui/events/EventData.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/OnClickHidePanel.h"
#include "ui/panels/UISystem.h"

namespace {

using BF::DialogBase;
using BF::UIDialogPanel;
using State = BF::DialogBase::State;
using namespace BF::Dialog;

int64_t s_now = 0;  // the main timer's clock in these tests (ticks)
int64_t Now() { return s_now; }

// Runs the dialog panel on a small UI root of its own, with time moved by hand. A test calls
// Open() for a fresh panel, shows dialogs through it and then reads the panel's counts, the
// dialogs' states and the controls inside. Countdowns advance with Step(), which feeds engine,
// frame time, tasks and main timer in turn, while animations are advanced separately through the
// animator's UpdateNow(). The coroutine runner has to exist before a panel opens and to outlive
// the UI.
class Dialogs : public enginetest::EngineTest {
protected:
    Dialogs() { BF::MainCoroutine::CreateInstance(); }
    // The order matters: the UI goes first, while the coroutine runner that its countdowns may use
    // still exists, and only then is the runner released. The frame source is cleared so that the
    // last step's frame time does not carry over into another test.
    ~Dialogs() override {
        BF::TimeReal::SetFrameSource({});
        ui.reset();
        BF::MainCoroutine::ReleaseInstance();
    }

    UIDialogPanel* Open(std::set<std::string> controls = dialogtest::AllControls(), bool labelled = true,
                        dialogtest::Extra extra = nullptr) {
        // The old root is destroyed before the new one is built. Assigning directly would
        // construct the new root first, and two panels would then compete for the static
        // UIDialogPanel::instance. Panel and dialog pointers from an earlier Open() are dead after
        // this line.
        ui.reset();
        ui = std::make_unique<uitest::UIRoot>();
        dialogtest::AddDialogPanel(*ui, std::move(controls), labelled, std::move(extra));
        ui->Start();
        ui->RecordEvents();
        ui->ui->ShowPanel("UIDialogPanel", rt::Object(), false);
        s_now = 0;
        // The main timer reads its time from s_now, set to 0 just before, so its waits depend only
        // on the steps the test makes.
        BF::MainTimer::Instance()->GetTime(std::make_shared<BF::TimeGet>(&Now));
        return UIDialogPanel::instance.get();
    }
    // One frame of `seconds`: engine, frame time, tasks, main timer.
    void Step(float seconds) {
        Frame(seconds);
        // The frame length is captured by value because the source stays installed after Step()
        // returns.
        BF::TimeReal::SetFrameSource([seconds] { return BF::FrameTimes{seconds, seconds, 0.0f}; });
        BF::TimeReal::Update();
        BF::MainCoroutine::Instance()->Update();
        // The clock counts 10,000,000 ticks a second, so a step of 0.25 s adds 2,500,000. It is
        // moved before CheckTimer() so that a timer due within this frame fires in it.
        s_now += int64_t(double(seconds) * 1e7);
        BF::MainTimer::Instance()->CheckTimer();
    }
    static bool Vetoed(UIDialogPanel* p) { return !p->showPanelByZ.value(); }
    static bool RaycasterOn(UIDialogPanel* p) {
        return p->m_GraphicRaycaster.get() && p->m_GraphicRaycaster->enabled();
    }
    // Despite the name, the argument decides whether the dialog is modal. The CloseBtn entry shows
    // the close button, which is what later lets Escape close such a dialog.
    static rt::Ref<Data> Modal(bool modal) {
        auto d = rt::New<Data>(Data::Custom, modal);
        d->param[DialogBase::Title] = rt::Object(std::string("T"));
        d->param[DialogBase::CloseBtn] = rt::Object(ShowHideData::Create(true, nullptr));
        return d;
    }
    template <class T>
    static T* Ctrl(DialogBase* d, const char* name) {
        // Null comes back both for a name the dialog does not have and for a control of another
        // type.
        return dynamic_cast<T*>(d->Get(name));
    }
    // Tries a text control first and then takes the name to be a button. It must be one of the
    // two, because the second result is used unchecked.
    static engine::Text* Text(DialogBase* d, const char* name) {
        if (auto* t = Ctrl<DText>(d, name)) return t->text.get();
        return Ctrl<DButton>(d, name)->text.get();
    }
    // Reads the object's own flag and not that of its parents, so the answer is about the control
    // itself even when the dialog around it is hidden. An absent control counts as inactive.
    static bool Active(DialogBase* d, const char* name) {
        auto* c = dynamic_cast<engine::Component*>(d->Get(name));
        return c && c->sceneObject()->activeSelf();
    }

    testsupport::LogCapture log;
    std::unique_ptr<uitest::UIRoot> ui;
};

TEST_F(Dialogs, CountsBlockerRaycasterAndVetoFollowTheShownDialogs) {
    UIDialogPanel* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui->ui->dialogMgr(), p);
    EXPECT_TRUE(Vetoed(p));
    EXPECT_FALSE(RaycasterOn(p));
    EXPECT_FALSE(p->isModle());

    // Two modal dialogs: closing one keeps the blocker.
    DialogBase* a = p->Show(Modal(true));
    DialogBase* b = p->Show(Modal(true));
    ASSERT_TRUE(a && b && a != b);
    EXPECT_EQ(p->ShowTotal(), 2);
    EXPECT_TRUE(p->isModle());
    EXPECT_FALSE(Vetoed(p));
    EXPECT_TRUE(RaycasterOn(p));
    // Two different rules are at work. The blocker stays while at least one modal dialog is shown,
    // whereas the raycaster and the veto depend on whether any dialog is shown at all.
    a->Hide(true);
    EXPECT_EQ(p->ShowTotal(), 1);
    EXPECT_TRUE(p->isModle());
    EXPECT_FALSE(Vetoed(p));
    EXPECT_TRUE(RaycasterOn(p));
    b->Hide(true);
    EXPECT_EQ(p->ShowTotal(), 0);
    EXPECT_FALSE(p->isModle());
    EXPECT_TRUE(Vetoed(p));
    EXPECT_FALSE(RaycasterOn(p));

    // A modal one under a non-modal one: closing the modal drops the blocker.
    DialogBase* m = p->Show(Modal(true));
    DialogBase* n = p->Show(Modal(false));
    m->Hide(false);
    EXPECT_EQ(p->ShowTotal(), 1);
    EXPECT_FALSE(p->isModle());
    // The non-modal dialog must come through untouched: only the blocker belongs to the modal one
    // that closed.
    EXPECT_EQ(n->state, State::Show);

    // A shown dialog shown again as modal raises the blocker, and closing it
    // lowers it again.
    n->Show(Modal(true), true);
    EXPECT_TRUE(p->isModle());
    n->Show(Modal(false), true);
    EXPECT_FALSE(p->isModle());
    n->Show(Modal(true), true);
    n->Hide(false);
    EXPECT_FALSE(p->isModle());
    // The dialog was shown again three times while already open. One Hide() bringing the total to
    // 0 proves that those calls did not count it again.
    EXPECT_EQ(p->ShowTotal(), 0);
    // The pool hands out the dialog freed last, which is n, so m is still a hidden one for the
    // next check.
    n = p->Show(Modal(false));

    // Hide on a hidden dialog changes and logs nothing.
    log.Clear();
    // Were a second Hide() to count, the total would drop to 0 although n is still on screen.
    m->Hide(true);
    EXPECT_EQ(p->ShowTotal(), 1);
    EXPECT_EQ(log.count(), 0u);
    p->FreeAll();
    EXPECT_EQ(p->ShowTotal(), 0);
    EXPECT_TRUE(Vetoed(p));
}

TEST_F(Dialogs, PoolReusesTheMostRecentlyFreedWithItsStateCleared) {
    UIDialogPanel* p = Open();
    DialogBase* a = p->Show(Modal(true));
    DialogBase* b = p->Show(Modal(false));
    a->isClickSpaceClose(true);
    a->SetToggle("remember", true);
    // The order of the two calls sets what the pool returns: b goes in first and a last, so the
    // next show takes a and the one after it b.
    b->Hide(false);
    a->Hide(false);  // freed last
    EXPECT_FALSE(a->isModal);
    EXPECT_FALSE(a->isClickSpaceClose());
    // The click catcher stays on the pooled object and is only disabled, so a reused dialog does
    // not inherit closing on a click.
    auto* catcher = a->sceneObject()->GetComponent<BF::OnClickHideDialog>();
    ASSERT_NE(catcher, nullptr);
    EXPECT_FALSE(catcher->enabled());
    EXPECT_FALSE(Active(a, DialogBase::Toggle));

    // With no entries at all, every control of the reused dialog has to be inactive, including the
    // title, close button and toggle that its last use had switched on.
    auto plain = rt::New<Data>();
    DialogBase* again = p->Show(plain);
    EXPECT_EQ(again, a);
    EXPECT_FALSE(again->isModal);
    for (const auto& name : dialogtest::AllControls()) EXPECT_FALSE(Active(again, name.c_str())) << name;
    EXPECT_EQ(p->Show(plain), b);
    EXPECT_NE(p->Show(plain), b);  // a new clone
}

TEST_F(Dialogs, EscapeActsOnTheNewestAndIsConsumedWhileAnyShows) {
    UIDialogPanel* p = Open();
    EXPECT_FALSE(p->OnEscapeKey());
    DialogBase* a = p->Show(Modal(true));
    auto noClose = rt::New<Data>(Data::Custom, true);
    DialogBase* b = p->Show(noClose);
    // Escape acts on the newest dialog only. As b cannot be closed, the key is still swallowed,
    // and a underneath stays open although it has a close button.
    EXPECT_TRUE(p->OnEscapeKey());  // b has its close button hidden: kept
    EXPECT_EQ(b->state, State::Show);
    // Closing by a click on the background is enough for Escape too, even with the close button
    // hidden.
    b->isClickSpaceClose(true);
    EXPECT_TRUE(p->OnEscapeKey());
    EXPECT_EQ(b->state, State::Hide);
    EXPECT_TRUE(p->OnEscapeKey());
    EXPECT_EQ(a->state, State::Hide);
    EXPECT_FALSE(p->OnEscapeKey());

    // A template without a close button logs at Escape and keeps the dialog.
    UIDialogPanel* q = Open({"Title", "OkBtn"});
    DialogBase* c = q->Show(Modal(true));  // its CloseBtn entry finds no control
    // Showing the dialog has already logged the same message for its CloseBtn entry. Clearing the
    // log makes the check below see only what Escape itself adds.
    log.Clear();
    EXPECT_TRUE(q->OnEscapeKey());
    EXPECT_EQ(c->state, State::Show);
    EXPECT_TRUE(log.Contains("Set Dialog flag:CloseBtn not find!"));
}

TEST_F(Dialogs, ReadyMadeDialogsFillTheirControlsAndClicksDecide) {
    UIDialogPanel* p = Open();
    DialogBase* c = p->ShowCustom(false);
    for (const auto& name : dialogtest::AllControls())
        EXPECT_EQ(Active(c, name.c_str()), name == "Title" || name == "CloseBtn") << name;
    EXPECT_EQ(Text(c, DialogBase::Title)->GetText(), "提示");
    c->Hide(false);

    int ok = 0;
    // The last argument leaves the close button hidden, so the single button is the visible way
    // out. Its plain function gives no answer, and the dialog closes after the call.
    DialogBase* s = p->ShowSingleBtn("T", "C", "Go", [&] { ++ok; }, false);
    EXPECT_TRUE(s->isModal);
    EXPECT_FALSE(Active(s, DialogBase::CloseBtn));
    EXPECT_EQ(Text(s, DialogBase::OkBtn)->GetText(), "Go");
    EXPECT_EQ(Text(s, DialogBase::Content)->GetText(), "C");
    Ctrl<DButton>(s, DialogBase::OkBtn)->button->Press();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(s->state, State::Hide);

    // A click function answering false keeps the dialog; none only closes.
    DialogBase* d = p->ShowCustom(true);
    int calls = 0;
    // Wrapping the lambda in ClickFunc selects the form whose answer decides about closing. The
    // first press raises calls to 1, and 1 > 1 is false, so the dialog stays.
    d->SetOkBtn(ClickFunc([&](DialogBase*) { return ++calls > 1; }), "OK", 0, false);
    d->SetCancelBtn(nullptr, "No", 0, false);
    Ctrl<DButton>(d, DialogBase::OkBtn)->button->Press();
    EXPECT_EQ(d->state, State::Show);
    Ctrl<DButton>(d, DialogBase::CancelBtn)->button->Press();
    EXPECT_EQ(d->state, State::Hide);

    // The input dialog hands the typed text to ok; reset gives the default.
    std::string typed = "-";
    auto ipd = rt::New<InputFieldData>();
    ipd->currentText = "cur";
    ipd->defaultText = "def";
    DialogBase* in = p->ShowInputDialog("T", "C", ipd, [&](std::string t) { typed = t; }, nullptr);
    auto* field = Ctrl<DInputField>(in, DialogBase::InputField);
    auto* fake = dynamic_cast<dialogtest::FakeField*>(field->input.get());
    EXPECT_EQ(fake->value, "cur");
    // The starting text is set without telling the field's listeners, as if the user had typed
    // nothing yet.
    EXPECT_EQ(fake->notified, 0);
    EXPECT_EQ(field->placeholder->GetText(), "Type here");  // empty placeholder keeps the template's
    fake->Type("abc");
    // Reset restores the default text "def" and not the "cur" the dialog opened with.
    field->btn_reset->Press();
    EXPECT_EQ(fake->value, "def");
    fake->Type("xyz");
    Ctrl<DButton>(in, DialogBase::OkBtn)->button->Press();
    // The text has to be read before the dialog releases its controls: the callback receives
    // "xyz", although the field is already empty by the next line.
    EXPECT_EQ(typed, "xyz");
    EXPECT_EQ(fake->value, "");  // released
}

TEST_F(Dialogs, ControlsReportAndBadValuesLeaveTheOthersFilled) {
    UIDialogPanel* p = Open();
    auto dd = rt::New<Data>(Data::Custom, false);
    // Each bad entry is logged and skipped by itself. The number for the title and the string for
    // the toggle must not stop the content from being filled.
    dd->param[DialogBase::Title] = rt::Object(int32_t(7));  // wrong type
    dd->param[DialogBase::Content] = rt::Object(std::string("fine"));
    dd->param[DialogBase::Toggle] = rt::Object(std::string("no record"));
    dd->param[DialogBase::CloseBtn] = rt::Object(ShowHideData::Create(false, nullptr));
    DialogBase* d = p->Show(dd);
    EXPECT_TRUE(log.Contains("data:System.Int32 T:System.String"));
    EXPECT_TRUE(log.Contains("data:System.String T:BF.Dialog.DToggleData"));
    EXPECT_EQ(Text(d, DialogBase::Content)->GetText(), "fine");
    // A control is activated before its value is looked at, which is why a value of the wrong type
    // leaves it visible.
    EXPECT_TRUE(Active(d, DialogBase::Title));     // stays active with its old content
    EXPECT_FALSE(Active(d, DialogBase::CloseBtn));  // showHide false hides it again

    log.Clear();
    d->Set("Missing", rt::Object(std::string("x")));
    EXPECT_TRUE(log.Contains("Set Dialog flag:Missing not find!"));
    EXPECT_EQ(d->Get("Missing"), nullptr);

    d->SetToggle("remember", false);
    auto* toggle = d->GetToggle();
    ASSERT_NE(toggle, nullptr);
    // The tick is made on the toggle itself, past the dialog. The output must therefore be read
    // from the live control and not from the value passed to SetToggle().
    dynamic_cast<dialogtest::FakeToggle*>(toggle->_Toggle.get())->on = true;  // the user ticks it
    EXPECT_TRUE(toggle->output().As<bool>());
    EXPECT_EQ(toggle->_text->GetText(), "remember");
}

// A dialog with a 1 s animator set stepped by hand.
TEST_F(Dialogs, AnimatedStatesAndShowDuringHidingReversesAndRefills) {
    animtest::RegisterTestTypes();
    // Animations now move only through UpdateNow(), so the test decides the exact moment. The flag
    // is static and is set back at the end for other tests.
    zel::Animator::UpdateFactory::isAutoUpdate = false;
    UIDialogPanel* p = Open(dialogtest::AllControls(), true, [](engine::SceneObject& go, BF::GeneralDialog& g) {
        // With playCloseAnim set, hiding runs through the Hiding state before the dialog is really
        // gone.
        g.playCloseAnim = true;
        ASSERT_NE(animtest::AddTimedSet(go, 1.0f), nullptr);
    });
    DialogBase* d = p->Show(Modal(true));
    EXPECT_EQ(d->state, State::ShowAniming);
    zel::Animator::UpdateFactory::UpdateNow(1.1f);
    EXPECT_EQ(d->state, State::Show);
    d->Hide(true);
    EXPECT_EQ(d->state, State::Hiding);
    // A dialog that is closing still counts as shown. The total falls only when its animation has
    // ended.
    EXPECT_EQ(p->ShowTotal(), 1);
    zel::Animator::UpdateFactory::UpdateNow(0.5f);
    auto refill = rt::New<Data>(Data::Custom, true);
    refill->param[DialogBase::Content] = rt::Object(std::string("again"));
    d->Show(refill, true);
    EXPECT_EQ(d->state, State::ShowAniming);
    EXPECT_EQ(Text(d, DialogBase::Content)->GetText(), "again");
    // The refill carries no CloseBtn entry, so the button from the first show has to be gone:
    // showing again clears the controls before filling them.
    EXPECT_FALSE(Active(d, DialogBase::CloseBtn));
    // Closing for 0.5 s of the 1 s animation leaves it half way, so 0.5 s of opening remain and
    // 0.6 s finish it. Started again from zero, it would still be at 0.6 and not in Show.
    zel::Animator::UpdateFactory::UpdateNow(0.6f);  // from where it was: half way
    EXPECT_EQ(d->state, State::Show);
    d->Hide(true);
    zel::Animator::UpdateFactory::UpdateNow(1.1f);
    EXPECT_EQ(d->state, State::Hide);
    EXPECT_EQ(p->ShowTotal(), 0);
    EXPECT_FALSE(p->isModle());
    zel::Animator::UpdateFactory::isAutoUpdate = true;
}

// OK with a 3 s delay, 0.25 s frames: the count, its Grey state, the end.
TEST_F(Dialogs, CountdownLabelsStatesAndEnd) {
    UIDialogPanel* p = Open();
    int fired = 0;
    DialogBase* d = p->ShowCustom(true);
    d->SetOkBtn([&] { ++fired; }, "OK", 3, false);
    auto* ok = d->GetOkBtn();
    // Both lists begin with a sample taken before the first step, so 13 steps make 14 entries.
    std::vector<std::string> labels{ok->btnText()};
    std::vector<int> states{ok->btnState()};
    for (int i = 0; i < 13; ++i) {
        Step(0.25f);
        labels.push_back(ok->btnText());
        states.push_back(ok->btnState());
    }
    // remaining: 3, 2.75 ... 0.25, 0 then the plain label
    const std::vector<std::string> expected = {"OK(3)", "OK(3)", "OK(3)", "OK(2)", "OK(2)", "OK(2)", "OK(2)",
                                               "OK(1)", "OK(1)", "OK(1)", "OK(1)", "OK(0)", "OK",   "OK"};
    // The label rounds the remaining time to the nearest second, with halves going up: 2.5 shows
    // 3, 2.25 shows 2, 0.5 shows 1 and 0.25 shows 0. Rounding halves to even would fail here, as
    // 2.5 would show 2.
    EXPECT_EQ(labels, expected);
    // Covers the twelve samples taken while time remains, from 3 s down to 0.25 s. State 1 is Grey
    // and 0 is Normal.
    for (size_t i = 0; i + 2 < states.size(); ++i) EXPECT_EQ(states[i], 1) << i;
    EXPECT_EQ(states.back(), 0);
    // Without auto-invoke the end of the count only frees the button: nothing is called and the
    // dialog stays open.
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(d->state, State::Show);

    // Auto-invoke: Normal while counting, closes at zero.
    d->SetOkBtn([&] { ++fired; }, "Go", 1, true);
    EXPECT_EQ(ok->btnState(), 0);
    // Five steps make 1.25 s, enough to pass the 1 s count, and the function must have run exactly
    // once.
    for (int i = 0; i < 5; ++i) Step(0.25f);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(d->state, State::Hide);
}

TEST_F(Dialogs, CountdownWithoutLabelWaitsOnTheMainTimerAndReleaseStopsIt) {
    // The second argument builds the buttons without labels. There is no text to update, so the
    // wait runs on the main timer, and Step() has to move s_now for it to end.
    UIDialogPanel* p = Open(dialogtest::AllControls(), false);
    int fired = 0;
    DialogBase* d = p->ShowCustom(true);
    d->SetOkBtn([&] { ++fired; }, "Go", 1, true);
    // Three steps reach 0.75 s, before the 1 s limit. The next three reach 1.5 s, after it.
    for (int i = 0; i < 3; ++i) Step(0.25f);
    EXPECT_EQ(fired, 0);
    for (int i = 0; i < 3; ++i) Step(0.25f);
    EXPECT_EQ(fired, 1);

    // Release during a count stops it; the next show counts afresh.
    UIDialogPanel* q = Open();
    DialogBase* e = q->ShowCustom(true);
    e->SetOkBtn([&] { ++fired; }, "OK", 2, false);
    Step(0.25f);
    e->Hide(false);
    // Twelve steps make 3 s, beyond the 2 s count that was cut off at 0.25 s.
    for (int i = 0; i < 12; ++i) Step(0.25f);
    EXPECT_EQ(fired, 1);
    DialogBase* f = q->ShowCustom(true);
    // The check that follows needs the very same dialog, because only there could a leftover of
    // the old count show up in the label or state.
    ASSERT_EQ(f, e);
    f->SetOkBtn([&] { ++fired; }, "OK", 2, false);
    EXPECT_EQ(f->GetOkBtn()->btnText(), "OK(2)");
    EXPECT_EQ(f->GetOkBtn()->btnState(), 1);
}

TEST_F(Dialogs, ClickCatcherActsOnlyOnItsOwnObject) {
    UIDialogPanel* p = Open();
    DialogBase* d = p->Show(Modal(true));
    d->isClickSpaceClose(true);
    auto* catcher = d->sceneObject()->GetComponent<BF::OnClickHideDialog>();
    ASSERT_NE(catcher, nullptr);
    engine::PointerEventData e;
    engine::SceneObject* title = dynamic_cast<engine::Component*>(d->Get(DialogBase::Title))->sceneObject();
    // The press began on the dialog but the pointer is over its title. The catcher goes by what
    // the pointer hits, so a click on a child control does not close the dialog.
    e.pointerCurrentRaycast.gameObject = title;
    e.pointerPress(d->sceneObject());
    catcher->OnPointerClick(e);
    EXPECT_EQ(d->state, State::Show);
    // Now the pointer hits the dialog's own object, which is the background around its controls,
    // and the same event closes it.
    e.pointerCurrentRaycast.gameObject = d->sceneObject();
    catcher->OnPointerClick(e);
    EXPECT_EQ(d->state, State::Hide);
}

}  // namespace

namespace {

// The demo's own dialog panel template: it opens over frames, closes backwards
// and its push buttons switch between their Normal and Grey states.
TEST_F(Dialogs, DemoTemplateAnimatesAndSwitchesButtonStates) {
    std::ifstream in(std::string(DURU_SOURCE_DIR) + "/demo/content/bundles/ui/UIDialogPanel.prefab");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    zel::Animator::UpdateFactory::isAutoUpdate = false;
    ui = std::make_unique<uitest::UIRoot>();
    engine::Template* t = engine::Template::Load(text.str(), "UIDialogPanel.prefab");
    ASSERT_NE(t, nullptr);
    // Open() is not used here, since it would install the fixture's own panel template. The loaded
    // one is registered before Start() and ShowPanel(), which finds it by name.
    ui->templates["UIDialogPanel"] = std::make_unique<uitest::TemplateAsset>("UIDialogPanel", t);
    ui->Start();
    ui->ui->ShowPanel("UIDialogPanel", rt::Object(), false);
    UIDialogPanel* p = UIDialogPanel::instance.get();
    ASSERT_NE(p, nullptr);

    // The 1 is the OK button's limit in seconds, and the 0 leaves the cancel button without one.
    DialogBase* d = p->ShowDoubleBtnLimited("T", "C", [] {}, 1, [] {}, 0);
    ASSERT_NE(d, nullptr);
    engine::Transform* tr = d->sceneObject()->transform();
    EXPECT_EQ(d->state, State::ShowAniming);
    EXPECT_FLOAT_EQ(tr->localScale().x, 0.8f);
    zel::Animator::UpdateFactory::UpdateNow(0.1f);
    EXPECT_EQ(d->state, State::ShowAniming);
    // The opening scales from 0.8 to 1, and after 0.1 s it is half way at 0.9. The next 0.15 s
    // carry it past the end, where it stops at 1.
    EXPECT_FLOAT_EQ(tr->localScale().x, 0.9f);
    zel::Animator::UpdateFactory::UpdateNow(0.15f);
    EXPECT_EQ(d->state, State::Show);
    EXPECT_FLOAT_EQ(tr->localScale().x, 1.0f);

    DButton* ok = d->GetOkBtn();
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(ok->sr.get(), nullptr);
    auto* label = ok->text.get();
    EXPECT_EQ(ok->btnState(), 1);  // counting down: Grey
    EXPECT_FLOAT_EQ(label->color().a, 0.5f);
    // Six steps make 1.5 s, past the 1 s limit, so the button has gone from Grey at half opacity
    // back to Normal at full opacity.
    for (int i = 0; i < 6; ++i) Step(0.25f);
    EXPECT_EQ(ok->btnState(), 0);
    EXPECT_FLOAT_EQ(label->color().a, 1.0f);

    d->Hide(true);
    EXPECT_EQ(d->state, State::Hiding);
    zel::Animator::UpdateFactory::UpdateNow(0.1f);
    // Closing plays the same movement backwards: from 1, a step of 0.1 s leads to 0.9 again.
    EXPECT_FLOAT_EQ(tr->localScale().x, 0.9f);
    zel::Animator::UpdateFactory::UpdateNow(0.15f);
    EXPECT_EQ(d->state, State::Hide);
    EXPECT_EQ(p->ShowTotal(), 0);
    zel::Animator::UpdateFactory::isAutoUpdate = true;
}

}  // namespace

namespace {

// Hot code reaches the dialog calls by name; they answer the dialog itself.
TEST_F(Dialogs, ShowSingleBtnAndSettersAreCallableByName) {
    UIDialogPanel* p = Open();
    const rt::Type* panelType = rt::Registry::Instance().FindType("BF.UIDialogPanel");
    const rt::Type* dialogType = rt::Registry::Instance().FindType("BF.DialogBase");
    ASSERT_NE(panelType, nullptr);
    ASSERT_NE(dialogType, nullptr);
    const rt::MethodInfo* show = panelType->GetMethod("ShowSingleBtn");
    const rt::MethodInfo* close = dialogType->GetMethod("SetCloseBtn");
    ASSERT_NE(show, nullptr);
    ASSERT_NE(close, nullptr);
    // The first argument is the boxed panel the method is called on, and the empty delegate means
    // no callback. The result must be unboxed as a Handle of DialogBase.
    rt::Object shown = show->Call(engine::Box(p), std::string("T"), std::string("C"), rt::Ref<rt::Delegate>());
    auto d = rt::Boxing<engine::Handle<DialogBase>>::Unbox(shown);
    ASSERT_NE(d.get(), nullptr);
    EXPECT_EQ(d->state, State::Show);
    // The boxed result of one call serves directly as the instance of the next. The setter returns
    // the same dialog, so such calls can be chained.
    rt::Object again = close->Call(shown, false);
    EXPECT_EQ(rt::Boxing<engine::Handle<DialogBase>>::Unbox(again).get(), d.get());
    EXPECT_FALSE(Active(d.get(), DialogBase::CloseBtn));
}

}  // namespace
