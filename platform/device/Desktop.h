#pragma once
// The Java classes of the desktop build, registered by default (Java.h).
//
// - The SDK class answers every request as an SDK with nothing to do would:
//   "OnSDKCreate" (object, answer method) and "Init" (object) remember the
//   object and answer with an empty text (success); "Login", "Logout" and
//   "Exit" answer "onLogin", "onLogout", "onExit" with an empty text; "Pay"
//   answers "onPay" with "{}"; "GetChannelId" and "GetAppId" give empty texts;
//   every other method does nothing and gives an empty text. Before an
//   object is known, answers go nowhere.
// - "android.os.Build": "BRAND" and "MODEL" from engine::SystemInfo
//   (deviceBrand, deviceModel); "android.os.Build$VERSION": "SDK_INT" from
//   SystemInfo::platformApiLevel (0 on the desktop).
// - The player class: "currentActivity", one activity object per process.
// - The helper class: made without arguments; static "installApk"
//   (activity, path) installs nothing here and logs the path.
#include <map>
#include <string>

#include "device/Java.h"

namespace device {

inline constexpr const char* kSdkClass = "com.mirelstone.vorn.SDKInterface";
inline constexpr const char* kHelperClass = "com.fendrel.helper.Helper";
inline constexpr const char* kBuildClass = "android.os.Build";
inline constexpr const char* kBuildVersionClass = "android.os.Build$VERSION";
inline constexpr const char* kPlayerClass = "com.orrinengine.player.OrrinPlayer";
inline constexpr const char* kActivityClass = "android.app.Activity";

namespace detail {
std::map<std::string, JavaClassDef> DesktopClasses();
void ResetDesktopState();
}  // namespace detail

}  // namespace device
