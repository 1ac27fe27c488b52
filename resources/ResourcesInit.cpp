#include "resources/ResourcesInit.h"

#include "core/util/Md5.h"
#include "core/util/ResourceFiles.h"
#include "engine/content/AssetResolver.h"
#include "resources/assets/AssetBundleLoad.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/SpriteAtlasInfo.h"
#include "resources/assets/SpritesLoad.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/packs/TextLoad.h"
#include "resources/transfer/Crc32.h"

namespace BF {

namespace {
rt::Ref<rt::Stream> DataStream(const std::string& key) { return TextLoad::GetStream(key); }
rt::Ref<rt::Stream> BuiltinStream(const std::string& file) { return StreamingAssetLoad::GetFile(file); }
std::optional<std::vector<uint8_t>> BuiltinBytes(const std::string& file) { return StreamingAssetLoad::GetFileBytes(file); }
bool TryBuiltinStream(const std::string& file, rt::Ref<rt::Stream>& stream) {
    return StreamingAssetLoad::TryGetStream(file, stream);
}
void SetLang() { AssetBundleLoad::SetLang(); }
}  // namespace

void ResourcesInit::Install() {
    ResourceFiles::Install({&DataStream, &BuiltinStream, &BuiltinBytes, &TryBuiltinStream, &SetLang});
    Md5::SetCrc32FileReader(&Crc32OfFile);
    engine::SetAssetResolver(&AssetManager::ResolveAsset);
    AssetManager::s_GetAtlases = &SpriteAtlasInfo::GetByAssetPath;
    AssetManager::s_SpritesRelease = &SpritesLoad::Release;
}

void ResourcesInit::Uninstall() {
    ResourceFiles::Install({});
    Md5::SetCrc32FileReader(nullptr);
    engine::SetAssetResolver(nullptr);
    AssetManager::s_GetAtlases = nullptr;
    AssetManager::s_SpritesRelease = nullptr;
}

}  // namespace BF
