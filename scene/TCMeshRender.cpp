/*
 * Draws a tinted rectangle sized in pixels at 0.01 world units each, and answers whether a world
 * point hits it. Refresh runs Init, has the shared parts updated, then brings the tint and the box
 * collider into line with the current fields. The hit test works from the transform's position,
 * the size and the alpha mask, and does not ask the collider.
 */
#include "scene/TCMeshRender.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

void TCMeshRender::Init() {
    if (meshFilter) return;
    InitParts(sceneObject(), "TCMeshRender", "Unlit/TransparentZ", color);
    boxCollider = GetComponent<engine::BoxCollider>();
    if (!boxCollider && !reportedNoCollider_) {
        reportedNoCollider_ = true;
        Log::Error("TCMeshRender '{0}': no BoxCollider on its object; it draws, but nothing can be hit",
                   name());
    }
}

void TCMeshRender::Refresh() {
    Init();
    // When the parts report false, the tint and the collider keep their earlier values.
    if (!RefreshParts(*this, "TCMeshRender")) return;
    // Init passes the colour on only once, so a later change to the field reaches the material
    // here.
    if (engine::Material* m = sharedMaterial.get()) m->color(color);
    if (!boxCollider) boxCollider = GetComponent<engine::BoxCollider>();  // added since
    if (engine::BoxCollider* b = boxCollider.get()) {
        // The origin is the lower left corner, so the centre lies half a size away: 200 × 100
        // pixels give centre (1, 0.5) and size (2, 1).
        b->center({float(width) * 0.005f, float(height) * 0.005f, 0});
        b->size({float(width) * 0.01f, float(height) * 0.01f, 0});
    }
}

void TCMeshRender::UpdateMesh() {
    engine::Mesh* me = mesh.get();
    if (!me) return;
    const float w = float(width) * 0.01f, h = float(height) * 0.01f;
    // Cleared before the size check, so a refused size leaves an empty mesh and not the previous
    // rectangle.
    me->Clear();
    if (!texmesh::GoodSize("TCMeshRender", *this, w, h)) return;
    std::vector<engine::Vector3> v;
    std::vector<engine::Vector2> uv;
    std::vector<int32_t> tri;
    texmesh::AppendRect(v, uv, tri, {0, 0, 0}, w, h);
    me->SetVertices(v);
    me->SetUVs(0, uv);
    me->SetIndices(tri, engine::MeshTopology::Triangles, 0, true);
}

bool TCMeshRender::isVaildPosition(float x, float y) const {
    const engine::Vector3 p = transform()->position();
    const float x1 = p.x + float(width) * 0.01f, y1 = p.y + float(height) * 0.01f;
    if (!(x >= p.x && x <= x1 && y >= p.y && y <= y1)) return false;  // also for x, y that are no numbers
    if (alphaMask.width <= 0 || alphaMask.height <= 0) return true;
    // Turns the point into a 0..1 share of the rectangle: with the corner at (10, 5) and 200 × 100
    // pixels, the point (11, 5.25) becomes (0.5, 0.25).
    return !alphaMask.isAlpha0UV((x - p.x) / (x1 - p.x), (y - p.y) / (y1 - p.y));
}

engine::Vector3 TCMeshRender::centerPosition() const {
    const engine::Vector3 p = transform()->position();
    return {p.x + float(width) * 0.005f, p.y + float(height) * 0.005f, p.z};
}

void TCMeshRender::Awake() {
    Init();
    Refresh();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTCMeshRender) {
    using BF::TCMeshRender;
    auto c = engine::ComponentClass<TCMeshRender>(m, "BF.TCMeshRender");
    c.Base<engine::Behaviour>()
        .Field("texture", &TCMeshRender::texture)
        .Field("width", &TCMeshRender::width)
        .Field("height", &TCMeshRender::height)
        .Field("show", &TCMeshRender::show)
        .Field("alphaMask", &TCMeshRender::alphaMask)
        .Field("color", &TCMeshRender::color)
        .Method(
            "get_SharedMaterial",
            +[](TCMeshRender& r) { return engine::Handle<engine::Material>(r.SharedMaterial()); })
        .Method("Init", &TCMeshRender::Init)
        .Method("Refresh", &TCMeshRender::Refresh)
        .Method("UpdateMesh", &TCMeshRender::UpdateMesh)
        .Method("isVaildPosition", &TCMeshRender::isVaildPosition)
        .Method("get_centerPosition", &TCMeshRender::centerPosition);
}
