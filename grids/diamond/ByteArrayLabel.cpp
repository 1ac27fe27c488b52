/*
 * Shows the values of a byte array as text labels laid over a grid. Awake makes one template text,
 * and UpdateMesh later builds a pool over it, hands back the labels of the previous pass and takes
 * a fresh one for each cell of the base layer. The canvas is looked up or added by whichever of
 * the two runs first.
 */
#include "grids/diamond/ByteArrayLabel.h"

#include <string>

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Camera.h"
#include "engine/text/Font.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"

namespace BF {

void ByteArrayLabel::EnsureCanvas() {
    // Once the handle is filled, later calls stop here, so the camera is assigned only while
    // filling it.
    if (canvas) return;
    engine::Canvas* c = GetComponent<engine::Canvas>();
    if (!c) c = sceneObject()->AddComponent<engine::Canvas>();
    c->worldCamera(engine::Camera::main());
    canvas = c;
}

void ByteArrayLabel::Awake() {
    EnsureCanvas();
    auto* text = UITools::AddChild<engine::Text>(sceneObject());
    text->SetFont(engine::Font::GetBuiltin());
    label = text->sceneObject();
}

void ByteArrayLabel::UpdateMesh() {
    EnsureCanvas();
    // The pool is built over label, which Awake fills, so Awake has to run before the first call.
    if (!pools) pools = std::make_unique<ObjectPools>(label);
    IDiamondGridBase* grid = parent();
    IDiamondData* data = grid ? grid->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> base = data ? data->GetBase() : rt::Ref<IDiamondGrid>();
    // Freed ahead of the base check, so labels from an earlier pass are handed back even when the
    // grid has lost its layer.
    pools->FreeAll();
    if (!base) {
        Log::Error("ByteArrayLabel.UpdateMesh: {0} has no grid layer to label", sceneObject()->name());
        return;
    }
    const rt::Ref<DiamondInfo> d = Diamond();
    engine::Transform* self = transform();
    for (int32_t y = 0; y < base->yCount; ++y) {
        for (int32_t x = 0; x < base->xCount; ++x) {
            engine::SceneObject* go = pools->Get();
            if (!go) return;  // the template is gone (logged by the pool)
            engine::Transform* t = go->transform();
            // Parented first, because the local position and scale set below are relative to the
            // parent.
            t->SetParent(self, false);
            if (auto* text = go->GetComponent<engine::Text>())
                text->SetText(std::to_string(byteArray ? byteArray->Get(x, y) : 0));
            t->localPosition(startPosition + d->GetPosition(x, y, 1));
            t->localScale({0.01f, 0.01f, 0.01f});
        }
    }
}

// The labels are children of this object and go with it.
void ByteArrayLabel::OnDestroy() {
    pools.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterByteArrayLabel) {
    using L = BF::ByteArrayLabel;
    engine::ComponentClass<L>(m, "BF.ByteArrayLabel")
        .Base<BF::DiamondChildren>()
        .Field("startPosition", &L::startPosition)
        .Field("byteArray", &L::byteArray)
        .Field("canvas", &L::canvas)
        .Field("label", &L::label)
        .Method("UpdateMesh", &L::UpdateMesh);
}
