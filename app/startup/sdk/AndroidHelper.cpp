/*
 * Holds the Java call that installs a package, and the component that receives camera-dialog
 * answers as engine messages. OpenCamNote stores a callback, and the message handler of the
 * matching name later takes it out and runs it once.
 */
#include "app/startup/sdk/AndroidHelper.h"

#include "core/log/Log.h"
#include "device/Java.h"
#include "engine/system/SystemInfo.h"

namespace BF {

bool AndroidHelper::isEmulator() { return engine::SystemInfo::deviceModel().find("MuMu") != std::string::npos; }

bool AndroidHelper::InstallApk(const std::string& path) {
    std::shared_ptr<device::JavaObject> activity, helper;
    try {
        activity = device::JavaObjectOf(device::Java::GetStatic(kPlayerClass, "currentActivity"));
        // The object only shows that the helper can be made; installApk itself is called
        // statically on the class. Without an activity it is not tried and the result is false.
        if (activity) helper = device::Java::New(kHelperClass);
    } catch (const std::exception& e) {
        Log::Exception(e);
        return false;
    }
    if (!activity || !helper) return false;
    try {
        device::Java::CallStatic(kHelperClass, "installApk", {activity, path});
    } catch (const std::exception& e) {
        Log::Exception(e);
        return false;
    }
    return true;
}

PopUpWindowManger* PopUpWindowManger::Instance() {
    if (!sInstance) {
        engine::SceneObject* go = engine::SceneObject::Create("PopUpWindowManger");
        sInstance = go->AddComponent<PopUpWindowManger>();
    }
    return sInstance.get();
}

void PopUpWindowManger::OpenCamNote(const std::string& title, const std::string& message, const std::string& yes,
                                    const std::string& no, std::function<void()> onend) {
    // Stored before the dialog call, so the callback is in place when an answer comes. A second
    // call replaces a callback still waiting.
    Instance()->onOpenCamNote = std::move(onend);
    _TAG_ShowOpenCamDialog(title, message, yes, no);
}

namespace {
// The slot is emptied before the call, so a callback may store a new one in it without losing it
// afterwards. An exception is logged and goes no further.
void TakeAndCall(std::function<void()>& f) {
    auto taken = std::move(f);
    f = nullptr;
    if (!taken) return;
    try {
        taken();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}
}  // namespace

void PopUpWindowManger::OnOpenCamNote(std::string) { TakeAndCall(onOpenCamNote); }
void PopUpWindowManger::onRequestCameraResult(std::string) { TakeAndCall(onRequestCameraResultEnd); }

// Built once, on first use, on top of the Behaviour table. The strings are the message names, so
// they must stay as the sender spells them.
const engine::MessageTable* PopUpWindowManger::messageTable() const {
    static const engine::MessageTable table =
        engine::MessageTable::Builder<PopUpWindowManger>(Behaviour::messageTable())
            .Add("OnOpenCamNote", &PopUpWindowManger::OnOpenCamNote)
            .Add("onRequestCameraResult", &PopUpWindowManger::onRequestCameraResult)
            .Build();
    return &table;
}

}  // namespace BF
