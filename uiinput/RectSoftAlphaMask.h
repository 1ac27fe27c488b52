#pragma once
// A soft mask: clips the UI graphics of its subtree to its rectangle with
// faded edges, nested masks intersecting. Each graphic below is bound to it
// through its GraphicMaterial, which draws with the variant of the graphic's
// shader named "<shader> Soft Mask" (or "<shader> Grey Soft Mask" under a
// grey switch); a graphic without a variant is drawn unmasked.
//
// The mask values ("_Min", "_Max", "_SoftEdge" in world units and the
// keyword "_OpenSoft") are computed at most once per frame and sent to the
// variant materials when forced (SetDirty: the next two late updates) or
// when the mask or its parent transform moved. The mask owns its variant
// materials and destroys them with itself. Main thread only.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "core/uitools/UISeams.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace engine {
class Material;
class RectTransform;
class Transform;
}  // namespace engine

namespace BF {

class RectSoftAlphaMask : public CustomMonoLateUpdate, public RectSoftAlphaMaskView, public ISoftMaskDirty {
public:
    // Stored.
    bool isOpenSoft = false;
    // Fade widths in local units: left (x), bottom (y), right (z), top (w).
    // Values below 0 or no numbers count as 0.
    engine::Vector4 SoftEdge{10, 10, 10, 10};

    bool isForceUpdate = false;
    std::unordered_map<uint64_t, engine::Handle<engine::Material>> BaseMaterialToSoftMaterial;
    std::vector<engine::Handle<engine::Material>> currents;
    // The world bounds of the own rectangle, as last computed.
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t last_update_frameCount = -1;
    // The fade widths and the clip rectangle in world units.
    engine::Vector4 softEdge{0, 0, 0, 0};
    engine::Vector2 maskRectMin{0, 0}, maskRectMax{0, 0};

    // Binds every graphic below (inactive ones too, not those on the mask's
    // own object, nor those under a nearer enabled mask), marks their
    // materials for a rebuild and forces a send. Runs on enable; a new size
    // or parent binds again, rebuilding only graphics bound elsewhere before.
    void Set();
    void SetDirty() override { isForceUpdate = true; }
    // Sends this frame's values to every material the mask made.
    void UpdateMaterials();
    // Sends this frame's values to one material (nothing for null).
    void UpdateMaterial(engine::Material* mat);
    // The variant of `baseMaterial` for `key` (null: none), made and cached
    // on first use; `baseMaterial` itself when the variant shader is missing.
    engine::Material* GetDefaultMaterial(engine::Material* baseMaterial, const char* key);
    // The clip rectangle in world units (empty when nested masks do not overlap).
    void GetMaskRect(engine::Rect& rect);
    // The local rectangle with its left, right, bottom and top edges moved by
    // -SoftEdge.x, -SoftEdge.z, -SoftEdge.y and -SoftEdge.w.
    engine::Rect MaskRect() const;
    RectSoftAlphaMask* ParentMask() const { return parentMask.get(); }
    engine::RectTransform* rectTransform() const { return rectTransform_.get(); }
    void rectTransform(engine::RectTransform* rt) { rectTransform_ = rt; }

    RectSoftAlphaMaskView* parentMaskView() const override { return parentMask.get(); }

    // The cache key: the base's instance id in the high 32 bits, the key's
    // 32-bit hash zero-extended in the low ones (0 without a key).
    static uint64_t MaterialKey(int32_t baseInstanceId, const char* key) noexcept;
    static uint64_t MaterialKey(int32_t baseInstanceId, uint32_t keyHash) noexcept {
        return (uint64_t(uint32_t(baseInstanceId)) << 32) | uint64_t(keyHash);
    }
    // 32-bit FNV-1a of the key's bytes.
    static uint32_t KeyHash(std::string_view key) noexcept;

    engine::Handle<RectSoftAlphaMask> parentMask;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void CustomLateUpdate() override;
    const engine::MessageTable* messageTable() const override;

private:
    void OnTransformParentChanged();
    void OnRectTransformDimensionsChange();
    // Set; `all` false leaves graphics already bound here as they are.
    void Bind(bool all);
    void Compute(int depth);
    void Send(engine::Material* mat) const;
    void DropOrphans();
    engine::Handle<engine::RectTransform> rectTransform_;
};

}  // namespace BF
