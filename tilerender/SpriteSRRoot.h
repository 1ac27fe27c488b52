#pragma once
// A reference-counted batching root: records are grouped by texture, one
// batch (a child object named after the texture) per group, and dirty groups
// are rebuilt once per frame from one late callback in group 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/timers/TimerFrame.h"
#include "tilerender/SpriteSR.h"

namespace BF {

class SpriteSRRoot : public engine::Behaviour, public ISpriteSRRoot {
public:
    using Record = SpriteSR::Renderer;

    // One texture group of a root.
    class Renderer final : public SRCustom, public ISpriteSRBatch {
    public:
        engine::Handle<SpriteSR> sr;
        std::unordered_map<int32_t, engine::Vector2> sizes;  // by sprite instance id
        std::vector<Record*> renderers;
        bool isDirty = false;
        SpriteSRRoot* root = nullptr;
        void* custom = nullptr;  // free for callers
        int32_t FreeCount = 0;
        uint32_t refSerial = 0;  // hot code's references (PlainRefs)

        ~Renderer() override;

        void Add(Record* record);
        void Free(ISpriteSRRecord* record) override;
        void SetDirty() override;
        void RefreshNow();
        // Detaches every record; freed ones still listed go back to the pool.
        void OnDestroy();

        // The group's delegates for the builder (replaceable, e.g. to watch a build).
        SpriteSRHelper::GetSR& getSR() { return getSR_; }
        SpriteSRHelper::GetSize& getSize() { return getSize_; }

    private:
        friend class SpriteSRRoot;
        void FreeSR();
        SpriteSRHelper::GetSR getSR_ = [this](int32_t, Record*) { return sr.get(); };
        SpriteSRHelper::GetSize getSize_ = [this](Record* r) {
            auto it = sizes.find(r->spriteInstance);
            return it == sizes.end() ? engine::Vector2(0, 0) : it->second;
        };
        std::unordered_set<int32_t> reported_;  // sprites already logged as unknown
        static inline std::vector<Record*> sRenderers;
    };

    engine::Handle<engine::Material> defaultMaterial;
    std::function<void()> onSubRef;
    int32_t refCount = 0;
    TimerFrame::Handle refresh_update;

    engine::Component* component() override { return this; }
    void AddRef() override { ++refCount; }
    void SubRef() override { (void)SubRefNow(); }
    // Whether the count reached 0 (the hook ran, or the root destroyed itself).
    bool SubRefNow();
    Record* Add(engine::Sprite* sprite, float scale, engine::Vector3 localPosition, float z,
                engine::Material* material) override;
    // The group of the sprite (made for its texture when new).
    Renderer* Get(engine::Sprite* sprite, float scale, float z, engine::Material* material);
    void SetDirty();
    void RefreshNow();
    void DestroySelf();

    // Groups in creation order.
    const std::vector<std::unique_ptr<Renderer>>& groups() const { return groups_; }
    Renderer* GroupOfTexture(const engine::Texture* texture) const;

protected:
    void OnDestroy() override { DestroySelf(); }

private:
    std::unordered_map<int32_t, Renderer*> textureToRenderer;  // by texture instance id
    std::unordered_map<int32_t, Renderer*> spriteToRenderer;   // by sprite instance id
    std::vector<std::unique_ptr<Renderer>> groups_;
};

}  // namespace BF

namespace rt {
template <>
struct Boxing<BF::SpriteSRRoot::Renderer*> : BF::PlainBoxing<BF::SpriteSRRoot::Renderer> {};
}  // namespace rt
