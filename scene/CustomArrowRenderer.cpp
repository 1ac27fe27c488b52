/*
 * Prepares the mesh parts of an arrow and gathers sprite quads into lists. Init sets up the
 * filter, renderer, material and mesh once; UpdateMesh empties the lists and refills them through
 * AddMesh. The vertex and uv lists grow in step, and the indices refer to positions in them, so
 * the three must be cleared and extended together.
 */
#include "scene/CustomArrowRenderer.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"
#include "scene/TextureMeshParts.h"

namespace BF {

void CustomArrowRenderer::Init() {
    // A filter marks the work as done; repeating it would create a second material and mesh.
    if (meshFilter) return;
    meshFilter = texmesh::GetOrAddFilter(sceneObject());
    meshRenderer = texmesh::GetOrAddRenderer(sceneObject());
    if (engine::Material* m =
            texmesh::MakeMaterial("CustomArrowRenderer", "Unlit/TransparentEx", {1, 1, 1, 1})) {
        sharedMaterial = m;
        if (meshRenderer) meshRenderer->sharedMaterial(m);
    }
    texmesh::Hide(meshRenderer);
    engine::Mesh* me = engine::Mesh::Create("CustomArrowRenderer");
    me->MarkDynamic();
    mesh = me;
    if (meshFilter) meshFilter->sharedMesh(me);
}

void CustomArrowRenderer::AddMesh(engine::Sprite* sprite, float startY) {
    if (!sprite) {
        Log::Error("CustomArrowRenderer '{0}': a sprite is missing; nothing is added", name());
        return;
    }
    // 16-bit indices reach 65535, so 65536 vertices fit: with 65532 present one more sprite is
    // taken, with 65536 none.
    if (vertexs.size() + 4 > size_t(UINT16_MAX) + 1) {
        Log::Error("CustomArrowRenderer '{0}': {1} vertices leave no room for sprite '{2}'", name(),
                   vertexs.size(), sprite->name());
        return;
    }
    const engine::Rect r = sprite->rect();
    const engine::Vector2 pivot = sprite->pivot();
    const float ppu = sprite->pixelsPerUnit();
    // Pivot and rectangle are in pixels. A 100 x 50 sprite with pivot (50, 0), 100 pixels per unit
    // and startY 2 spans x -0.5 to 0.5 and y 2 to 2.5.
    const float x0 = -pivot.x / ppu, y0 = -pivot.y / ppu + startY;
    const float x1 = (r.width - pivot.x) / ppu, y1 = (r.height - pivot.y) / ppu + startY;
    const engine::Vector4 uv = sprite->outerUV();  // uMin, vMin, uMax, vMax
    const uint16_t n = uint16_t(vertexs.size());
    vertexs.insert(vertexs.end(), {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}});
    uvs.insert(uvs.end(), {{uv.x, uv.y}, {uv.z, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}});
    // The count taken before the insert is the base: with n = 4 the indices are 4, 6, 7 and 4, 7,
    // 5.
    indexs.insert(indexs.end(), {n, uint16_t(n + 2), uint16_t(n + 3), n, uint16_t(n + 3), uint16_t(n + 1)});
}

void CustomArrowRenderer::UpdateMesh(float height) {
    vertexs.clear();
    uvs.clear();
    indexs.clear();
    AddMesh(first.get(), 0);
    engine::Sprite* e = end.get();
    // 0.005 is half a pixel's size at 100 pixels per unit. A tip 40 pixels high at height 3 starts
    // at 2.8, so with a centred pivot its upper edge meets 3.
    AddMesh(e, e ? height - e->rect().height * 0.005f : height);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCustomArrowRenderer) {
    using BF::CustomArrowRenderer;
    auto c = engine::ComponentClass<CustomArrowRenderer>(m, "BF.CustomArrowRenderer");
    c.Base<engine::Behaviour>()
        .Field("first", &CustomArrowRenderer::first)
        .Field("second", &CustomArrowRenderer::second)
        .Field("end", &CustomArrowRenderer::end)
        .Field("target", &CustomArrowRenderer::target)
        .Method("Init", &CustomArrowRenderer::Init)
        .Method("UpdateMesh", &CustomArrowRenderer::UpdateMesh)
        .Method(
            "AddMesh", +[](CustomArrowRenderer& a, engine::Handle<engine::Sprite> s, float y) {
                a.AddMesh(s.get(), y);
            });
}
