/*
 * Chooses the scene's light for the App, widens the set of layers it lights, and destroys its
 * object at tear-down. A scene without lights leaves the App's light unset, and DestroyLight then
 * does nothing.
 */
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Light.h"

namespace BF {

namespace {
constexpr int32_t kLightLayerBit = 0x100000;  // layer 20
}

void LightServices::FindLight(App& app) {
    const std::vector<engine::Light*> lights = engine::FindObjectsOfType<engine::Light>();
    if (lights.empty()) return;
    // Several lights: the first made is the scene's.
    engine::Light* light = lights.front();
    if (lights.size() > 1)
        Log::Warning("App: the scene has {0} lights, {1} is the scene's light", static_cast<int>(lights.size()),
                     light->sceneObject()->name());
    // The OR keeps the layers already in the mask: 0x1 becomes 0x100001.
    light->cullingMask(light->cullingMask() | kLightLayerBit);
    app.light(engine::Handle<engine::Light>(light));
}

void LightServices::DestroyLight(App& app) {
    if (engine::Light* light = app.light()) engine::Object::Destroy(light->sceneObject());
}

}  // namespace BF
