/*
 * Attaches a display object to a grid and switches its arrow and wire on and off. Set comes first,
 * since ShowArrow and ShowWire use the grid it stores and log an error without one. The
 * registration at the end exposes two fields and the show, colour and hide methods by name, but
 * not Set.
 */
#include "grids/diamond/ShowDiamondSR.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "runtime/Registry.h"

namespace BF {

void ShowDiamondSR::Set(IDiamondGridBase* gb) {
    currentGB = gb;
    engine::Transform* t = transform();
    // The parent is set before the local values, so these are relative to the grid. A null grid
    // leaves the parent as it was.
    if (gb) t->SetParent(gb->transform(), true);
    t->localPosition(engine::Vector3(0, 0, 0));
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3(1, 1, 1));
    sceneObject()->SetActive(true);
}

void ShowDiamondSR::ShowArrow() {
    ArrowDiamond* a = arrow.get();
    if (!a) return;
    a->sceneObject()->SetActive(true);
    if (IDiamondGridBase* gb = currentGB.get())
        a->Set(*gb);
    else
        Log::Error("ShowDiamondSR.ShowArrow: no grid set");
}

void ShowDiamondSR::HideArrow() {
    if (ArrowDiamond* a = arrow.get()) a->sceneObject()->SetActive(false);
}

void ShowDiamondSR::ShowWire(engine::Color color) {
    DiamondRenderer* r = dr.get();
    IDiamondGridBase* gb = currentGB.get();
    if (!r) return;
    // A missing grid, missing data and a missing layer all end in a null layer, so one test covers
    // them.
    IDiamondData* data = gb ? gb->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> layer = data ? data->GetBase() : nullptr;
    if (!layer) {
        Log::Error("ShowDiamondSR.ShowWire: no grid with a layer 0");
        return;
    }
    const engine::Vector2 o = data->posOffset;
    r->UpdateMesh(engine::Vector3(o.x, o.y, 0),
                  engine::Color32(engine::Color(color.r, color.g, color.b, 0.5f)), layer->xCount,
                  layer->yCount, *gb->Diamond());
    r->sceneObject()->SetActive(true);
}

void ShowDiamondSR::SetWireColor(engine::Color color) {
    // Alpha is fixed at 0.5 whatever the caller passes, matching ShowWire.
    if (DiamondRenderer* r = dr.get()) r->SetColor(engine::Color(color.r, color.g, color.b, 0.5f));
}

void ShowDiamondSR::HideWire() {
    if (DiamondRenderer* r = dr.get()) r->sceneObject()->SetActive(false);
}

void ShowDiamondSR::Hide() {
    sceneObject()->SetActive(false);
    HideArrow();
    HideWire();
    // Only the parent link is cut; currentGB keeps its value until the next Set.
    transform()->SetParent(nullptr, true);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterShowDiamondSR) {
    using BF::ShowDiamondSR;
    engine::ComponentClass<ShowDiamondSR>(m, "BF.ShowDiamondSR")
        .Base<engine::Behaviour>()
        .Field("arrow", &ShowDiamondSR::arrow)
        .Field("dr", &ShowDiamondSR::dr)
        .Method("ShowArrow", &ShowDiamondSR::ShowArrow)
        .Method("HideArrow", &ShowDiamondSR::HideArrow)
        .Method("ShowWire", &ShowDiamondSR::ShowWire)
        .Method("SetWireColor", &ShowDiamondSR::SetWireColor)
        .Method("HideWire", &ShowDiamondSR::HideWire)
        .Method("Hide", &ShowDiamondSR::Hide);
}
