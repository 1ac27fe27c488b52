// The grid operations that make and drive overlay children: the cell wire
// and the click collider of every grid, the placeable-cells outline of the
// scene grid.
#include "core/uitools/UITools.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "grids/diamond/DiamondCollider.h"
#include "grids/diamond/DiamondEdges.h"
#include "grids/diamond/DiamondsLineMesh.h"
#include "grids/diamond/IDiamondGridBase.h"
#include "grids/diamond/OverlayMeshes.h"
#include "grids/diamond/SceneDiamond.h"

namespace BF {

// Creates the wire child on first use and keeps it in diamond_wire; later calls reuse it, and
// nothing is shown if GetChild returns none.
void IDiamondGridBase::ShowDiamondWire(engine::Color lineColor) {
    DiamondEdges* wire = diamond_wire.get();
    if (!wire) {
        wire = GetChild<DiamondEdges>("运行时的菱形边", -0.006f);
        if (!wire) return;
        diamond_wire = wire;
        wireObject_ = wire->sceneObject();
    }
    // Activated before the comparison below, which returns early when the values are unchanged; a
    // hidden wire would otherwise stay hidden.
    wire->sceneObject()->SetActive(true);
    const engine::Vector2 offset = Data().posOffset;
    rt::Ref<IDiamondGrid> layer = Layer(0);
    if (wire->startPosition == offset && wire->xCount == layer->xCount && wire->yCount == layer->yCount &&
        wire->lineColor == lineColor)
        return;
    wire->startPosition = offset;
    wire->xCount = layer->xCount;
    wire->yCount = layer->yCount;
    wire->lineColor = lineColor;
    wire->UpdateMeshData();
}

void IDiamondGridBase::HideDiamondWire() {
    if (DiamondEdges* wire = diamond_wire.get()) wire->sceneObject()->SetActive(false);
}

bool IDiamondGridBase::isOpenCollider() const {
    const DiamondCollider* c = diamondCollider.get();
    return c && c->isOpen();
}

// Closing never creates a collider: with none present, false simply returns. Opening creates the
// child on first use.
void IDiamondGridBase::isOpenCollider(bool value) {
    DiamondCollider* c = diamondCollider.get();
    if (!value) {
        if (c) c->isOpen(false);
        return;
    }
    if (!c) {
        c = GetChild<DiamondCollider>("碰撞", 0.0f);
        if (!c) return;
        diamondCollider = c;
    }
    const engine::Vector2 offset = Data().posOffset;
    // The object's position carries the data offset, so a moved grid shifts the whole outline
    // without recomputing its points.
    c->transform()->localPosition({offset.x, offset.y, 0.0f});
    c->isOpen(true);
}

void SceneDiamond::ShowPlaceDiamondWire(engine::Color color) {
    DiamondsLineMesh* outline = can_place_diamond.get();
    if (!outline) {
        outline = GetChild<DiamondsLineMesh>("可放置的菱形网格", -0.007f);
        if (!outline) return;
        can_place_diamond = outline;
    }
    // Rebuilt on every show, with no comparison of old values, because refreshes are skipped while
    // the outline is hidden and the cells may have changed meanwhile.
    RebuildPlaceOutline();
    outline->sceneObject()->SetActive(true);
    // The colour is set on the material and not on the vertices, unlike the wire's lineColor, so
    // changing it needs no new mesh data.
    if (engine::Material* m = outline->mat()) m->color(color);
}

void SceneDiamond::RefreshPlaceDiamondWire() {
    DiamondsLineMesh* outline = can_place_diamond.get();
    // A hidden outline is skipped, since ShowPlaceDiamondWire rebuilds it anyway.
    if (outline && outline->sceneObject()->activeSelf()) RebuildPlaceOutline();
}

void SceneDiamond::HidePlaceDiamondWire() {
    if (DiamondsLineMesh* outline = can_place_diamond.get()) outline->sceneObject()->SetActive(false);
}

void SceneDiamond::RebuildPlaceOutline() {
    DiamondsLineMesh* outline = can_place_diamond.get();
    if (!outline) return;
    // Cleared first, so cells that are no longer set drop out of the outline. UpdateMesh runs even
    // when the new cell list is empty.
    outline->ClearAll();
    rt::Ref<IDiamondGrid> layer = Layer(0);
    std::vector<engine::Vector2Int> cells;
    OverlayMeshes::SetCellsByRow(*layer, cells);
    for (const engine::Vector2Int c : cells) outline->Add(c);
    outline->UpdateMesh();
}

}  // namespace BF
