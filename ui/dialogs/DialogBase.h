#pragma once
// DialogBase: one dialog of the dialog panel, a component on the root of a
// clone of the dialog template. It collects its named controls once (Init),
// fills them from a Data record on every show (a control without a value is
// hidden), plays its open animation forwards and, on hiding, backwards, and
// returns itself to the panel's pool when hidden. The setters return the
// dialog so that calls chain:
//
//   panel->ShowCustom(true)->SetContent("...")->SetOkBtn([] {}, "OK", 0, false);
//
// OnClickEventBase turns a click on an invisible full-rect graphic into an
// action; OnClickHideDialog hides the dialog of its object. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/content/EngineTypes.h"
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "runtime/Object.h"
#include "ui/dialogs/DialogCtrls.h"
#include "uiinput/EmptyGraphic.h"

namespace engine {
class RectTransform;
class SceneObject;
}  // namespace engine

namespace zel::Animator {
class AnimatorSet;
}

namespace BF {

namespace Dialog {

// What one dialog shows: a kind label, whether it is modal, and a value per
// control name (a control without one is hidden).
class Data final : public rt::Instance {
public:
    static constexpr const char* SingleBtn = "SingleBtn";
    static constexpr const char* DoubleBtn = "DoubleBtn";
    static constexpr const char* InputDoubleBtn = "InputDoubleBtn";
    static constexpr const char* Custom = "Custom";

    std::string type;
    bool isModle = false;
    std::map<std::string, rt::Object> param;

    Data() = default;
    // Also adds "title" -> "提示" (it reaches only a control named "title").
    Data(std::string type, bool isModle);
};

}  // namespace Dialog

class DialogBase : public engine::Behaviour {
public:
    enum class State : int32_t { Null = 0, Show = 1, ShowAniming = 2, Hiding = 3, Hide = 4 };
    using Ctrl = Dialog::IDialogCtrl;
    using ClickFunc = Dialog::ClickFunc;

    static constexpr const char* Title = "Title";
    static constexpr const char* Content = "Content";
    static constexpr const char* CloseBtn = "CloseBtn";
    static constexpr const char* OkBtn = "OkBtn";
    static constexpr const char* CancelBtn = "CancelBtn";
    static constexpr const char* Toggle = "Toggle";
    static constexpr const char* InputField = "InputField";

    // ---- stored (set in the template)
    bool playCloseAnim = false;
    bool isClickSpaceClosePanel = false;
    engine::Handle<zel::Animator::AnimatorSet> openOrCloseAnimator;

    // ---- run-time state
    bool isModal = false;
    State state = State::Null;
    engine::Handle<engine::RectTransform> rectRoot;
    engine::Handle<engine::SceneObject> root;

    // Once per clone: collects the controls (inactive ones included).
    void Init();
    virtual void Show(rt::Ref<Dialog::Data> data, bool isPlayAnim);
    virtual void Hide(bool isPlayAnim);
    virtual void HideImp(bool isPlayAnim);
    // Clears isModal, then OnRelease.
    virtual void Release();

    bool isClickSpaceClose() const { return isClickSpaceClosePanel; }
    void isClickSpaceClose(bool value);

    // ---- controls by name
    DialogBase* Set(const std::string& flag, const rt::Object& value);
    // Without a message when missing.
    Ctrl* Get(const std::string& flag) const;
    // With the messages of Set.
    Ctrl* GetCtrl(const std::string& flag) const;
    template <class T>
    T* Get(const std::string& flag) const {
        return dynamic_cast<T*>(GetCtrl(flag));
    }
    Dialog::DButton* GetOkBtn() const { return dynamic_cast<Dialog::DButton*>(Get(OkBtn)); }
    Dialog::DToggle* GetToggle() const { return dynamic_cast<Dialog::DToggle*>(Get(Toggle)); }
    // The controls in the order Init found them.
    const std::map<std::string, engine::Handle<engine::Component>>& ctrls() const { return ctrls_; }

    // ---- fluent setters; an action without arguments (or taking the
    // dialog) runs and lets the dialog close; a ClickFunc decides; none only closes.
    DialogBase* SetTitle(const std::string& title);
    DialogBase* SetContent(const std::string& content);
    DialogBase* SetCloseBtn(bool showHide, std::function<void()> action);
    DialogBase* SetCloseBtn(bool showHide, std::function<void(DialogBase*)> action);
    DialogBase* SetCloseBtn(bool showHide, ClickFunc click);
    DialogBase* SetCloseBtn(bool showHide, std::nullptr_t = nullptr) { return SetCloseBtn(showHide, ClickFunc()); }
    DialogBase* SetOkBtn(std::function<void()> ok, const std::string& str, float delay, bool autoInvoke);
    DialogBase* SetOkBtn(std::function<void(DialogBase*)> ok, const std::string& str, float delay, bool autoInvoke);
    DialogBase* SetOkBtn(ClickFunc ok, const std::string& str, float delay, bool autoInvoke);
    DialogBase* SetOkBtn(std::nullptr_t, const std::string& str, float delay, bool autoInvoke) {
        return SetOkBtn(ClickFunc(), str, delay, autoInvoke);
    }
    DialogBase* SetCancelBtn(std::function<void()> cancel, const std::string& str, float delay, bool autoInvoke);
    DialogBase* SetCancelBtn(std::function<void(DialogBase*)> cancel, const std::string& str, float delay,
                             bool autoInvoke);
    DialogBase* SetCancelBtn(ClickFunc cancel, const std::string& str, float delay, bool autoInvoke);
    DialogBase* SetCancelBtn(std::nullptr_t, const std::string& str, float delay, bool autoInvoke) {
        return SetCancelBtn(ClickFunc(), str, delay, autoInvoke);
    }
    DialogBase* SetToggle(const std::string& text, bool isOn);

    static ClickFunc Wrap(std::function<void()> action);
    static ClickFunc Wrap(std::function<void(DialogBase*)> action);

    static const char* StateName(State s);

protected:
    virtual void OnInit() {}
    virtual void OnShow(Dialog::Data&) {}
    virtual void OnHide() {}
    virtual void OnRelease() {}
    void OnDisable() override;

private:
    void ApplyData(Dialog::Data& data);
    void OnAnimatorFinish();
    void HideNow();

    bool inited_ = false;
    std::map<std::string, engine::Handle<engine::Component>> ctrls_;
    engine::Event<>::Listener finishListener_;
};

// The template's class; the only dialogs that the Escape key closes.
class GeneralDialog : public DialogBase {};

// An invisible full-rect graphic that reports a click when press and release
// hit its own object. On creation it removes the 2D box colliders of its
// object (removeColliders, filled by the click-collider owner) and calls OnInit.
class OnClickEventBase : public EmptyGraphic, public engine::IPointerClickHandler {
public:
    static inline std::function<void(engine::SceneObject&)> removeColliders;

    void OnPointerClick(engine::PointerEventData& eventData) override;

protected:
    void Awake() override;
    virtual void OnInit() {}
    virtual void OnClick() = 0;
};

class OnClickHideDialog final : public OnClickEventBase {
public:
    engine::Handle<DialogBase> dialog;

protected:
    void OnInit() override;
    void OnClick() override;
};

}  // namespace BF
