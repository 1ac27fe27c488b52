#pragma once
// SBAssetFactory: makes the asset renderer of a scene building by the exact
// run-time type of its asset (base classes are not searched), and measures
// assets through the same handlers. The default handlers, in order:
//   skeleton data       SpineAsset    SpineSARenderer      "_spine_renderer_"
//   sprite              SpriteAsset   DiamondSpriteRender  "_sprite_renderer_"
//   SpriteTextureAsset  STAsset       DiamondAssetTexture  "_asset_renderer_"
//   SpineAssets         SpineAsset2   SpineAssetRenderer   "_spine_renderer_"
//   SSAssets            SSTAsset2     SSAssetsRenderer2    "_ssassets_renderer_"
// SSTAsset1 (SSAssetsRenderer under "_ssassets_renderer_") is offered to
// callers through Reg. Every renderer child sits at local z -0.001, in front
// of its building. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/util/UtilityDelegate.h"
#include "engine/math/Bounds.h"
#include "engine/objects/Object.h"
#include "scene/IAssetRenderer.h"

namespace BF {

class IDiamondGridBase;

class SBAssetFactory {
public:
    static constexpr float ChildZ = -0.001f;

    // Slots in order: GetSize, GetBounds, Create.
    class IAsset {
    public:
        virtual ~IAsset() = default;
        // Pixels, truncated toward zero.
        virtual void GetSize(IAssetRenderer* assetRenderer, engine::Object* asset, float rendererScale,
                             int32_t& width, int32_t& height) = 0;
        virtual engine::Bounds GetBounds(IAssetRenderer* assetRenderer, engine::Object* asset,
                                         float rendererScale) = 0;
        // The renderer child of the building `dgb`; none when a child of the
        // name exists without the renderer's component.
        virtual IAssetRenderer* Create(IDiamondGridBase* dgb) = 0;
    };

    class SpriteAsset final : public IAsset {
    public:
        void GetSize(IAssetRenderer*, engine::Object* asset, float rendererScale, int32_t& width,
                     int32_t& height) override;
        engine::Bounds GetBounds(IAssetRenderer*, engine::Object* asset, float rendererScale) override;
        IAssetRenderer* Create(IDiamondGridBase* dgb) override;
    };

    class STAsset final : public IAsset {
    public:
        void GetSize(IAssetRenderer*, engine::Object* asset, float rendererScale, int32_t& width,
                     int32_t& height) override;
        engine::Bounds GetBounds(IAssetRenderer*, engine::Object* asset, float rendererScale) override;
        IAssetRenderer* Create(IDiamondGridBase* dgb) override;
    };

    // Measures a skeleton by the mesh its renderer draws at scale 1, once
    // per asset name for the whole process (Datas is never cleared).
    class SpineAssetBase : public IAsset {
    public:
        struct Data {
            engine::Bounds bounds;
        };
        static inline std::unordered_map<std::string, Data> Datas;

        void GetSize(IAssetRenderer* assetRenderer, engine::Object* asset, float rendererScale,
                     int32_t& width, int32_t& height) override;
        engine::Bounds GetBounds(IAssetRenderer* assetRenderer, engine::Object* asset,
                                 float rendererScale) override;
        // The measure of the asset's name; none when no mesh can be read.
        static const Data* Get(IAssetRenderer* assetRenderer, engine::Object* asset);
    };
    class SpineAsset final : public SpineAssetBase {
    public:
        IAssetRenderer* Create(IDiamondGridBase* dgb) override;
    };
    class SpineAsset2 final : public SpineAssetBase {
    public:
        IAssetRenderer* Create(IDiamondGridBase* dgb) override;
    };

    // Measures an SSAssets by its normal sprite (its shadow sprite when the
    // normal one is missing).
    class SSTAssetBase : public IAsset {
    public:
        void GetSize(IAssetRenderer*, engine::Object* asset, float rendererScale, int32_t& width,
                     int32_t& height) override;
        engine::Bounds GetBounds(IAssetRenderer*, engine::Object* asset, float rendererScale) override;

    protected:
        static IAssetRenderer* Create1(IDiamondGridBase* dgb);
        static IAssetRenderer* Create2(IDiamondGridBase* dgb);
    };
    class SSTAsset1 final : public SSTAssetBase {
    public:
        IAssetRenderer* Create(IDiamondGridBase* dgb) override { return Create1(dgb); }
    };
    class SSTAsset2 final : public SSTAssetBase {
    public:
        IAssetRenderer* Create(IDiamondGridBase* dgb) override { return Create2(dgb); }
    };

    using Handler = std::shared_ptr<IAsset>;
    using TypeList = std::vector<std::pair<std::type_index, Handler>>;

    // The handlers by exact type, in registration order (defaults first).
    static const TypeList& Types() { return types(); }
    // Registers `asset` for the exact type T; an existing handler is replaced
    // with a warning. No handler: an error, nothing changes.
    template <class T>
    static void Reg(Handler asset) {
        Reg(typeid(T), Utility::GetNativeTypeName(typeid(T)), std::move(asset));
    }
    static void Reg(std::type_index type, const std::string& fullName, Handler asset);
    // The handler of the asset's exact type; an unregistered type logs
    // "asset:<type> not find!" and gives none (so does a missing asset, silently).
    static IAsset* Get(engine::Object* asset);

    static void GetSize(IAssetRenderer* assetRenderer, engine::Object* asset, float rendererScale,
                        int32_t& width, int32_t& height);
    static engine::Bounds GetAssetBounds(IAssetRenderer* assetRenderer, engine::Object* asset,
                                         float rendererScale);
    // None for a missing or destroyed asset or an unregistered type.
    static IAssetRenderer* CreateRenderer(engine::Object* asset, IDiamondGridBase* dgb);

    // Back to the default handlers (tests, and after a module that
    // registered its own was dropped).
    static void ResetTypes();

private:
    static TypeList& types();
};

}  // namespace BF
