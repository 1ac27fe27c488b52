/*
 * Moves a dialog's values into the widgets of its controls and reads the user's answers back. Init
 * stores the owning dialog and lets a control hook its listeners. Set and Release, defined in the
 * header, switch the control's object on or off and then reach SetData or OnRelease here. Presses
 * of both button kinds end in one helper that runs the stored function and may hide the dialog.
 * Widgets are looked up through handles and tested at use, so a control without one of them skips
 * that step.
 */
#include "ui/dialogs/DialogCtrls.h"

#include "app/host/RefType.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/tasks/WaitForSeconds.h"
#include "core/timers/TimeReal.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/Toggle.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"
#include "runtime/Format.h"
#include "ui/dialogs/DialogBase.h"
#include "ui/states/StateRoot.h"
#include "uiinput/InputFieldEx.h"

namespace BF::Dialog {

namespace detail {
// Serves the error log in Set, so it must cope with a null value and with one that has no type;
// both give "null".
std::string TypeNameOf(const rt::Object& o) {
    const rt::Type* t = o.IsNull() ? nullptr : o.GetType();
    return t ? t->FullName() : std::string("null");
}
}  // namespace detail

// A delayTime of zero or less means no countdown, and DButton::SetData then ignores autoInvoke.
rt::Ref<BtnData> BtnData::Create(std::string btnName, float delayTime, bool autoInvoke, ClickFunc click) {
    auto bd = rt::New<BtnData>();
    bd->text = std::move(btnName);
    bd->delayTime = delayTime;
    bd->autoInvoke = autoInvoke;
    bd->click = std::move(click);
    return bd;
}

rt::Ref<ShowHideData> ShowHideData::Create(bool showHide, ClickFunc click) {
    auto d = rt::New<ShowHideData>();
    d->showHide = showHide;
    d->click = std::move(click);
    return d;
}

// ---- the generic base

template <class T>
DialogBase* MonoDialogCtrl<T>::parent() const {
    return parent_.get();
}

template <class T>
void MonoDialogCtrl<T>::Init(DialogBase* p) {
    // The parent is stored before OnInit so that an override can already call parent().
    parent_ = p;
    OnInit();
}

// Init and parent() are defined in this source file, so each value type a control uses must be
// instantiated here. A control with a new T fails to link until its line is added.
template class MonoDialogCtrl<std::string>;
template class MonoDialogCtrl<rt::Ref<ShowHideData>>;
template class MonoDialogCtrl<rt::Ref<BtnData>>;
template class MonoDialogCtrl<rt::Ref<DToggleData>>;
template class MonoDialogCtrl<rt::Ref<InputFieldData>>;
template class MonoDialogCtrl<rt::Object>;

namespace {

// A press of a show-hide or push button: the click function may keep the dialog.
void Press(const ClickFunc& func, DialogBase* dialog) {
    // An empty function counts as consent: the press goes straight to hiding the dialog.
    if (func) {
        ClickFunc f = func;  // the call may clear the control's own copy
        if (!f(dialog)) return;
    }
    if (dialog) dialog->Hide(true);
}

// The listener holds a handle instead of the raw pointer, so a click that arrives after the
// control is destroyed does nothing. Each call adds another listener, so Init should run once per
// control.
template <class C>
void Listen(C* self, engine::Button* button) {
    if (!button) return;
    engine::Handle<C> h(self);
    button->onClick.AddListener([h] {
        if (C* c = h.get()) c->OnClick();
    });
}

}  // namespace

// ---- DText

void DText::SetData(std::string value) {
    if (engine::Text* t = text.get()) t->SetText(std::move(value));
}

void DText::ReleaseText() {
    if (engine::Text* t = text.get()) t->SetText("");
}

// ---- DShowHide

void DShowHide::OnInit() { Listen(this, button.get()); }

void DShowHide::SetData(rt::Ref<ShowHideData> data) {
    // The throw is caught and logged by Set, which has already activated the object.
    if (!data) throw rt::NullReferenceException();
    // Set switches the object on before this runs, so showHide false turns it off again.
    sceneObject()->SetActive(data->showHide);
    func = data->click;
}

void DShowHide::OnClick() { Press(func, parent()); }

// ---- DButton

void DButton::OnInit() { Listen(this, button.get()); }

// Without a state root this reads 0, the same as BtnState::Normal.
int32_t DButton::btnState() const {
    StateRoot* r = sr.get();
    return r ? r->CurrentState() : 0;
}

void DButton::btnState(int32_t value) {
    if (StateRoot* r = sr.get()) r->CurrentState(value);
}

std::string DButton::btnText() const {
    engine::Text* t = text.get();
    return t ? t->GetText() : std::string();
}

void DButton::btnText(const std::string& value) {
    if (engine::Text* t = text.get()) t->SetText(value);
}

// SetData starts the countdown on this object and OnRelease ends it there, so both must go through
// this method to meet on the same one.
engine::SceneObject* DButton::TaskObject() const {
    engine::Button* b = button.get();
    return b ? b->sceneObject() : sceneObject();
}

void DButton::OnClick() { Press(func, parent()); }

void DButton::OnRelease() {
    // Dropping the function and ending the countdown together keeps a released button from
    // pressing itself later.
    func = nullptr;
    CoroutineClassExtension::EndAllCoroutine(TaskObject());
}

void DButton::SetData(rt::Ref<BtnData> bd) {
    if (!bd) throw rt::NullReferenceException();
    func = bd->click;
    // No wait: the plain label is shown, the button is Normal at once and no routine starts.
    if (bd->delayTime <= 0) {
        btnText(bd->text);
        btnState(int32_t(BtnState::Normal));
        return;
    }
    // A button that will press itself stays Normal while it counts; any other is Grey until the
    // time is up.
    btnState(int32_t(bd->autoInvoke ? BtnState::Normal : BtnState::Grey));
    CoroutineClassExtension::EndAllAndBeginCoroutine(TaskObject(), Countdown(bd->text, bd->delayTime, bd->autoInvoke));
}

// The arguments are taken by value because the routine outlives the SetData call that starts it.
rt::Routine DButton::Countdown(std::string label, float delayTime, bool autoInvoke) {
    // The control may be destroyed between two resumes, so code after a yield goes through this
    // handle and not through this.
    engine::Handle<DButton> self(this);
    if (!text.get()) {
        // With no text to count down in, one wait covers the whole delay.
        co_yield WaitForSeconds::Create(delayTime);
    } else {
        float remaining = delayTime;
        // The captured references point into the routine's own frame and so stay valid across
        // yields. With label "OK" and 3 remaining it writes "OK(3)".
        auto show = [&] {
            if (DButton* b = self.get()) b->btnText(rt::Format("{0}({1})", label, rt::ToString(remaining, "0")));
        };
        show();
        // With a delay of 3 and 0.5 passing per resume, remaining goes 2.5, 2, 1.5, 1, 0.5, 0 and
        // the loop ends after six passes.
        while (remaining > 0) {
            co_yield nullptr;
            remaining -= TimeReal::deltaTime();
            show();
        }
        if (DButton* b = self.get()) b->btnText(label);
    }
    DButton* b = self.get();
    if (!b) co_return;
    b->btnState(int32_t(BtnState::Normal));
    // The press comes last because it may hide the dialog, after which nothing here should touch
    // the control.
    if (autoInvoke) b->OnClick();
}

// ---- the engine's toggle and input field behind the narrow interfaces

namespace {

class EngineToggle final : public IDialogToggle {
public:
    engine::Toggle* t = nullptr;
    bool isOn() const override { return t->isOn(); }
    void isOn(bool value) override { t->isOn(value); }
};

class EngineField final : public IDialogInputField {
public:
    engine::InputField* f = nullptr;
    std::string text() const override { return f->text(); }
    void SetTextWithoutNotify(const std::string& value) override { f->SetTextWithoutNotify(value); }
};

// The framework's field: its silent set still cuts to its text limit.
class FieldEx final : public IDialogInputField {
public:
    BF::InputFieldEx* f = nullptr;
    std::string text() const override { return f->text(); }
    void SetTextWithoutNotify(const std::string& value) override { f->SetTextValue(value, false); }
};

}  // namespace

// ---- DToggle

IDialogToggle* DToggle::toggle() const {
    // A component that implements the interface itself wins; otherwise an engine toggle is
    // wrapped. A missing or unsuitable component gives null.
    engine::Component* c = _Toggle.get();
    if (auto* own = dynamic_cast<IDialogToggle*>(c)) return own;
    // All DToggle objects share this adapter, so the returned pointer holds only until the next
    // call and must not be stored.
    static EngineToggle adapter;  // main thread only; filled for each use
    adapter.t = dynamic_cast<engine::Toggle*>(c);
    return adapter.t ? &adapter : nullptr;
}

void DToggle::SetData(rt::Ref<DToggleData> data) {
    if (!data) throw rt::NullReferenceException();
    if (engine::Text* t = _text.get()) t->SetText(data->text);
    if (IDialogToggle* t = toggle()) t->isOn(data->isOn);
}

void DToggle::OnRelease() {
    if (engine::Text* t = _text.get()) t->SetText("");
    if (IDialogToggle* t = toggle()) t->isOn(false);
}

rt::Object DToggle::output() {
    IDialogToggle* t = toggle();
    // An empty object means there is no toggle, which differs from a boxed false.
    return t ? rt::Object(t->isOn()) : rt::Object();
}

// ---- DInputField

IDialogInputField* DInputField::field() const {
    engine::Component* c = input.get();
    if (auto* own = dynamic_cast<IDialogInputField*>(c)) return own;
    static FieldEx ex;  // main thread only; filled for each use
    // Tested ahead of the plain engine field so that an InputFieldEx is written through its own
    // setter.
    ex.f = dynamic_cast<BF::InputFieldEx*>(c);
    if (ex.f) return &ex;
    static EngineField adapter;  // main thread only; filled for each use
    adapter.f = dynamic_cast<engine::InputField*>(c);
    return adapter.f ? &adapter : nullptr;
}

void DInputField::OnInit() {
    // Must be read before the first SetData overwrites it; SetData falls back on it and OnRelease
    // restores it.
    if (engine::Text* p = placeholder.get()) placeholderText = p->GetText();
    if (engine::Button* b = btn_reset.get()) {
        engine::Handle<DInputField> h(this);
        b->onClick.AddListener([h] {
            if (DInputField* c = h.get()) c->ResetData();
        });
    }
}

void DInputField::SetData(rt::Ref<InputFieldData> data) {
    if (!data) throw rt::NullReferenceException();
    // Kept for ResetData: with currentText "Bob" and defaultText "Ann" the field opens with "Bob"
    // and the reset button puts in "Ann".
    ipd = data;
    if (IDialogInputField* f = field()) f->SetTextWithoutNotify(data->currentText);
    if (engine::Text* p = placeholder.get())
        p->SetText(data->placeholderText.empty() ? placeholderText : data->placeholderText);
}

void DInputField::OnRelease() {
    if (IDialogInputField* f = field()) f->SetTextWithoutNotify("");
    if (engine::Text* p = placeholder.get()) p->SetText(placeholderText);
}

void DInputField::ResetData() {
    IDialogInputField* f = field();
    // Before the first SetData there is no record, and a reset leaves the field alone.
    if (f && ipd) f->SetTextWithoutNotify(ipd->defaultText);
}

rt::Object DInputField::output() {
    IDialogInputField* f = field();
    return f ? rt::Object(f->text()) : rt::Object();
}

// ---- HotDialogCtrl

rt::Ref<zel::RefType> HotDialogCtrl::refType() const {
    // The local reference keeps the record alive through the call even if the member is cleared
    // meanwhile.
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (!data) return nullptr;
    return data->GetRefType(const_cast<HotDialogCtrl*>(this));
}

void HotDialogCtrl::OnAfterRestore() {
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (!data) return;
    // A hot object that cannot be made is logged with the control's name, and the exception does
    // not reach the caller of the restore.
    try {
        data->OnAfterDeserialize(this);
    } catch (...) {
        Log::Error("HotDialogCtrl:{0} hot object {1} not made!", name(), data->TypeName());
        Log::Exception(std::current_exception());
    }
}

void HotDialogCtrl::OnInit() {
    // "Init", "Release", "Set" and "output" are looked up by name, so the hot class must use
    // exactly these.
    if (rt::Ref<zel::RefType> h = refType()) h->InvokeMethod("Init");
}

void HotDialogCtrl::OnRelease() {
    if (rt::Ref<zel::RefType> h = refType()) h->InvokeMethod("Release");
}

void HotDialogCtrl::SetData(rt::Object data) {
    // The value goes through unconverted because T is rt::Object here.
    if (rt::Ref<zel::RefType> h = refType()) h->InvokeMethod("Set", data);
}

rt::Object HotDialogCtrl::output() {
    rt::Ref<zel::RefType> h = refType();
    return h ? h->GetProperty("output") : rt::Object();
}

void HotDialogCtrl::OnDestroy() {
    rt::Ref<zel::CustomizeData> data = customizeData;
    if (data) data->OnDestroy();
    // From here on refType() returns null, so later calls on the control do nothing.
    customizeData = nullptr;
}

}  // namespace BF::Dialog
