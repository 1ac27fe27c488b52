#pragma once
// Sprite batching: many small sprites drawn as a few quad meshes. A record
// (SpriteSR::Renderer) is one pooled sprite with a position, a colour and a
// shown flag; SpriteSRHelper sorts records and writes one batch (SpriteSR,
// one mesh drawn with one material and one texture) per texture run.
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "runtime/Object.h"
#include "tilerender/PlainRefs.h"

namespace BF {

// What an owner links to a record (its batch group, or its own data); a
// record only holds it, never deletes it.
class SRCustom {
public:
    virtual ~SRCustom() = default;
};

class SpriteSR : public engine::Behaviour {
public:
    // One pooled sprite record.
    class Renderer final : public IFree, public ISpriteSRRecord {
    public:
        static constexpr engine::Color32 DefaultColor{255, 255, 255, 255};

        engine::Vector3 localPosition;
        engine::Color32 color = DefaultColor;
        uint8_t state = 0;  // 0 shown, 1 hidden
        SRCustom* custom_ = nullptr;
        int32_t textureInstance = 0;
        int32_t spriteInstance = 0;
        engine::Sprite* sprite_ = nullptr;
        SpriteSR* sr = nullptr;  // kept for callers; the batching never reads it
        uint32_t refSerial = 0;  // hot code's references (PlainRefs)

        // A record from the pool; Release() returns it.
        static Renderer* Create();
        void Release() override;
        void Free() override;

        bool enabled() const noexcept { return state == 0; }
        void enabled(bool value) override { state = value ? 0 : 1; }
        engine::Sprite* sprite() const noexcept { return sprite_; }
        void sprite(engine::Sprite* s);
        // The owner's link; custom() is the batch group when the link is one.
        SRCustom* customObject() const noexcept { return custom_; }
        void customObject(SRCustom* c) noexcept { custom_ = c; }
        ISpriteSRBatch* custom() const override { return dynamic_cast<ISpriteSRBatch*>(custom_); }
        std::string ToString() const;
        ~Renderer() override;

        // For hot code: the sprite as a handle, and the owner's link as an
        // object (the batch group, or none).
        engine::Handle<engine::Sprite> spriteHandle() const {
            return engine::Handle<engine::Sprite>(sprite_);
        }
        void spriteHandle(engine::Handle<engine::Sprite> s) { sprite(s.get()); }
        rt::Object customRef() const;
    };
    using Comparison = bool (*)(const Renderer*, const Renderer*);

    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;
    bool materialIsDestroy = false;
    int32_t verticeCount = 0;

    // Clears the property block, drops a material made earlier; without a
    // material makes one ("Unlit/Transparent", the texture as "_MainTex"),
    // else shares it and carries the texture in the property block.
    void Init(engine::Texture* texture, engine::Material* material);
    void CheckInit();
    void BeginUpdateMesh();
    // One quad per record, drawn with the sprite's UVs at sizeX × sizeY.
    void UpdateMesh(engine::Sprite* sprite, float sizeX, float sizeY, const std::vector<Renderer*>& records);
    void EndUpdateMesh();
    void Release();
    engine::Mesh* mesh() const { return mesh_.get(); }
    const engine::MaterialPropertyBlock& properties() const { return sProperties_; }

    // The scratch arrays shared by every batch, grown to `count` when shorter.
    static void GetMeshData(int32_t count, engine::Vector3*& vertices, engine::Color32*& colors,
                            engine::Vector2*& uvs, uint16_t*& indexs);
    template <class T>
    static void GetArray(std::vector<T>& array, int32_t min) {
        if (int32_t(array.size()) < min) array.resize(size_t(min));
    }
    static int32_t ScratchSize() { return int32_t(sVertices.size()); }
    // Gives the scratch memory back, down to the first 1024 elements.
    static void ShrinkScratch();

    // Descending orders: higher y, texture id or sprite id first.
    static Comparison SortLocalPositionY();
    static Comparison SortTextureInstance();
    static Comparison SortSpriteInstance();

    static const std::string _MainTex;

protected:
    void OnDestroy() override;

private:
    engine::Handle<engine::Mesh> mesh_;
    engine::MaterialPropertyBlock sProperties_;
    // The box around the quads written since BeginUpdateMesh: the mesh's bounds.
    engine::Vector3 boundsMin_, boundsMax_;

    static inline std::vector<engine::Vector3> sVertices = std::vector<engine::Vector3>(1024);
    static inline std::vector<engine::Color32> sColors = std::vector<engine::Color32>(1024);
    static inline std::vector<engine::Vector2> sUvs = std::vector<engine::Vector2>(1024);
    static inline std::vector<uint16_t> sIndexs = std::vector<uint16_t>(1024);
    // sIndexs[0 .. sIndexsWritten) already hold the quad pattern, which
    // depends on the position alone; only what lies past it is written.
    static inline int32_t sIndexsWritten = 0;
    // Only for batches past the reach of 16-bit indices; grown on demand.
    static inline std::vector<int32_t> sIndexs32;
    static inline engine::Vector2 SpriteUvs[4];
};

class SpriteSRHelper {
public:
    using Renderer = SpriteSR::Renderer;
    using GetSR = std::function<SpriteSR*(int32_t, Renderer*)>;
    using GetSize = std::function<engine::Vector2(Renderer*)>;

    // Sorts the shown records and writes one batch per texture run (a
    // texture change starts the next index, a sprite change a new run).
    template <class Range>
    static void Refresh(const Range& records, SpriteSR::Comparison comparison, const GetSR& getSR,
                        const GetSize& getSize) {
        Begin(comparison);
        for (Renderer* r : records) Collect(r);
        Build(comparison, getSR, getSize);
    }
    // The three steps of Refresh, for owners that filter while collecting.
    // Begin(comparison) takes each record's sort key as it is collected (for
    // the three orders above; Build must then be given the same comparison).
    static void Begin();
    static void Begin(SpriteSR::Comparison comparison);
    static void Collect(Renderer* record) {
        if (!record || record->state != 0) return;
        uint32_t key;
        switch (sKeyKind) {
            case KeyKind::Y:
                key = DescendingKey(record->localPosition.y);
                break;
            case KeyKind::Texture:
                key = DescendingKey(record->textureInstance);
                break;
            case KeyKind::Sprite:
                key = DescendingKey(record->spriteInstance);
                break;
            default:
                sRenderers.push_back(record);
                return;
        }
        if (sKeyedCount == sKeyed.size()) GrowKeyed();
        sKeyed[sKeyedCount++] = Keyed::Of(key, record);
    }
    static void Build(SpriteSR::Comparison comparison, const GetSR& getSR, const GetSize& getSize);

    static inline std::vector<Renderer*> sRenderers = [] {
        std::vector<Renderer*> v;
        v.reserve(1024);
        return v;
    }();
    static inline std::vector<Renderer*> sRefresh;

private:
    friend class SpriteSR;
    enum class KeyKind : uint8_t { None, Y, Texture, Sprite };
    // A record with what the build reads of it: its sort key (ascending
    // where the comparison orders descending), texture and sprite.
    struct Keyed {
        uint32_t key;
        int32_t texture;
        Renderer* record;
        engine::Sprite* sprite;
        static Keyed Of(uint32_t key, Renderer* r) { return {key, r->textureInstance, r, r->sprite_}; }
    };
    static uint32_t DescendingKey(int32_t v) { return ~(uint32_t(v) ^ 0x80000000u); }
    static uint32_t DescendingKey(float f) {
        const uint32_t u = std::bit_cast<uint32_t>(f);
        return ~((u & 0x80000000u) ? ~u : (u | 0x80000000u));
    }
    static KeyKind KindOf(SpriteSR::Comparison comparison);
    // Orders sKeyed[0 .. n) by key; answers where the ordered entries are.
    static Keyed* SortKeyed(size_t n);

    static void GrowKeyed();

    static inline KeyKind sKeyKind = KeyKind::None;
    // Entries in use: sKeyed[0 .. sKeyedCount); both lists are grown, never shrunk.
    static inline std::vector<Keyed> sKeyed, sKeyedSwap;
    static inline size_t sKeyedCount = 0;
};

}  // namespace BF

namespace rt {
template <>
struct Boxing<BF::SpriteSR::Renderer*> : BF::PlainBoxing<BF::SpriteSR::Renderer> {};
}  // namespace rt
