#pragma once
// The maker's own SDK adapter: requests go to "com.mirelstone.vorn.SDKInterface",
// and the start-up milestones are reported to the SDK as events
// (Callback("taEvent", name, json)).
#include "app/startup/sdk/SDKBase_ad.h"

namespace BF {

class VorpaSDK : public SDKBase_ad {
public:
    static constexpr const char* kJavaClass = "com.mirelstone.vorn.SDKInterface";
    VorpaSDK() : SDKBase_ad(kJavaClass) {}

    // The one instance, made first when there is none or it was destroyed.
    static VorpaSDK* CreateInstance();
    static VorpaSDK* self() { return sSelf.get(); }

    // Reused for every event and emptied after each.
    SdkJson json = SdkJson::object();

    void OnABServerInfoBegin() override;
    void OnABServerInfoError(const std::string& error) override;
    void ABServerInfoDownDone() override;
    void OnVersioError(const std::string& error) override;
    void OnVersionDone() override;
    void OnModuleDone() override;
    void OnEnterGameDone() override;
    void OnOpenURL(const std::string& url) override;

private:
    void Event(const char* eventName, const char* key, const std::string& value);
    static inline engine::Handle<VorpaSDK> sSelf;
};

}  // namespace BF
