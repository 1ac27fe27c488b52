#pragma once
// The named controls of a dialog and the records that carry their values.
// Each control is a component on a child object of the dialog template; the
// dialog finds it by its object's name, hands it one value per show (Set)
// and hides it otherwise (Release). Main thread only.
//
//   dialog->Set("OkBtn", rt::Box(BF::Dialog::BtnData::Create("OK", 3, false, nullptr)));
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "app/host/CustomizeData.h"
#include "engine/content/EngineTypes.h"
#include "core/log/Log.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "runtime/Type.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace BF {

class DialogBase;
class StateRoot;

namespace Dialog {

// Runs on a click; true lets the dialog close afterwards, false keeps it.
using ClickFunc = std::function<bool(DialogBase*)>;

class BtnData final : public rt::Instance {
public:
    std::string text;
    bool autoInvoke = false;
    ClickFunc click;
    float delayTime = 0;

    static rt::Ref<BtnData> Create(std::string btnName, float delayTime, bool autoInvoke, ClickFunc click);
};

class ShowHideData final : public rt::Instance {
public:
    bool showHide = false;
    ClickFunc click;

    static rt::Ref<ShowHideData> Create(bool showHide, ClickFunc click);
};

class DToggleData final : public rt::Instance {
public:
    std::string text;
    bool isOn = false;
};

class InputFieldData final : public rt::Instance {
public:
    std::string placeholderText;
    std::string currentText;
    std::string defaultText;
};

// What a dialog knows of a control.
class IDialogCtrl {
public:
    virtual ~IDialogCtrl() = default;
    // The control's key in the dialog: its object's name.
    virtual std::string oid() const = 0;
    virtual DialogBase* parent() const = 0;
    virtual void Init(DialogBase* parent) = 0;
    // Hides and resets the control.
    virtual void Release() = 0;
    // Shows the control with a value.
    virtual void Set(const rt::Object& data) = 0;
    virtual rt::Object output() = 0;
};

// The check box a DToggle drives (served by the engine's toggle or a stand-in).
class IDialogToggle {
public:
    virtual ~IDialogToggle() = default;
    virtual bool isOn() const = 0;
    virtual void isOn(bool value) = 0;
};

// The text field a DInputField drives: its text, set with or without the
// field's change notification.
class IDialogInputField {
public:
    virtual ~IDialogInputField() = default;
    virtual std::string text() const = 0;
    virtual void SetTextWithoutNotify(const std::string& value) = 0;
};

namespace detail {
std::string TypeNameOf(const rt::Object& o);
// The value as T; a value of another type throws the runtime's cast error.
template <class T>
T Convert(const rt::Object& data) {
    if constexpr (std::is_same_v<T, rt::Object>) {
        return data;
    } else {
        if (data.IsNull()) return T{};
        return rt::Boxing<T>::Unbox(data);
    }
}
template <class T>
std::string NameOf() {
    if constexpr (std::is_same_v<T, rt::Object>) {
        return "System.Object";
    } else {
        const rt::Type* t = rt::Boxing<T>::GetType();
        return t ? t->FullName() : rt::detail::Demangle(typeid(T).name());
    }
}
}  // namespace detail

// The component base of the controls; T is the type of value it takes.
template <class T>
class MonoDialogCtrl : public engine::Behaviour, public IDialogCtrl {
public:
    std::string oid() const override { return sceneObject() ? sceneObject()->name() : std::string(); }
    DialogBase* parent() const override;
    void Init(DialogBase* p) override;
    void Release() override {
        if (engine::SceneObject* go = sceneObject()) go->SetActive(false);
        OnRelease();
    }
    void Set(const rt::Object& data) override {
        if (engine::SceneObject* go = sceneObject()) go->SetActive(true);
        try {
            SetData(detail::Convert<T>(data));
        } catch (...) {
            Log::Error("data:{0} T:{1}", detail::TypeNameOf(data), detail::NameOf<T>());
            Log::Exception(std::current_exception());
        }
    }
    rt::Object output() override { return {}; }
    bool isActive() const { return sceneObject() && sceneObject()->activeSelf(); }

protected:
    virtual void OnInit() {}
    virtual void OnRelease() {}
    virtual void SetData(T data) = 0;

private:
    engine::Handle<DialogBase> parent_;
};

class DText final : public MonoDialogCtrl<std::string> {
public:
    engine::Handle<engine::Text> text;
    // Empties the text (the dialog's release of the control keeps it).
    void ReleaseText();

protected:
    void SetData(std::string value) override;
};

class DShowHide final : public MonoDialogCtrl<rt::Ref<ShowHideData>> {
public:
    engine::Handle<engine::Button> button;
    ClickFunc func;
    void OnClick();

protected:
    void OnInit() override;
    void OnRelease() override { func = nullptr; }
    void SetData(rt::Ref<ShowHideData> data) override;
};

class DButton final : public MonoDialogCtrl<rt::Ref<BtnData>> {
public:
    enum class BtnState : int32_t { Normal = 0, Grey = 1 };

    engine::Handle<engine::Text> text;
    engine::Handle<engine::Button> button;
    engine::Handle<StateRoot> sr;
    ClickFunc func;

    int32_t btnState() const;
    void btnState(int32_t value);
    std::string btnText() const;
    void btnText(const std::string& value);
    // A press: closes the dialog unless the click function says false.
    void OnClick();

protected:
    void OnInit() override;
    void OnRelease() override;
    void SetData(rt::Ref<BtnData> bd) override;

private:
    engine::SceneObject* TaskObject() const;
    rt::Routine Countdown(std::string label, float delayTime, bool autoInvoke);
};

class DToggle final : public MonoDialogCtrl<rt::Ref<DToggleData>> {
public:
    engine::Handle<engine::Component> _Toggle;  // an IDialogToggle
    engine::Handle<engine::Text> _text;
    rt::Object output() override;

protected:
    void OnRelease() override;
    void SetData(rt::Ref<DToggleData> data) override;

private:
    IDialogToggle* toggle() const;
};

class DInputField final : public MonoDialogCtrl<rt::Ref<InputFieldData>> {
public:
    engine::Handle<engine::Component> input;  // an IDialogInputField
    engine::Handle<engine::Text> placeholder;
    engine::Handle<engine::Button> btn_reset;
    std::string placeholderText;  // the template's, remembered on init
    rt::Ref<InputFieldData> ipd;

    rt::Object output() override;
    // Puts back the record's default text, without the change notification.
    void ResetData();

protected:
    void OnInit() override;
    void OnRelease() override;
    void SetData(rt::Ref<InputFieldData> data) override;

private:
    IDialogInputField* field() const;
};

// A control whose logic the hot code supplies; inert without a hot object.
class HotDialogCtrl final : public MonoDialogCtrl<rt::Object>, public engine::IStoredFieldCallbacks {
public:
    rt::Ref<zel::CustomizeData> customizeData;

    rt::Ref<zel::RefType> refType() const;
    rt::Object output() override;
    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void OnInit() override;
    void OnRelease() override;
    void SetData(rt::Object data) override;
    void OnDestroy() override;
};

}  // namespace Dialog
}  // namespace BF
