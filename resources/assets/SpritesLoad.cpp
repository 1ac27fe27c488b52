/*
 * Fills the table of short sprite names and serves sprites, paths and atlases from it. Init has
 * SpriteAtlasInfo read its sections and then call ReadSprites with the same reader, which passes
 * each record to AddSpriteName. The entries are shared with IconAdaptive, so a variant has one
 * sprite object whichever way it is found. Get asks IconAdaptive first and the table second, and
 * the engine sprite objects are created only when a name is first asked for.
 */
#include "resources/assets/SpritesLoad.h"

#include "core/log/LOG.h"
#include "core/util/BinaryWRExtensions.h"
#include "core/util/CartoonLoad.h"
#include "core/util/IconAdaptive.h"
#include "engine/bundles/AssetKinds.h"
#include "engine/log/EngineLog.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/SpriteAtlasInfo.h"
#include "resources/packs/StrKeyReader.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

// Returns a reference to the entry's own pointer, so repeated calls give the same object and a
// caller that outlives the entry needs a copy.
const std::shared_ptr<SSprite>& SpritesLoadSD::GetZELSprite() {
    if (!sprite) sprite = SSprite::Create(info);
    return sprite;
}

void SpritesLoad::Init() {
    // ReadSprites runs inside this call and hands the variants to IconAdaptive, so End has to
    // follow it. If it throws, neither the listener nor the providers are installed.
    SpriteAtlasInfo::Init(&SpritesLoad::ReadSprites);
    IconAdaptive::End();
    // A listener left from an earlier Init is taken off first, otherwise each atlas request would
    // be answered twice.
    if (atlasListener) engine::SpriteAtlasManager::atlasRequested.RemoveListener(atlasListener);
    atlasListener = engine::SpriteAtlasManager::atlasRequested.AddListener(&SpritesLoad::AtlasRequested);
    ZEL::Tools::s_get_sprite = &SpritesLoad::Get;
    ZEL::Tools::s_get_cartoon = &CartoonLoad::Get;
    ZEL::Tools::s_get_cartoons = &CartoonLoad::GetAllCartoon;
}

void SpritesLoad::Release() {
    if (atlasListener) engine::SpriteAtlasManager::atlasRequested.RemoveListener(atlasListener);
    atlasListener.reset();
    nameToAssetPaths.Clear();
    SpriteAtlasInfo::Release();
}

void SpritesLoad::ReadSprites(const StrKeyReader& table, rt::BinaryReader& reader) {
    const int32_t count = BinaryWRExtensions::Read7BitEncodedInt(reader);
    if (count < 0) throw rt::InvalidDataException(rt::Format("atlasinfo: the sprite count {0} is negative", count));
    // A record takes at least three bytes.
    rt::Stream& s = reader.BaseStream();
    // Only a stream that knows its length has had the count checked.
    if (s.CanSeek()) {
        // With 10 bytes left at most 3 records fit, so a count of 4 is refused before room is set
        // aside.
        if (count > (s.Length() - s.Position()) / 3) throw rt::EndOfStreamException();
        nameToAssetPaths.Reserve(size_t(count));
    }
    for (int32_t i = 0; i < count; ++i) {
        // The three numbers must be read in file order, even for a name that is then turned down,
        // or the next record would start in the wrong place.
        const int32_t index = BinaryWRExtensions::Read7BitEncodedInt(reader);
        if (index < 0 || size_t(index) >= table.list.size())
            throw rt::IndexOutOfRangeException(rt::Format("atlasinfo: the string index {0} is outside the table of {1}",
                                                          index, table.list.size()));
        const int32_t width = BinaryWRExtensions::Read7BitEncodedInt(reader);
        const int32_t height = BinaryWRExtensions::Read7BitEncodedInt(reader);
        AddSpriteName(table.list[size_t(index)], width, height);
    }
}

void SpritesLoad::AddSpriteName(const std::string& assetPath, int32_t width, int32_t height) {
    std::string name;
    // For "x/@S/item01.png" the "@" is at 2 and the last "." at 11, so 8 characters from position
    // 3 give "S/item01". A "." that stands only before the "@", as in "a.b@c", is refused.
    const size_t at = assetPath.find('@');
    const bool variant = at != std::string::npos;
    if (variant) {
        const size_t dot = assetPath.rfind('.');
        if (dot == std::string::npos || dot < at)
            throw rt::ArgumentOutOfRangeException(
                rt::Format("atlasinfo: the sprite path {0} has no \".\" after its \"@\"", assetPath));
        name = assetPath.substr(at + 1, dot - at - 1);
    } else {
        name = std::string(engine::FileStem(assetPath));
    }
    // The first path keeps the name, and the return comes before IconAdaptive::Add, so a duplicate
    // reaches neither place.
    if (nameToAssetPaths.Contains(name)) {
        LOG::Error("name:{0} {1} repat!", name, assetPath);
        return;
    }
    auto entry = std::make_shared<SD>(SpriteInfo(assetPath, width, height));
    nameToAssetPaths.Add(name, entry);
    if (variant) IconAdaptive::Add(name, entry);
}

void SpritesLoad::AtlasRequested(const std::string& tag, const AtlasAnswer& answer) {
    const std::string path = "Assets/Atlas/" + tag + std::string(engine::extensions::kSpriteAtlas);
    IAsset* request = AssetManager::GetRequest(path);
    if (!request) {
        // The load's reference is kept for good: a requested atlas stays loaded.
        AssetManager::Load<engine::SpriteAtlas>(path, [answer](IAsset* handle) {
            if (answer) answer(handle ? dynamic_cast<engine::SpriteAtlas*>(handle->asset()) : nullptr);
        });
    } else if (request->isDone()) {
        if (answer) answer(dynamic_cast<engine::SpriteAtlas*>(request->asset()));
    }
}

std::shared_ptr<ZEL::ISprite> SpritesLoad::Get(const std::string& name) {
    IconAdaptive::Entry entry;
    // An adaptive name without a usable entry falls through to the table.
    if (IconAdaptive::GetDefault(name, entry) && entry) return entry->GetZELSprite();
    auto sprite = TryGet(name);
    if (!sprite) engine::EngineLog::LogError(rt::Format("Sprite:{0} not find!", name));
    return sprite;
}

// Unlike Get, this looks at the table only and stays silent on an unknown name.
std::shared_ptr<ZEL::ISprite> SpritesLoad::TryGet(const std::string& name) {
    const std::shared_ptr<SD>* entry = nameToAssetPaths.Find(name);
    if (!entry) return nullptr;
    return (*entry)->GetZELSprite();
}

std::optional<std::string> SpritesLoad::GetAssetPathByName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::shared_ptr<SD>* entry = nameToAssetPaths.Find(name);
    if (!entry) {
        LOG::Error("GetAssetPathByName({0}) not find!", name);
        return std::nullopt;
    }
    // A copy of the path, so it stays good after Release.
    return (*entry)->info.assetPath;
}

void SpritesLoad::ForEach(const std::function<void(const std::shared_ptr<SD>&)>& action) {
    if (!action) return;
    // A snapshot, so the action may look names up.
    std::vector<std::shared_ptr<SD>> all;
    // The copied pointers also keep each entry alive if the action releases the table.
    all.reserve(nameToAssetPaths.Count());
    nameToAssetPaths.ForEach([&](const std::string&, const std::shared_ptr<SD>& e) { all.push_back(e); });
    for (auto& e : all) action(e);
}

}  // namespace BF
