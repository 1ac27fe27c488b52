#pragma once
// The framework's side of the platform SDK: an engine component whose
// requests go to the SDK and whose answers come back as engine messages to
// its object, by name (OnCreateEnd, onInit, onLogin, onLogout, onPay,
// onExit, onSwitch, OnCustonEvent). Each request kind has one pending
// completion; a second request before the answer replaces it, and an answer
// hands it over exactly once. An empty answer text means success.
//
// Answers and requests that carry secrets (the login answer, the pay order
// and its answer, the switch answer, the role information) are logged by
// name and length only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "app/host/SingletonScriptor.h"
#include "app/startup/sdk/ISDK.h"
#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class SDKBase;

// What the SDK needs of the start scene and the server-info record, filled
// by the start-up code. Empty slots do nothing (and read as false).
struct SDKHooks {
    // On construction: bind the start scene's hooks (onABServerInfoBegin,
    // onABServerInfoDownDone, onABServerInfoError, onOpenURL) to the SDK.
    static inline std::function<void(SDKBase&)> bindStartHooks;
    // After the server info arrived with progress reports on: bind
    // onVersioError, onVersionDone, onModuleDone, onEnterGameDone.
    static inline std::function<void(SDKBase&)> bindProgressHooks;
    // The server-info record's reportUpdatepPocess.
    static inline std::function<bool()> reportUpdateProgress;
    // A custom value of the server-info record read as a bool, with its default.
    static inline std::function<bool(std::string_view key, bool def)> customBool;
};

// "N bytes" in place of a secret text in log lines.
std::string SecretText(std::string_view text);

class SDKBase : public engine::Behaviour, public ISDK {
public:
    SDKBase();

    bool isOpenLog = false;
    OnBool onCreateEnd, onInitEnd, onLogoutEnd, onExitEnd;
    OnText onLoginEnd;
    OnJson onPayEnd;
    OnJson onSwitchEnd;  // kept: called on every switch
    using EventHandler = std::variant<EventAction, EventPredicate>;
    // Made on first registration.
    std::unique_ptr<std::map<std::string, EventHandler>> customEvents;
    // When set, receives every SDK event in place of customEvents.
    static inline std::function<void(SDKBase&, const std::string&)> sOnCustonEvent;

    // ---- ISDK
    void Create(OnBool onEnd) override;
    void Init(OnBool onEnd) override;
    void Login(OnText onEnd) override;
    void Logout(bool isPop, OnBool onEnd) override;
    void Pay(const std::string& msg, OnJson onEnd) override;
    void Exit(OnBool onEnd) override;
    void setRoleInfo(const std::string& msg) override;
    bool isHasExitDialog() override { return false; }
    std::string channelId() override { return {}; }
    std::string appId() override { return {}; }
    void SetOnSwitch(OnJson on) override { onSwitchEnd = std::move(on); }
    using ISDK::RegSDKEvent;
    void RegSDKEvent(const std::string& eventName, EventAction action) override;
    void RegSDKEvent(const std::string& eventName, EventPredicate predicate) override;
    void Callback(const std::string& funcName) override;
    void Callback(const std::string& funcName, const std::string& param) override;
    void Callback(const std::string& funcName, const std::string& param1, const std::string& param2) override;
    std::string CallbackReturn(const std::string& funcName) override;
    std::string CallbackReturn(const std::string& funcName, const std::string& param) override;
    std::string CallbackReturn(const std::string& funcName, const std::string& param1,
                               const std::string& param2) override;

    // ---- answer messages
    void OnCreateEnd(std::string msg);
    void onInit(std::string msg);
    void onLogin(std::string msg);
    void onLogout(std::string msg);
    void onPay(std::string msg);
    void onExit(std::string msg);
    void onSwitch(std::string msg);
    virtual void OnCustonEvent(std::string json);

    // ---- start-up milestones (the start scene's hooks)
    virtual void OnOpenURL(const std::string& url);
    virtual void OnABServerInfoBegin() {}
    virtual void OnABServerInfoError(const std::string& error) {}
    virtual void ABServerInfoDownDone() {}
    virtual void OnVersionDone() {}
    virtual void OnVersioError(const std::string& error) {}
    virtual void OnModuleDone() {}
    virtual void OnEnterGameDone() {}
    virtual bool hasMinGame() { return false; }
    // Not virtual: binds the progress hooks when the server info asks for reports.
    void OnABServerInfoDownDone();

    // "SDK:" + the object's name + " " + text, as a warning.
    void Log(std::string_view msg) const;

    // The single component of type T, on its own object named after T that
    // survives scene loads; several are all destroyed and one new is made.
    template <class T>
    static T* Create();

    // Takes the action out of its field and calls it with the value; what it
    // throws is logged ("call " + the value's type and text; a secret value
    // by its length only).
    template <class T>
    static void CallFunc(std::function<void(T)>& action, const std::remove_cvref_t<T>& value, bool secret = false);
    static void CallFunc(std::function<void()>& action);

    const engine::MessageTable* messageTable() const override;

protected:
    // ---- adapter operations
    virtual void OnCreateSDK() {}
    virtual void InitSDK() {}
    virtual void SDKLogin() {}
    virtual void SDKLogout(bool isPop) {}
    virtual void SDKPay(const std::string& msg) {}
    virtual void SDKExit() {}
    virtual void onSetRoleInfo(const std::string& msg) {}
    virtual void onCallback(const std::string& funcName) {}
    virtual void onCallback(const std::string& funcName, const std::string& param) {}
    virtual void onCallback(const std::string& funcName, const std::string& param1, const std::string& param2) {}
    virtual std::string onCallbackReturn(const std::string& funcName) { return {}; }
    virtual std::string onCallbackReturn(const std::string& funcName, const std::string& param) { return {}; }
    virtual std::string onCallbackReturn(const std::string& funcName, const std::string& param1,
                                         const std::string& param2) {
        return {};
    }

    std::string ClassName() const { return detail::ShortTypeName(typeid(*this)); }

private:
    SdkJson ParseAnswer(const char* what, const std::string& msg) const;
    void AddEvent(const std::string& eventName, EventHandler handler);
};

namespace detail {
std::string ValueText(bool v);
std::string ValueText(const std::string& v);
std::string ValueText(const SdkJson& v);
template <class T>
const char* ValueTypeName() {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, bool>) return "Boolean";
    else if constexpr (std::is_same_v<std::remove_cvref_t<T>, std::string>) return "String";
    else return "JObject";
}
}  // namespace detail

template <class T>
void SDKBase::CallFunc(std::function<void(T)>& action, const std::remove_cvref_t<T>& value, bool secret) {
    auto taken = std::move(action);
    action = nullptr;
    if (!taken) return;
    try {
        taken(value);
    } catch (const std::exception& e) {
        std::string text = detail::ValueText(value);
        ::Log::Error("call {0} {1}", detail::ValueTypeName<T>(), secret ? SecretText(text) : text);
        ::Log::Exception(e);
    } catch (...) {
        std::string text = detail::ValueText(value);
        ::Log::Error("call {0} {1}", detail::ValueTypeName<T>(), secret ? SecretText(text) : text);
        ::Log::Exception(std::current_exception());
    }
}

template <class T>
T* SDKBase::Create() {
    std::vector<T*> found = engine::FindObjectsOfType<T>(true);
    const std::string name = detail::ShortTypeName(typeid(T));
    if (found.size() == 1) {
        T* c = found[0];
        c->sceneObject()->name(name);
        engine::Object::DontDestroyOnLoad(c->sceneObject());
        return c;
    }
    for (T* c : found) {
        // Several components may share an object: destroy each object once.
        if (engine::IsAlive(c) && engine::IsAlive(c->sceneObject())) engine::Object::DestroyImmediate(c->sceneObject());
    }
    engine::SceneObject* go = engine::SceneObject::Create(name);
    engine::Object::DontDestroyOnLoad(go);
    T* c = go->GetComponent<T>();
    return c ? c : go->AddComponent<T>();
}

}  // namespace BF
