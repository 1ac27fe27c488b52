#include "app/startup/app/StartupResources.h"

#include "anim/CartoonTable.h"
#include "app/startup/graphics/ShaderLevelReplace.h"
#include "app/startup/start/StartStoreSlots.h"
#include "core/log/Log.h"
#include "resources/ResourcesInit.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/ShaderLoad.h"
#include "resources/assets/SpritesLoad.h"
#include "scene/ShadowUpdate.h"
#include "scene/assets/TextureAsset.h"
#include "ui/states/StreamingAssetTextureAgent.h"
#include "uiinput/AutoImage.h"
#include "uiinput/IconAdaptiveRegistry.h"
#include "uiinput/UIEventSystem.h"

namespace BF {

void StartupResources::Install() {
    if (sInstalled) return;
    sInstalled = true;
    ResourcesInit::Install();
    SceneAssetsInit::Install();                 // template pictures and textures for the UI tools
    SR::StreamingAssetTextureAgent::Install();  // SAT state elements reach the built-in image graphic
    CartoonTable::Install();  // the sprite table hands the rich text its cartoons through these slots
    InstallRaycasterSlots();  // panels get the framework's raycaster through the UI tools
    IconAdaptiveRegistry::Install();  // before the sprite table registers its size variants
    AutoImage::InstallSlots();        // the UI tools bind sprites to images through it
    // The shader levels look their shaders up in the shader table, and the
    // table sets them up once it has read its bundle.
    ShaderLevelReplace::finder = [](std::string_view name) { return ShaderLoad::Find(std::string(name)); };
    ShaderLoad::ShaderLevelReplaceInit = static_cast<void (*)()>(&ShaderLevelReplace::Init);
    ShaderLoad::ShadowUpdateInit = &ShadowUpdate::Init;
    StartStoreSlots::Install();  // the on-demand store's routine and dialogs
}

void StartupResources::Start() {
    if (sStarted) return;
    sStarted = true;
    Install();
    try {
        ABManager::Initialize();
    } catch (...) {
        Log::Error("StartupResources: the bundle table could not be read");
        Log::Exception(std::current_exception());
    }
    SpritesLoad::Init();
    ShaderLoad::LoadAllShader([] {});
}

}  // namespace BF
