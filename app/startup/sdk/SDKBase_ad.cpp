/*
 * Forwards each SDK request to a static method of one Java class. Failures deriving from
 * std::exception are logged and go no further, so a request without a working Java side simply
 * gets no answer.
 */
#include "app/startup/sdk/SDKBase_ad.h"

namespace BF {

SDKBase_ad::SDKBase_ad(std::string javaClass) : javaName_(std::move(javaClass)) {
    try {
        java.emplace(javaName_);
    } catch (const std::exception& e) {
        ::Log::Error("SDK: java class {0} not found", javaName_);
        ::Log::Exception(e);
    }
}

void SDKBase_ad::OnCreateSDK() {
    // The object's name and the message name tell the Java side where to send the answer, so the
    // object must keep this name until it arrives.
    Call("OnSDKCreate", {sceneObject()->name(), std::string("OnCreateEnd")});
}

void SDKBase_ad::InitSDK() { Call("Init", {sceneObject()->name()}); }

void SDKBase_ad::Call(std::string_view method, const device::JavaArgs& args, bool secret) {
    if (!java) {
        ::Log::Error("SDK: java class {0} not found; {1} not called", javaName_, method);
        return;
    }
    try {
        java->CallStatic(method, args);
    } catch (const std::exception& e) {
        ::Log::Error("SDK: {0}.{1} failed{2}", javaName_, method, secret ? " (arguments not shown)" : "");
        ::Log::Exception(e);
    }
}

std::string SDKBase_ad::CallText(std::string_view method, const device::JavaArgs& args) {
    if (!java) {
        ::Log::Error("SDK: java class {0} not found; {1} not called", javaName_, method);
        // An unloaded class and a failed call both give empty text, which callers cannot tell from
        // an empty answer.
        return {};
    }
    try {
        return java->CallStaticString(method, args);
    } catch (const std::exception& e) {
        ::Log::Error("SDK: {0}.{1} failed", javaName_, method);
        ::Log::Exception(e);
        return {};
    }
}

}  // namespace BF
