/*
 * Builds the default class definitions that the registry in Java.cpp installs, one builder
 * function per class. The SDK handlers share one piece of state, the name of the scene object to
 * answer, kept under a mutex because handlers may run on any thread. A create or init call stores
 * that name; later requests read it and post their answer through Java::SendMessage.
 */
#include "device/Desktop.h"

#include <mutex>

#include "engine/log/EngineLog.h"
#include "engine/system/SystemInfo.h"

namespace device::detail {
namespace {

// The scene object the desktop SDK answers to.
std::mutex g_lock;
std::string g_sdkObject;

std::string SdkObject() {
    std::lock_guard lock(g_lock);
    return g_sdkObject;
}

// Works on a copy of the name, so the lock is already released when the message is posted. With an
// empty name the answer is dropped.
void Answer(const char* method, std::string message) {
    std::string object = SdkObject();
    if (!object.empty()) Java::SendMessage(std::move(object), method, std::move(message));
}

// A missing argument and one of another kind both read as empty text, so handlers need no checks
// of their own.
std::string TextArg(const JavaArgs& args, size_t i) {
    if (i < args.size())
        if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    return {};
}

// Overwrites the earlier name; a call without a text first argument therefore clears it and
// silences later answers.
void Remember(const JavaArgs& args) {
    std::lock_guard lock(g_lock);
    g_sdkObject = TextArg(args, 0);
}

JavaClassDef DesktopSdk() {
    JavaClassDef d;
    d.staticMethods["OnSDKCreate"] = [](const JavaArgs& a) -> JavaValue {
        Remember(a);
        std::string method = TextArg(a, 1);
        if (!method.empty()) Answer(method.c_str(), "");
        return {};
    };
    d.staticMethods["Init"] = [](const JavaArgs& a) -> JavaValue {
        Remember(a);
        Answer("onInit", "");
        return {};
    };
    d.staticMethods["Login"] = [](const JavaArgs&) -> JavaValue { return Answer("onLogin", ""), JavaValue{}; };
    d.staticMethods["Logout"] = [](const JavaArgs&) -> JavaValue { return Answer("onLogout", ""), JavaValue{}; };
    d.staticMethods["Exit"] = [](const JavaArgs&) -> JavaValue { return Answer("onExit", ""), JavaValue{}; };
    d.staticMethods["Pay"] = [](const JavaArgs&) -> JavaValue { return Answer("onPay", "{}"), JavaValue{}; };
    d.staticMethods["GetChannelId"] = [](const JavaArgs&) -> JavaValue { return std::string(); };
    d.staticMethods["GetAppId"] = [](const JavaArgs&) -> JavaValue { return std::string(); };
    // Returns empty text rather than no value, so a caller that reads the result with JavaString
    // does not get an exception.
    d.otherMethods = [](std::string_view, const JavaArgs&) -> JavaValue { return std::string(); };
    return d;
}

JavaClassDef Build() {
    JavaClassDef d;
    // Evaluated at each read, so a later change in SystemInfo shows up without registering the
    // class again.
    d.staticFields["BRAND"] = [] { return JavaValue(engine::SystemInfo::deviceBrand()); };
    d.staticFields["MODEL"] = [] { return JavaValue(engine::SystemInfo::deviceModel()); };
    return d;
}

JavaClassDef BuildVersion() {
    JavaClassDef d;
    d.staticFields["SDK_INT"] = [] { return JavaValue(engine::SystemInfo::platformApiLevel()); };
    return d;
}

JavaClassDef PlayerClass() {
    JavaClassDef d;
    d.staticFields["currentActivity"] = [] {
        // The static pointer gives callers the same object each time, even after the definitions
        // are rebuilt.
        static const auto activity = std::make_shared<JavaObject>(kActivityClass);
        return JavaValue(activity);
    };
    return d;
}

JavaClassDef Helper() {
    JavaClassDef d;
    d.constructor = [](const JavaArgs&) { return std::make_shared<JavaObject>(kHelperClass); };
    d.staticMethods["installApk"] = [](const JavaArgs& a) -> JavaValue {
        engine::EngineLog::Log("installApk: no package installer on this platform; " + TextArg(a, 1));
        return {};
    };
    return d;
}

}  // namespace

std::map<std::string, JavaClassDef> DesktopClasses() {
    std::map<std::string, JavaClassDef> m;
    m[kSdkClass] = DesktopSdk();
    m[kBuildClass] = Build();
    m[kBuildVersionClass] = BuildVersion();
    m[kPlayerClass] = PlayerClass();
    m[kHelperClass] = Helper();
    return m;
}

// Java::RestoreDefaults calls this with the registry lock held, so it must not call back into the
// registry.
void ResetDesktopState() {
    std::lock_guard lock(g_lock);
    g_sdkObject.clear();
}

}  // namespace device::detail
