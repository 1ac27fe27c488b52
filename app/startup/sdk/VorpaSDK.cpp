/*
 * Reports start-up milestones to the SDK as named events with a small JSON body, and opens links
 * through the SDK or the browser. The milestone overrides all go through Event, which sends
 * "taEvent" by way of Callback.
 */
#include "app/startup/sdk/VorpaSDK.h"

#include "device/Browser.h"

namespace BF {

VorpaSDK* VorpaSDK::CreateInstance() {
    // The handle tests false once its component is destroyed, so the next call makes a new one.
    if (!sSelf) sSelf = SDKBase::Create<VorpaSDK>();
    return sSelf.get();
}

void VorpaSDK::Event(const char* eventName, const char* key, const std::string& value) {
    // A null key sends an empty object, "{}", as the store jump does.
    if (key) json[key] = value;
    std::string text = json.dump();
    // Emptied before the call, so no key of this event can show up in the next.
    json = SdkJson::object();
    Callback("taEvent", eventName, text);
}

void VorpaSDK::OnABServerInfoBegin() { Event("version_down_start", "loading_step", "开始下载版本文件"); }
void VorpaSDK::OnABServerInfoError(const std::string& error) { Event("version_down_fail", "fail_reason", error); }
void VorpaSDK::ABServerInfoDownDone() { Event("version_down_succeeded", "loading_step", "版本文件下载成功"); }
void VorpaSDK::OnVersioError(const std::string& error) { Event("patch_download_failure", "fail_reason", error); }
void VorpaSDK::OnVersionDone() { Event("version_update_completed", "loading_step", "游戏版本更新完成"); }
void VorpaSDK::OnModuleDone() { Event("game_data_initialize", "loading_step", "游戏模块初始化成功"); }
void VorpaSDK::OnEnterGameDone() { Event("enter_game_succeeded", "loading_step", "进入游戏成功"); }

void VorpaSDK::OnOpenURL(const std::string& url) {
    Event("jump_store", nullptr, {});
    // Without the hook the link goes to the browser.
    bool useSdk = SDKHooks::customBool ? SDKHooks::customBool("use_sdk_open_url", false) : false;
    if (useSdk) Callback("openPage", "1", url);
    else device::Browser::OpenURL(url);
}

}  // namespace BF
