#pragma once
// An SDK adapter that maps every request onto one static call of a Java
// class. A class that cannot be loaded, or a call that fails, is logged and
// the request stays pending.
#include <optional>

#include "app/startup/sdk/SDKBase.h"
#include "device/Java.h"
#include "runtime/Type.h"

namespace BF {

class SDKBase_ad : public SDKBase {
public:
    explicit SDKBase_ad(std::string javaClass);

    // The Java class; none when it could not be loaded.
    std::optional<device::JavaClass> java;

    bool isHasExitDialog() override { return false; }
    std::string channelId() override { return CallText("GetChannelId", {}); }
    std::string appId() override { return CallText("GetAppId", {}); }

protected:
    void OnCreateSDK() override;
    void InitSDK() override;
    void SDKLogin() override { Call("Login", {}); }
    void SDKLogout(bool isPop) override { Call("Logout", {isPop}); }
    void SDKPay(const std::string& msg) override { Call("Pay", {msg}, true); }
    void SDKExit() override { Call("Exit", {}); }
    void onSetRoleInfo(const std::string& msg) override { Call("setRoleInfo", {msg}, true); }
    void onCallback(const std::string& f) override { Call(f, {}); }
    void onCallback(const std::string& f, const std::string& p) override { Call(f, {p}); }
    void onCallback(const std::string& f, const std::string& p1, const std::string& p2) override { Call(f, {p1, p2}); }
    std::string onCallbackReturn(const std::string& f) override { return CallText(f, {}); }
    std::string onCallbackReturn(const std::string& f, const std::string& p) override { return CallText(f, {p}); }
    std::string onCallbackReturn(const std::string& f, const std::string& p1, const std::string& p2) override {
        return CallText(f, {p1, p2});
    }

    // A failed call is logged; with `secret`, its arguments are not.
    void Call(std::string_view method, const device::JavaArgs& args, bool secret = false);
    std::string CallText(std::string_view method, const device::JavaArgs& args);

private:
    std::string javaName_;
};

// Marks an SDK adapter class for SDKFactory; hotType names the hot-update
// class paired with it ("TQ.Vorpa").
class AutoSDK final : public rt::Attribute {
public:
    AutoSDK() = default;
    explicit AutoSDK(std::string hotType) : hotType(std::move(hotType)) {}
    std::string hotType;
};

}  // namespace BF
