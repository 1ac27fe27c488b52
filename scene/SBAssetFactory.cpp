/*
 * Picks a handler by an asset's concrete type and lets it measure the asset or create the renderer
 * that shows it. GetSize and GetAssetBounds need a live asset and a renderer, CreateRenderer a
 * live asset. Sprite and texture handlers measure the asset itself, while the skeleton handlers
 * read the mesh held by the renderer's target, so there the renderer has to exist before
 * measuring. All calls share the table behind types(), which Reg changes in place. A type without
 * a handler is logged and yields zero size, default bounds or null.
 */
#include "scene/SBAssetFactory.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/render/Sprite.h"
#include "grids/SpriteTextureAsset.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "runtime/Registry.h"
#include "scene/DiamondAssetTexture.h"
#include "scene/DiamondSpriteRender.h"
#include "scene/SSAssetsRenderer.h"
#include "scene/SSAssetsRenderer2.h"
#include "scene/SpineAssetRenderer.h"
#include "scene/SpineAssets.h"
#include "scene/SpineSARenderer.h"
#include "tilerender/SSAssets.h"

namespace BF {

namespace {

// Pixels from a float, truncated toward zero; no number or out of range gives 0.
int32_t Pixels(float v) {
    // Converting a float outside the int32 range is undefined in C++, so such values are turned
    // away first. The limit is the largest float below 2^31 and itself gives 0. In range, 12.9
    // gives 12 and -3.7 gives -3.
    if (!std::isfinite(v) || std::fabs(v) >= 2147483520.0f) return 0;
    return int32_t(v);
}

// Works on a copy and scales the extents alone: center x 2 with extent x 1 at scale 3 keeps its
// center at 2 and gets extent 3.
engine::Bounds Scaled(engine::Bounds b, float scale) {
    b.extents = b.extents * scale;
    return b;
}

template <class R>
IAssetRenderer* MakeChild(IDiamondGridBase* dgb, const std::string& name) {
    // A missing grid gives null, which the Create methods hand straight back to the caller.
    if (!dgb) return nullptr;
    return dgb->GetChild<R>(name, SBAssetFactory::ChildZ);
}

SBAssetFactory::TypeList DefaultTypes() {
    // Makes new handler objects on each call, so a reset table shares none with the old one.
    SBAssetFactory::TypeList list;
    list.emplace_back(typeid(engine::SkeletonDataAsset), std::make_shared<SBAssetFactory::SpineAsset>());
    list.emplace_back(typeid(engine::Sprite), std::make_shared<SBAssetFactory::SpriteAsset>());
    list.emplace_back(typeid(SpriteTextureAsset), std::make_shared<SBAssetFactory::STAsset>());
    list.emplace_back(typeid(SpineAssets), std::make_shared<SBAssetFactory::SpineAsset2>());
    list.emplace_back(typeid(SSAssets), std::make_shared<SBAssetFactory::SSTAsset2>());
    return list;
}

}  // namespace

// ---- handlers

void SBAssetFactory::SpriteAsset::GetSize(IAssetRenderer*, engine::Object* asset, float rendererScale,
                                          int32_t& width, int32_t& height) {
    // Cleared before the type check, so an asset of another type leaves 0 by 0 and not the
    // caller's old numbers.
    width = height = 0;
    auto* s = dynamic_cast<engine::Sprite*>(asset);
    if (!s) return;
    // The rect is used as it is, without the factor 100 that the bounds-based handlers apply:
    // width 64 at scale 0.5 gives 32.
    width = Pixels(s->rect().width * rendererScale);
    height = Pixels(s->rect().height * rendererScale);
}

engine::Bounds SBAssetFactory::SpriteAsset::GetBounds(IAssetRenderer*, engine::Object* asset,
                                                      float rendererScale) {
    auto* s = dynamic_cast<engine::Sprite*>(asset);
    return s ? Scaled(s->bounds(), rendererScale) : engine::Bounds();
}

IAssetRenderer* SBAssetFactory::SpriteAsset::Create(IDiamondGridBase* dgb) {
    return MakeChild<DiamondSpriteRender>(dgb, "_sprite_renderer_");
}

void SBAssetFactory::STAsset::GetSize(IAssetRenderer*, engine::Object* asset, float rendererScale,
                                      int32_t& width, int32_t& height) {
    width = height = 0;
    auto* a = dynamic_cast<SpriteTextureAsset*>(asset);
    if (!a) return;
    width = Pixels(float(a->width) * rendererScale);
    height = Pixels(float(a->height) * rendererScale);
}

engine::Bounds SBAssetFactory::STAsset::GetBounds(IAssetRenderer*, engine::Object* asset, float) {
    auto* a = dynamic_cast<SpriteTextureAsset*>(asset);
    // A null or different asset and an asset without a mesh both end in default bounds.
    engine::Mesh* mesh = a ? a->sharedMesh() : nullptr;
    return mesh ? mesh->bounds() : engine::Bounds();
}

IAssetRenderer* SBAssetFactory::STAsset::Create(IDiamondGridBase* dgb) {
    return MakeChild<DiamondAssetTexture>(dgb, "_asset_renderer_");
}

const SBAssetFactory::SpineAssetBase::Data* SBAssetFactory::SpineAssetBase::Get(IAssetRenderer* assetRenderer,
                                                                                engine::Object* asset) {
    if (!assetRenderer || !engine::IsAlive(asset)) return nullptr;
    // Measurements are kept by asset name, so after the first success neither the renderer nor its
    // mesh is consulted again. Assets with equal names share one entry.
    auto it = Datas.find(asset->name());
    if (it != Datas.end()) return &it->second;
    // Follows the renderer's target to its mesh filter and gives null if a link is absent. It is a
    // lambda because the same path is walked again after the forced update.
    auto read = [assetRenderer]() -> engine::Mesh* {
        engine::Transform* target = assetRenderer->rendererTarget();
        auto* filter = target ? target->sceneObject()->GetComponent<engine::MeshFilter>() : nullptr;
        return filter ? filter->sharedMesh() : nullptr;
    };
    engine::Mesh* mesh = read();
    if (!mesh) {
        // The renderer may not have built its mesh yet, so it gets one forced update before the
        // measurement is given up.
        assetRenderer->ForceUpdate();
        mesh = read();
    }
    if (!mesh) {
        // A failure is not stored, so the next call tries again and logs again if there is still
        // no mesh.
        Log::Error("SBAssetFactory: no skeleton mesh to measure {0}", asset->name());
        return nullptr;
    }
    // The bounds are stored unscaled. GetSize and GetBounds apply the scale afterwards, which lets
    // one entry serve different scales.
    return &Datas.emplace(asset->name(), Data{mesh->bounds()}).first->second;
}

void SBAssetFactory::SpineAssetBase::GetSize(IAssetRenderer* assetRenderer, engine::Object* asset,
                                             float rendererScale, int32_t& width, int32_t& height) {
    width = height = 0;
    const Data* d = Get(assetRenderer, asset);
    if (!d) return;
    const engine::Vector3 size = d->bounds.size();
    // Bounds 1.5 wide at scale 2 give 1.5 * 2 * 100 = 300.
    width = Pixels(size.x * rendererScale * 100.0f);
    height = Pixels(size.y * rendererScale * 100.0f);
}

engine::Bounds SBAssetFactory::SpineAssetBase::GetBounds(IAssetRenderer* assetRenderer, engine::Object* asset,
                                                         float rendererScale) {
    const Data* d = Get(assetRenderer, asset);
    if (!d) return {};
    engine::Bounds b = d->bounds;
    // Center and extents are both scaled, which scales the box about the origin: y from 0 to 2
    // (center 1, extent 1) at scale 2 becomes 0 to 4. Scaling the extents alone would give -1 to
    // 3.
    b.center = b.center * rendererScale;
    b.extents = b.extents * rendererScale;
    return b;
}

IAssetRenderer* SBAssetFactory::SpineAsset::Create(IDiamondGridBase* dgb) {
    return MakeChild<SpineSARenderer>(dgb, "_spine_renderer_");
}

IAssetRenderer* SBAssetFactory::SpineAsset2::Create(IDiamondGridBase* dgb) {
    return MakeChild<SpineAssetRenderer>(dgb, "_spine_renderer_");
}

namespace {
engine::Sprite* MeasuredSprite(engine::Object* asset) {
    auto* a = dynamic_cast<SSAssets*>(asset);
    if (!a) return nullptr;
    // The normal sprite decides the size, and the shadow stands in when there is no normal one.
    // With neither, the result is null and callers report zero size or default bounds.
    if (engine::Sprite* s = a->normal.get()) return s;
    return a->shadow.get();
}
}  // namespace

void SBAssetFactory::SSTAssetBase::GetSize(IAssetRenderer*, engine::Object* asset, float rendererScale,
                                           int32_t& width, int32_t& height) {
    width = height = 0;
    engine::Sprite* s = MeasuredSprite(asset);
    if (!s) return;
    engine::Vector3 size = s->bounds().size();
    width = Pixels(size.x * rendererScale * 100.0f);
    height = Pixels(size.y * rendererScale * 100.0f);
}

engine::Bounds SBAssetFactory::SSTAssetBase::GetBounds(IAssetRenderer*, engine::Object* asset,
                                                       float rendererScale) {
    engine::Sprite* s = MeasuredSprite(asset);
    return s ? Scaled(s->bounds(), rendererScale) : engine::Bounds();
}

// Create1 and Create2 use the same child name and differ in the renderer type they ask the grid
// for.
IAssetRenderer* SBAssetFactory::SSTAssetBase::Create1(IDiamondGridBase* dgb) {
    return MakeChild<SSAssetsRenderer>(dgb, "_ssassets_renderer_");
}

IAssetRenderer* SBAssetFactory::SSTAssetBase::Create2(IDiamondGridBase* dgb) {
    return MakeChild<SSAssetsRenderer2>(dgb, "_ssassets_renderer_");
}

// ---- the type table

SBAssetFactory::TypeList& SBAssetFactory::types() {
    // Filled on the first call, so code that registers a handler during static setup finds the
    // defaults already there.
    static TypeList list = DefaultTypes();
    return list;
}

void SBAssetFactory::ResetTypes() {
    // Handlers added or replaced through Reg are dropped from the table by this.
    types() = DefaultTypes();
}

void SBAssetFactory::Reg(std::type_index type, const std::string& fullName, Handler asset) {
    // Refused here because lookups and the replacement below dereference table entries without
    // testing them.
    if (!asset) {
        Log::Error("SBAssetFactory.Reg: no handler given for {0}", fullName);
        return;
    }
    for (auto& [t, handler] : types()) {
        if (t != type) continue;
        // Taken as references to the handlers so that typeid sees their concrete classes; applied
        // to the pointers it would name the pointer type.
        const IAsset& fresh = *asset;
        const IAsset& before = *handler;
        Log::Warning("{0} 使用:{1} 替换之前:{2}的!", fullName, Utility::GetNativeShortTypeName(typeid(fresh)),
                     Utility::GetNativeShortTypeName(typeid(before)));
        // The old handler is released after the table no longer lists it.
        Handler old = std::exchange(handler, std::move(asset));
        return;
    }
    types().emplace_back(type, std::move(asset));
}

// The match is on the exact type, so a class derived from a registered one needs its own entry.
// The returned pointer is not owning and holds only as long as something still owns the handler,
// which Reg or ResetTypes can end.
SBAssetFactory::IAsset* SBAssetFactory::Get(engine::Object* asset) {
    if (!engine::IsAlive(asset)) return nullptr;
    const std::type_index type(typeid(*asset));
    for (auto& [t, handler] : types())
        if (t == type) return handler.get();
    Log::Error("asset:" + Utility::GetNativeShortTypeName(typeid(*asset)) + " not find!");
    return nullptr;
}

void SBAssetFactory::GetSize(IAssetRenderer* assetRenderer, engine::Object* asset, float rendererScale,
                             int32_t& width, int32_t& height) {
    width = height = 0;
    // The renderer is required for all asset types, even those whose handler ignores it. The
    // outputs are already zero, so each early way out reports 0 by 0.
    if (!assetRenderer || !engine::IsAlive(asset)) return;
    if (IAsset* h = Get(asset)) h->GetSize(assetRenderer, asset, rendererScale, width, height);
}

engine::Bounds SBAssetFactory::GetAssetBounds(IAssetRenderer* assetRenderer, engine::Object* asset,
                                              float rendererScale) {
    if (!assetRenderer || !engine::IsAlive(asset)) return {};
    IAsset* h = Get(asset);
    return h ? h->GetBounds(assetRenderer, asset, rendererScale) : engine::Bounds();
}

IAssetRenderer* SBAssetFactory::CreateRenderer(engine::Object* asset, IDiamondGridBase* dgb) {
    // Has to precede typeid, which looks into the object and would throw on a null pointer.
    if (!engine::IsAlive(asset)) return nullptr;
    const std::type_index type(typeid(*asset));
    for (auto& [t, handler] : types()) {
        if (t != type) continue;
        Handler keep = handler;  // the handler may register another meanwhile
        // Leaves the loop at once, because a handler registered during Create may grow the table
        // and invalidate the loop's position in it.
        return keep->Create(dgb);
    }
    Log::Error("asset:" + Utility::GetNativeShortTypeName(typeid(*asset)) + " not find!");
    return nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSBAssetFactory) {
    using BF::SBAssetFactory;
    rt::Class<SBAssetFactory>(m, "BF.SBAssetFactory")
        .StaticMethod(
            "CreateRenderer",
            +[](engine::Handle<engine::Object> asset, engine::Handle<BF::IDiamondGridBase> dgb) {
                // The handles are opened into plain pointers, so a destroyed asset or grid arrives
                // as null and follows the null paths of CreateRenderer and MakeChild. The result
                // is wrapped again as a component handle for the caller.
                BF::AssetRendererRef r(SBAssetFactory::CreateRenderer(asset.get(), dgb.get()));
                return engine::Handle<engine::Component>(r.component());
            })
        .StaticMethod("ResetTypes", &SBAssetFactory::ResetTypes);
}
