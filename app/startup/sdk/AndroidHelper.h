#pragma once
// Small platform utilities beside the SDK: the emulator test, package
// install through the maker's helper class, camera permissions (all granted
// here) and two empty adapters of outside services.
#include <functional>
#include <string>

#include "engine/objects/SceneObject.h"

namespace BF {

class AndroidHelper {
public:
    static constexpr const char* kPlayerClass = "com.orrinengine.player.OrrinPlayer";
    static constexpr const char* kHelperClass = "com.fendrel.helper.Helper";

    // The device model contains "MuMu" (case as written).
    static bool isEmulator();
    // Hands the package at `path` to the helper's "installApk"; false when the
    // player class, its activity or the helper object cannot be had.
    static bool InstallApk(const std::string& path);
};

enum class CameraStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authority = 3 };

class PopUpWindowManger : public engine::Behaviour {
public:
    std::function<void()> onOpenCamNote;
    std::function<void()> onRequestCameraResultEnd;

    // The one component, made on first use on an object of this name.
    static PopUpWindowManger* Instance();
    // Keeps onend for the answer; no dialog is shown on this platform.
    static void OpenCamNote(const std::string& title, const std::string& message, const std::string& yes,
                            const std::string& no, std::function<void()> onend);
    static void StartUseCamera(const std::function<void(bool)>& fun) {
        if (fun) fun(true);
    }
    static CameraStatus GetCameraAuthorityStatus() { return CameraStatus::Authority; }
    static void _RequestCamera(const std::string& gameName, const std::string& funName) {}
    static int _GetAVCapturePermission() { return 0; }
    static void _TAG_ShowOpenCamDialog(const std::string&, const std::string&, const std::string&,
                                       const std::string&) {}

    // Answer messages.
    void OnOpenCamNote(std::string msg);
    void onRequestCameraResult(std::string msg);
    const engine::MessageTable* messageTable() const override;

private:
    static inline engine::Handle<PopUpWindowManger> sInstance;
};

// The voice-message service, absent: fixed answers.
class GVoice {
public:
    static bool Init(const std::string& rf, const std::string& fileid, const std::string& downfile) { return true; }
    static bool StartRecording() { return false; }
    static void SpeechToText(const std::string& fileid, const std::function<void(const std::string*)>& onresult) {
        if (onresult) onresult(nullptr);
    }
    static void CannelRecording() {}
    static void StopRecording(const std::function<void(int, const std::string*)>& func) {
        if (func) func(0, nullptr);
    }
    static void Play(const std::string& fileid, const std::function<void(bool)>& func) {
        if (func) func(true);
    }
    static void StopPlay() {}
};

// The crash-report service, absent: every call does nothing.
class FirebaseCrashlytics {
public:
    static void Init() {}
    static void setCustomKey(const std::string& key, const std::string& value) {}
    static void log(const std::string& message) {}
    static void setUserId(const std::string& userId) {}
};

}  // namespace BF
