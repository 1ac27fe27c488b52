/*
 * Shows text labels by reusing pooled copies of one inactive template. BeginUpdate makes the
 * canvas, the template and the pool when they are missing and then takes every label back; each
 * Add draws one from the pool, parents it here and sets its text and place. A label therefore
 * lasts until the next BeginUpdate, and one that is still wanted must be added again in each pass.
 */
#include "tilerender/Label3DShow.h"

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Color.h"
#include "engine/render/Camera.h"
#include "engine/text/Font.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"

namespace BF {

void Label3DShow::BeginUpdate() {
    // Camera and sorting order are set only while the canvas handle is empty, so a canvas assigned
    // beforehand keeps its own settings.
    if (!canvas) {
        engine::Canvas* c = GetComponent<engine::Canvas>();
        if (!c) c = sceneObject()->AddComponent<engine::Canvas>();
        c->worldCamera(engine::Camera::main());
        c->sortingOrder(10000);
        canvas = c;
    }
    if (!pools) {
        if (!label) {
            auto* text = UITools::AddChild<engine::Text>(sceneObject(), "label");
            text->SetFont(engine::Font::GetBuiltin());
            text->color(engine::Color(1, 1, 1, 1));
            label = text->sceneObject();
            label->SetActive(false);
        }
        pools = std::make_unique<ObjectPools>(label);
    }
    pools->FreeAll();
}

void Label3DShow::Add(engine::Vector2 position, const std::string& text) {
    if (!pools) {
        Log::Error("Label3DShow.Add({0}) before BeginUpdate; the label is not shown", text);
        return;
    }
    engine::SceneObject* go = pools->Get();
    if (!go) return;  // the template is gone (logged by the pool)
    engine::Transform* t = go->transform();
    t->SetParent(transform(), false);
    if (auto* label = go->GetComponent<engine::Text>())
        label->SetText(text);
    else
        Log::Error("Label3DShow: the label template {0} has no text component", go->name());
    t->localPosition({position.x, position.y, 0});
    // At 0.01 a text 200 units wide spans 2 units in this object's space.
    t->localScale({0.01f, 0.01f, 0.01f});
}

// The labels are children of this object and go with it.
void Label3DShow::OnDestroy() {
    pools.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLabel3DShow) {
    using L = BF::Label3DShow;
    engine::ComponentClass<L>(m, "BF.Label3DShow")
        .Base<engine::Behaviour>()
        .Field("canvas", &L::canvas)
        .Field("label", &L::label)
        .Method("BeginUpdate", &L::BeginUpdate)
        .Method("Add", &L::Add)
        .Method("EndUpdate", &L::EndUpdate);
}
