/*
 * Remembers the rect size of the last mesh and compares it when a dimension message comes in, so
 * that a message without a real size change does not cause new vertices.
 */
#include "uiinput/richtext/Label.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/Message.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "runtime/Registry.h"

namespace UI {

void Label::OnPopulateMesh(engine::VertexHelper& vh) {
    // Leaving early also leaves last_size as it was, so a later resize is still compared with the
    // last size drawn with a font.
    if (!font.get()) {
        vh.Clear();
        return;
    }
    engine::Text::OnPopulateMesh(vh);
    if (engine::RectTransform* r = rectTransform()) last_size = r->rect().size();
}

const engine::MessageTable* Label::messageTable() const {
    // Built once and shared by all labels; the builder starts from the base text's table and adds
    // this class's handler.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<Label>(engine::Text::messageTable())
            .Add(engine::messages::OnRectTransformDimensionsChange.text(),
                 &Label::OnRectTransformDimensionsChange)
            .Build();
    return &table;
}

void Label::OnRectTransformDimensionsChange() {
    if (!isActiveAndEnabled()) return;
    engine::RectTransform* r = rectTransform();
    if (!r) return;
    const engine::Vector2 size = r->rect().size();
    const bool changed = !(size == last_size);
    if (!engine::CanvasUpdateRegistry::IsRebuildingLayout()) {
        if (changed) SetVerticesDirty();
        SetLayoutDirty();
    } else if (changed) {
        // The layout is not marked here, as that would ask for another layout from within the
        // running one.
        SetVerticesDirty();
    }
}

}  // namespace UI

DURU_REGISTER_TYPES(RegisterLabel) {
    engine::ComponentClass<UI::Label>(m, "UI.Label")
        .Base<engine::Text>()
        .Field("last_size", &UI::Label::last_size);
}
