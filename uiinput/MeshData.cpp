/*
 * Leaves the mesh unchanged and only reads it, rebuilding two point lists on each call and handing
 * the local one to the collider.
 */
#include "uiinput/MeshData.h"

#include "core/log/LOG.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

void MeshData::ModifyMesh(engine::VertexHelper& vh) {
    engine::PolygonCollider2D* collider = GetComponent<engine::PolygonCollider2D>();
    setCollider = engine::Handle<engine::PolygonCollider2D>(collider);
    if (!collider) {
        // The flag is cleared once a collider is found, so losing it later is logged again. On
        // this path both lists keep their previous contents.
        if (!reported_)
            LOG::Error("MeshData on '" + name() +
                       "': the object has no PolygonCollider2D; the path is not set");
        reported_ = true;
        return;
    }
    reported_ = false;
    MeshPos.clear();
    Pos.clear();
    const engine::Vector3 world = transform()->position();
    const int32_t n = vh.currentVertCount();
    for (int32_t i = 0; i < n; ++i) {
        vh.PopulateUIVertex(vertex, i);
        MeshPos.emplace_back(vertex.position.x, vertex.position.y);
        Pos.emplace_back(vertex.position.x + world.x, vertex.position.y + world.y);
    }
    // Only path 0 is replaced; other paths of the collider stay as they are.
    if (MeshPos.size() >= 3) collider->SetPath(0, MeshPos);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterMeshData) {
    engine::ComponentClass<BF::MeshData>(m, "BF.MeshData").Base<engine::BaseMeshEffect>();
}
