/*
 * Fills the hooks through which lower layers reach files, atlases and sprite tables, and empties
 * them again. The small functions in the unnamed namespace adapt the loaders to the signatures the
 * hooks take, so Install can pass plain function addresses. A hook set in Install needs its
 * counterpart in Uninstall, or it would keep pointing at the resource layer.
 */
#include "resources/ResourcesInit.h"

#include "core/lang/LanguageImage.h"
#include "core/uitools/UISeams.h"
#include "core/util/AutoSpriteRendererSlot.h"
#include "core/util/Md5.h"
#include "core/util/ResourceFiles.h"
#include "engine/content/AssetResolver.h"
#include "engine/render/SpriteAtlas.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/AutoSpriteRenderer.h"
#include "resources/assets/SpriteAtlasInfo.h"
#include "resources/assets/SpritesLoad.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/packs/TextLoad.h"
#include "resources/transfer/Crc32.h"

namespace BF {

namespace {
rt::Ref<rt::Stream> DataStream(const std::string& key) {
    return TextLoad::GetStream(key);
}
rt::Ref<rt::Stream> BuiltinStream(const std::string& file) {
    return StreamingAssetLoad::GetFile(file);
}
std::optional<std::vector<uint8_t>> BuiltinBytes(const std::string& file) {
    return StreamingAssetLoad::GetFileBytes(file);
}
bool TryBuiltinStream(const std::string& file, rt::Ref<rt::Stream>& stream) {
    return StreamingAssetLoad::TryGetStream(file, stream);
}
void SetLang() {
    AssetBundleLoad::SetLang();
}

// The language image's atlas: looked up in the atlas table, taken at once
// when its request has ended with an atlas, else loaded with one reference
// that is given back after the image's callback (also when it throws).
std::optional<std::string> AtlasOfSprite(const std::string& spritePath) {
    // Returns a copy of the name, or nullopt when the table has no atlas for the sprite.
    const std::string* atlas = SpriteAtlasInfo::GetAtlasOfSprite(spritePath);
    return atlas ? std::optional<std::string>(*atlas) : std::nullopt;
}
engine::SpriteAtlas* LoadedAtlas(const std::string& atlasPath) {
    IAsset* request = AssetManager::GetRequest(atlasPath);
    // Each test covers a different way of not being ready: no request, one no longer live, or one
    // still loading. The cast then gives null if the asset is of another type.
    if (!request || !AssetManager::IsLive(request) || !request->isDone()) return nullptr;
    return dynamic_cast<engine::SpriteAtlas*>(request->asset());
}
void LoadAtlas(const std::string& atlasPath, std::function<void(engine::Object*)> onEnd) {
    AssetManager::LoadType(atlasPath, rt::TypeOf<engine::SpriteAtlas>(),
                           [onEnd = std::move(onEnd)](IAsset* a) {
                               // Declared before onEnd is called, so its destructor runs after the
                               // callback has used the asset. The request may be null, in which
                               // case there is no reference to give back and the callback gets
                               // null.
                               struct Release {
                                   IAsset* a;
                                   ~Release() {
                                       if (a) a->SubRef();
                                   }
                               } release{a};
                               if (onEnd) onEnd(a ? a->asset() : nullptr);
                           });
}
}  // namespace

void ResourcesInit::Install() {
    // The functions are matched by position, so their order has to follow the members of the
    // struct.
    ResourceFiles::Install({&DataStream, &BuiltinStream, &BuiltinBytes, &TryBuiltinStream, &SetLang});
    Md5::SetCrc32FileReader(&Crc32OfFile);
    engine::SetAssetResolver(&AssetManager::ResolveAsset);
    AssetManager::s_GetAtlases = &SpriteAtlasInfo::GetByAssetPath;
    AssetManager::s_SpritesRelease = &SpritesLoad::Release;
    UIToolSlots::current().GetAssetPathByName = &SpritesLoad::GetAssetPathByName;
    TQ::LanguageImage::Install({&AtlasOfSprite, &LoadedAtlas, &LoadAtlas});
    AutoSpriteRenderer::Install();
}

// Empty structs and null pointers take the place of what Install set.
void ResourcesInit::Uninstall() {
    ResourceFiles::Install({});
    Md5::SetCrc32FileReader(nullptr);
    engine::SetAssetResolver(nullptr);
    AssetManager::s_GetAtlases = nullptr;
    AssetManager::s_SpritesRelease = nullptr;
    UIToolSlots::current().GetAssetPathByName = nullptr;
    TQ::LanguageImage::Install({});
    // Install goes through AutoSpriteRenderer, but clearing is done on the slot itself.
    AutoSpriteRendererSlot::Install(nullptr);
}

}  // namespace BF
