/*
 * Keeps small components in step with rendering: one copies a sorting order out of its renderer,
 * one turns its object while a camera draws, and one holds plain data. Refresh is driven by Awake
 * and LateUpdate, whereas OnWillRenderObject is reached by name through the message table.
 */
#include "scene/RendererInfo.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void RendererInfo::Refresh() {
    // Without a renderer on the object the last value read stays in place.
    if (engine::Renderer* r = GetComponent<engine::Renderer>()) sortingOrder = r->sortingOrder();
}

const engine::MessageTable* RendererBillboard::messageTable() const {
    // Built once on the first call and extended from Behaviour's table, so inherited messages keep
    // working; being static, it outlives the returned pointer's users.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<RendererBillboard>(engine::Behaviour::messageTable())
            .Add("OnWillRenderObject", &RendererBillboard::OnWillRenderObject)
            .Build();
    return &table;
}

void RendererBillboard::OnWillRenderObject() {
    // The rotation is copied from the camera, not aimed at its position. With no current camera
    // the object keeps its rotation.
    if (engine::Camera* cam = engine::Camera::current()) transform()->rotation(cam->transform()->rotation());
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRendererInfo) {
    using namespace BF;
    engine::ComponentClass<RendererInfo>(m, "BF.RendererInfo")
        .Base<engine::Behaviour>()
        .Field("sortingOrder", &RendererInfo::sortingOrder)
        .Method("Refresh", &RendererInfo::Refresh);
    engine::ComponentClass<RendererBillboard>(m, "BF.RendererBillboard").Base<engine::Behaviour>();
    engine::ComponentClass<RendererMaterialPropertyBlock>(m, "BF.RendererMaterialPropertyBlock")
        .Base<engine::Behaviour>()
        .Field("texture", &RendererMaterialPropertyBlock::texture)
        .Field("__texture", &RendererMaterialPropertyBlock::__texture)
        .Field("color", &RendererMaterialPropertyBlock::color)
        .Field("__color", &RendererMaterialPropertyBlock::__color);
}
