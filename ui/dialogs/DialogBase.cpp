/*
 * Runs a dialog's life as a state machine that the animator, the controls and the dialog panel all
 * hang on. Init must come first: it hooks the animation's finish, maps the controls by name and
 * moves the state from Null to Hide. Show then fills the controls and opens, and HideImp either
 * closes at once or plays the animation back. Both kinds of animation end in OnAnimatorFinish,
 * where the state alone tells an opening from a closing. Each close that completes goes through
 * HideNow, which empties the controls and hands the dialog to the panel's Free.
 */
#include "ui/dialogs/DialogBase.h"

#include <vector>

#include "anim/AnimatorSet.h"
#include "core/lang/Lang.h"
#include "core/log/Log.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/events/EventData.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UISystem.h"

namespace BF {

using Dialog::IDialogCtrl;

Dialog::Data::Data(std::string type_, bool isModle_) : type(std::move(type_)), isModle(isModle_) {
    param["title"] = rt::Object(std::string("提示"));
}

const char* DialogBase::StateName(State s) {
    switch (s) {
        case State::Null: return "Null";
        case State::Show: return "Show";
        case State::ShowAniming: return "ShowAniming";
        case State::Hiding: return "Hiding";
        case State::Hide: return "Hide";
    }
    return "?";
}

namespace {
// A cross-cast from the component to its control interface. A null pointer casts to null, so
// callers need one check for both an empty handle and a component that is no control.
IDialogCtrl* AsCtrl(const engine::Handle<engine::Component>& h) { return dynamic_cast<IDialogCtrl*>(h.get()); }
}  // namespace

// ---- Init

void DialogBase::Init() {
    engine::SceneObject* go = sceneObject();
    root = go;
    rectRoot = dynamic_cast<engine::RectTransform*>(go->transform());
    // The animator set in the template wins; otherwise the one on the dialog's own object is used.
    // With neither, Show and HideImp switch at once without animation.
    if (zel::Animator::AnimatorSet* set = openOrCloseAnimator.get() ? openOrCloseAnimator.get()
                                                                    : go->GetComponent<zel::Animator::AnimatorSet>()) {
        openOrCloseAnimator = set;
        set->StopPlay();
        // The listener holds a handle, not the bare pointer, and asks it again on each finish, so
        // that an animation outliving the dialog calls nothing.
        engine::Handle<DialogBase> self(this);
        // A second Init would otherwise leave two listeners, and the second call for one finish
        // would meet a state already moved on.
        if (finishListener_) set->OnFinishAction().RemoveListener(finishListener_);
        finishListener_ = set->OnFinishAction().AddListener([self] {
            if (DialogBase* d = self.get()) d->OnAnimatorFinish();
        });
    }
    state = State::Hide;
    std::vector<engine::Component*> found;
    go->GetComponentsInChildren<engine::Component>(found, true);
    ctrls_.clear();
    // Set before the controls' own Init, so a control that looks up another from there passes
    // GetCtrl's check; it finds only those entered before it.
    inited_ = true;
    for (engine::Component* c : found) {
        IDialogCtrl* ctrl = dynamic_cast<IDialogCtrl*>(c);
        if (!ctrl) continue;
        ctrl->Init(this);
        // Keyed by oid: of two controls with the same name, the one found later replaces the
        // earlier, which then gets neither values nor Release.
        ctrls_[ctrl->oid()] = engine::Handle<engine::Component>(c);
    }
    OnInit();
}

// ---- controls

IDialogCtrl* DialogBase::Get(const std::string& flag) const {
    auto it = ctrls_.find(flag);
    return it == ctrls_.end() ? nullptr : AsCtrl(it->second);
}

IDialogCtrl* DialogBase::GetCtrl(const std::string& flag) const {
    if (!inited_) {
        Log::Error("ctrls is null!");
        return nullptr;
    }
    IDialogCtrl* c = Get(flag);
    if (!c) Log::Error("Set Dialog flag:{0} not find!", flag);
    return c;
}

// A missing control is logged by GetCtrl and skipped; the dialog is still returned, so the rest of
// a chain runs.
DialogBase* DialogBase::Set(const std::string& flag, const rt::Object& value) {
    if (IDialogCtrl* c = GetCtrl(flag)) c->Set(value);
    return this;
}

DialogBase::ClickFunc DialogBase::Wrap(std::function<void()> action) {
    // An empty action stays an empty ClickFunc. Wrapped, it would look like a real one and throw
    // std::bad_function_call when clicked.
    if (!action) return nullptr;
    return [action = std::move(action)](DialogBase*) {
        action();
        return true;
    };
}

DialogBase::ClickFunc DialogBase::Wrap(std::function<void(DialogBase*)> action) {
    if (!action) return nullptr;
    return [action = std::move(action)](DialogBase* d) {
        action(d);
        return true;
    };
}

DialogBase* DialogBase::SetTitle(const std::string& title) { return Set(Title, rt::Object(title)); }
DialogBase* DialogBase::SetContent(const std::string& content) { return Set(Content, rt::Object(content)); }

DialogBase* DialogBase::SetCloseBtn(bool showHide, ClickFunc click) {
    return Set(CloseBtn, rt::Object(Dialog::ShowHideData::Create(showHide, std::move(click))));
}
DialogBase* DialogBase::SetCloseBtn(bool showHide, std::function<void()> action) {
    return SetCloseBtn(showHide, Wrap(std::move(action)));
}
DialogBase* DialogBase::SetCloseBtn(bool showHide, std::function<void(DialogBase*)> action) {
    return SetCloseBtn(showHide, Wrap(std::move(action)));
}

DialogBase* DialogBase::SetOkBtn(ClickFunc ok, const std::string& str, float delay, bool autoInvoke) {
    return Set(OkBtn, rt::Object(Dialog::BtnData::Create(str, delay, autoInvoke, std::move(ok))));
}
DialogBase* DialogBase::SetOkBtn(std::function<void()> ok, const std::string& str, float delay, bool autoInvoke) {
    return SetOkBtn(Wrap(std::move(ok)), str, delay, autoInvoke);
}
DialogBase* DialogBase::SetOkBtn(std::function<void(DialogBase*)> ok, const std::string& str, float delay,
                                 bool autoInvoke) {
    return SetOkBtn(Wrap(std::move(ok)), str, delay, autoInvoke);
}

DialogBase* DialogBase::SetCancelBtn(ClickFunc cancel, const std::string& str, float delay, bool autoInvoke) {
    return Set(CancelBtn, rt::Object(Dialog::BtnData::Create(str, delay, autoInvoke, std::move(cancel))));
}
DialogBase* DialogBase::SetCancelBtn(std::function<void()> cancel, const std::string& str, float delay,
                                     bool autoInvoke) {
    return SetCancelBtn(Wrap(std::move(cancel)), str, delay, autoInvoke);
}
DialogBase* DialogBase::SetCancelBtn(std::function<void(DialogBase*)> cancel, const std::string& str, float delay,
                                     bool autoInvoke) {
    return SetCancelBtn(Wrap(std::move(cancel)), str, delay, autoInvoke);
}

DialogBase* DialogBase::SetToggle(const std::string& text, bool isOn) {
    auto d = rt::New<Dialog::DToggleData>();
    d->text = text;
    d->isOn = isOn;
    return Set(Toggle, rt::Object(d));
}

// ---- show and hide

void DialogBase::ApplyData(Dialog::Data& data) {
    // A snapshot: a control's handling may not change the set, but may destroy one.
    std::vector<std::pair<std::string, engine::Handle<engine::Component>>> list(ctrls_.begin(), ctrls_.end());
    // For example, with values for Title and OkBtn only, those two get Set and Content and
    // CancelBtn get Release, so nothing from the previous show remains.
    for (auto& [name, h] : list) {
        IDialogCtrl* c = AsCtrl(h);
        if (!c) continue;
        auto it = data.param.find(name);
        if (it != data.param.end())
            c->Set(it->second);
        else
            c->Release();
    }
    OnShow(data);
}

// Null data counts as an empty, non-modal record: every control is released. What follows depends
// on the state: an open or opening dialog is only refilled, a closing one is turned back to
// opening, and a hidden one is activated and brought to the front of its siblings.
void DialogBase::Show(rt::Ref<Dialog::Data> data, bool isPlayAnim) {
    if (!data) data = rt::New<Dialog::Data>();
    const bool wasModal = isModal;
    isModal = data->isModle;
    // A dialog already counted by the panel (shown, opening or closing) that
    // changes its modality tells the panel, whose counts follow it.
    if (wasModal != isModal && (state == State::Show || state == State::ShowAniming || state == State::Hiding)) {
        UISystem* ui = UISystem::instance();
        if (UIDialogPanel* mgr = ui ? ui->dialogMgr() : UIDialogPanel::instance.get()) mgr->ModalChanged(isModal);
    }
    zel::Animator::AnimatorSet* set = openOrCloseAnimator.get();
    switch (state) {
        case State::Show:
        case State::ShowAniming:
            ApplyData(*data);
            break;
        case State::Hiding:
            ApplyData(*data);
            state = State::ShowAniming;
            if (set) set->NowToEnd();
            break;
        case State::Hide:
            // Activated before the animation starts and the controls are filled, so both work on
            // an active object.
            root->SetActive(true);
            root->transform()->SetAsLastSibling();
            if (isPlayAnim && set) {
                set->BeginPlay();
                state = State::ShowAniming;
            } else {
                state = State::Show;
            }
            ApplyData(*data);
            break;
        case State::Null:
            Log::Error("Show state:{0} error!", StateName(state));
            break;
    }
}

void DialogBase::OnAnimatorFinish() {
    switch (state) {
        case State::ShowAniming: state = State::Show; break;
        case State::Hiding: HideNow(); break;
        default: Log::Error("OnAnimatorFinish state:{0}", StateName(state)); break;
    }
}

void DialogBase::HideImp(bool isPlayAnim) {
    zel::Animator::AnimatorSet* set = openOrCloseAnimator.get();
    switch (state) {
        case State::Null:
        case State::Hide:
            return;
        case State::Show:
        case State::ShowAniming:
        case State::Hiding:
            // The animation plays only if the caller asks for it, the template allows it and an
            // animator exists. A call without animation during Hiding therefore cuts the running
            // close short.
            if (!isPlayAnim || !playCloseAnim || !set) {
                HideNow();
                return;
            }
            if (state == State::Show)
                set->ReversePlay(false);
            else
                set->NowToStart();
            // OnAnimatorFinish calls HideNow only if it finds this state; left at Show, the finish
            // would be logged as an error and the dialog would stay active.
            state = State::Hiding;
            return;
    }
    Log::Error("HideImp isPlayAnim:{0} state:{1}", isPlayAnim, int32_t(state));
}

void DialogBase::Hide(bool isPlayAnim) { HideImp(isPlayAnim); }

// Also covers deactivation from outside, such as by a parent: the dialog is still released and
// freed, without animation.
void DialogBase::OnDisable() { HideImp(false); }

void DialogBase::HideNow() {
    std::vector<engine::Handle<engine::Component>> list;
    for (auto& [name, h] : ctrls_) list.push_back(h);
    for (auto& h : list)
        if (IDialogCtrl* c = AsCtrl(h)) c->Release();
    OnHide();
    // Must precede SetActive(false): that can bring OnDisable back into HideImp, which returns at
    // once on Hide. With the old state it would run HideNow a second time.
    state = State::Hide;
    if (engine::SceneObject* r = root.get()) r->SetActive(false);
    // Resets the click-to-close option, so the next user of the pooled dialog has to ask for it
    // again.
    isClickSpaceClose(false);
    UISystem* ui = UISystem::instance();
    UIDialogPanel* mgr = ui ? ui->dialogMgr() : UIDialogPanel::instance.get();
    if (mgr) mgr->Free(this);
}

void DialogBase::Release() {
    isModal = false;
    OnRelease();
}

void DialogBase::isClickSpaceClose(bool value) {
    // Compares with the stored flag only, so an equal value neither adds nor touches the catcher
    // component.
    if (value == isClickSpaceClosePanel) return;
    isClickSpaceClosePanel = value;
    engine::SceneObject* r = root.get() ? root.get() : sceneObject();
    if (!r) return;
    OnClickHideDialog* c = r->GetComponent<OnClickHideDialog>();
    if (!c) c = r->AddComponent<OnClickHideDialog>();
    if (c) c->enabled(value);
}

// ---- click catchers

void OnClickEventBase::Awake() {
    EmptyGraphic::Awake();
    if (removeColliders) {
        // Calls a copy, so the function stays alive even if the static is reassigned while it
        // runs.
        auto remove = removeColliders;
        remove(*sceneObject());
    }
    OnInit();
}

void OnClickEventBase::OnPointerClick(engine::PointerEventData& eventData) {
    engine::SceneObject* hit = eventData.pointerCurrentRaycast.gameObject.get();
    // A release over nothing, or over an object other than the pressed one, is dropped. Clicks
    // landing on a child's graphic thus do not count as clicks on the space around it.
    if (!hit || hit != eventData.pointerPress()) return;
    OnClick();
}

// Runs once, from Awake, and expects the dialog on the same object; without one, clicks do
// nothing.
void OnClickHideDialog::OnInit() { dialog = sceneObject()->GetComponent<DialogBase>(); }

void OnClickHideDialog::OnClick() {
    if (DialogBase* d = dialog.get()) d->Hide(true);
}

}  // namespace BF
