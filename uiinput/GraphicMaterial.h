#pragma once
// The per-graphic material switcher behind grey rendering and soft masks:
// when the UI rebuilds the graphic's material it answers the soft-mask
// variant of its mask parent (grey soft-mask under an enabled grey switch),
// else the grey variant of its grey parent, else the material unchanged.
// Placed on an object without a graphic it removes itself. Main thread only.
#include "core/uitools/UISeams.h"
#include "engine/objects/Component.h"
#include "engine/ui/canvas/Graphic.h"

namespace BF {

class GreyObject;
class RectSoftAlphaMask;

class GraphicMaterial : public engine::Behaviour,
                        public engine::IMaterialModifier,
                        public GraphicMaterialView {
public:
    engine::Handle<engine::Graphic> graphic;  // the graphic on the same object, found on first use
    engine::Handle<GreyObject> grey_parent;
    engine::Handle<RectSoftAlphaMask> mask;  // the soft mask parent

    engine::Material* GetModifiedMaterial(engine::Material* baseMaterial) override;
    // Enabled, with an enabled grey parent.
    bool isGrey() const;
    // Asks the graphic to rebuild its material (nothing without one).
    void SetMaterialDirty();

    RectSoftAlphaMaskView* mask_parent() const override;
    void mask_parent(RectSoftAlphaMaskView* m) override;
    RectSoftAlphaMask* maskParent() const { return mask.get(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Graphic* Target();
};

}  // namespace BF
