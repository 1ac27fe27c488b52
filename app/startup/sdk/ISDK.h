#pragma once
// The platform SDK as the game sees it: account, payment and event reports.
// Requests complete later, when the SDK's answer arrives as an engine message
// (SDKBase). JSON values are nlohmann's ordered objects.
#include <functional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace BF {

using SdkJson = nlohmann::ordered_json;

class ISDK {
public:
    using OnBool = std::function<void(bool)>;
    using OnText = std::function<void(const std::string&)>;
    using OnJson = std::function<void(const SdkJson&)>;
    using EventAction = std::function<void(const SdkJson&)>;
    using EventPredicate = std::function<bool(const SdkJson&)>;

    virtual ~ISDK() = default;

    virtual void Create(OnBool onEnd) = 0;
    virtual void Init(OnBool onEnd) = 0;
    // onEnd gets the SDK's login answer text.
    virtual void Login(OnText onEnd) = 0;
    virtual void Logout(bool isPop, OnBool onEnd) = 0;
    // msg is the order text; onEnd gets the answer as JSON.
    virtual void Pay(const std::string& msg, OnJson onEnd) = 0;
    virtual void Exit(OnBool onEnd) = 0;
    virtual void setRoleInfo(const std::string& msg) = 0;
    virtual bool isHasExitDialog() = 0;
    virtual std::string channelId() = 0;
    virtual std::string appId() = 0;
    // Called on every account switch the SDK reports.
    virtual void SetOnSwitch(OnJson on) = 0;
    // A one-shot handler of a named SDK event.
    virtual void RegSDKEvent(const std::string& eventName, EventAction action) = 0;
    // A handler that stays until it returns true.
    virtual void RegSDKEvent(const std::string& eventName, EventPredicate predicate) = 0;
    // A lambda picks its form by what it returns.
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, EventAction> && !std::is_same_v<std::decay_t<F>, EventPredicate> &&
                 std::is_invocable_v<F, const SdkJson&>)
    void RegSDKEvent(const std::string& eventName, F&& f) {
        if constexpr (std::is_same_v<std::invoke_result_t<F, const SdkJson&>, bool>)
            RegSDKEvent(eventName, EventPredicate(std::forward<F>(f)));
        else
            RegSDKEvent(eventName, EventAction(std::forward<F>(f)));
    }

    virtual void Callback(const std::string& funcName) = 0;
    virtual void Callback(const std::string& funcName, const std::string& param) = 0;
    virtual void Callback(const std::string& funcName, const std::string& param1, const std::string& param2) = 0;
    virtual std::string CallbackReturn(const std::string& funcName) = 0;
    virtual std::string CallbackReturn(const std::string& funcName, const std::string& param) = 0;
    virtual std::string CallbackReturn(const std::string& funcName, const std::string& param1,
                                       const std::string& param2) = 0;
};

}  // namespace BF
