/*
 * Hides a map's tile renderers and its walk and bind layers, skipping empty entries and handles.
 */
#include "grids/terrain/BloodDiamond.h"

#include "engine/objects/SceneObject.h"

namespace BF {

void BloodDiamond::HidenTileMapRender() {
    for (size_t i = 0; i < allTilemap.Count(); ++i)
        if (const rt::Ref<BloodTileMap> t = allTilemap[i]) t->HidenTileMapRender();
}

void BloodDiamond::HidenWalkbleFlag() {
    // WalkLayer refers to a component, so its object is switched.
    if (auto* w = WalkLayer.get()) w->sceneObject()->SetActive(false);
    if (auto* b = BindLayer.get()) b->SetActive(false);
}

}  // namespace BF
