/*
 * Connects the SAT element's two static hooks to StreamingAssetTexture, so that a target known
 * just as an engine::Object can have its asset path set and read. Both hooks check the target's
 * real type first and return false on a mismatch.
 */
#include "ui/states/StreamingAssetTextureAgent.h"

#include "core/log/Log.h"
#include "resources/assets/StreamingAssetTexture.h"
#include "ui/states/ElementAgent.h"

namespace BF::SR {

void StreamingAssetTextureAgent::Install() {
    StreamingAssetTextureSeam::setAssetPath = [](engine::Object& target, const std::string& path) {
        auto* sat = dynamic_cast<StreamingAssetTexture*>(&target);
        if (!sat) {
            Log::Error("SAT element: {0} is no StreamingAssetTexture; path {1} not set", target.name(), path);
            return false;
        }
        sat->AssetPath(path);
        return true;
    };
    StreamingAssetTextureSeam::getAssetPath = [](engine::Object& target, std::string& path) {
        auto* sat = dynamic_cast<StreamingAssetTexture*>(&target);
        // A mismatch leaves path as it was and, unlike in the setter, logs nothing.
        if (!sat) return false;
        path = sat->AssetPath();
        return true;
    };
}

void StreamingAssetTextureAgent::Uninstall() {
    StreamingAssetTextureSeam::setAssetPath = nullptr;
    StreamingAssetTextureSeam::getAssetPath = nullptr;
}

}  // namespace BF::SR
