/*
 * Keeps one mesh on a canvas renderer that is looked up on first use and remembered through a
 * handle. Mesh and material calls go through canvasRenderer(), while waking, enabling and a change
 * of parent fit the rectangle again.
 */
#include "uiinput/richtext/RenderObject.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "runtime/Builder.h"
#include "uiinput/richtext/TextTools.h"

namespace ZEL {

// An empty handle leads to a new search and, failing that, a new component, so callers need no
// setup step.
engine::CanvasRenderer* RenderObject::canvasRenderer() {
    if (engine::CanvasRenderer* cr = renderer_.get()) return cr;
    engine::CanvasRenderer* cr = GetComponent<engine::CanvasRenderer>();
    if (!cr) cr = sceneObject()->AddComponent<engine::CanvasRenderer>();
    renderer_ = engine::Handle<engine::CanvasRenderer>(cr);
    return cr;
}

// Null when the object's transform is not a RectTransform.
engine::RectTransform* RenderObject::rectTransform() const {
    return dynamic_cast<engine::RectTransform*>(transform());
}

void RenderObject::FillMesh(const engine::VertexHelper& vh) {
    if (engine::CanvasRenderer* cr = canvasRenderer()) cr->SetMesh(vh);
}

void RenderObject::UpdateMaterial(engine::Material* material, engine::Texture* texture) {
    if (engine::CanvasRenderer* cr = canvasRenderer()) cr->SetMaterial(material, texture);
}

void RenderObject::Awake() {
    TextTools::UpdateRect(rectTransform(), {0, 0});
}

void RenderObject::OnEnable() {
    TextTools::UpdateRect(rectTransform(), {0, 0});
}

void RenderObject::OnDisable() {
    // Reads the handle directly, since canvasRenderer() could add a component just to clear it.
    if (engine::CanvasRenderer* cr = renderer_.get()) cr->Clear();
}

void RenderObject::OnTransformParentChanged() {
    TextTools::UpdateRect(rectTransform(), {0, 0});
}

const engine::MessageTable* RenderObject::messageTable() const {
    // Built on the first call and then shared by all instances; it extends the Behaviour table, so
    // the base messages still arrive.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<RenderObject>(engine::Behaviour::messageTable())
            .Add(engine::messages::OnTransformParentChanged.text(), &RenderObject::OnTransformParentChanged)
            .Build();
    return &table;
}

}  // namespace ZEL

DURU_REGISTER_TYPES(RegisterRenderObject) {
    engine::ComponentClass<ZEL::RenderObject>(m, "ZEL.RenderObject").Base<engine::Behaviour>();
}
