/*
 * Turns pointer presses, releases and moves over a rich-text label into click handlers and hover
 * calls on its nodes. Screen positions become label-local points, and the render cache answers
 * which run lies there. A press leaves a snapshot that the release compares with the run then
 * under the pointer, so the press must come first. Hover works apart from this, with its own
 * remembered node.
 */
#include "uiinput/richtext/SymbolTextEvent.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventData.h"
#include "runtime/Builder.h"
#include "uiinput/richtext/RenderCache.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/TextNode.h"

namespace ZEL {

SymbolText* SymbolTextEvent::label() const {
    // On the scene the label may be destroyed before this component.
    if (sceneObject() && !engine::IsAlive(d_symbolText)) return nullptr;
    return d_symbolText;
}

BaseData* SymbolTextEvent::RunAt(engine::Vector2 local) const {
    if (!label()) return nullptr;
    const engine::Vector2 size = d_symbolText->size;
    return d_symbolText->mRenderCache.Get(local, engine::Rect(0, 0, size.x, size.y));
}

// Only compares addresses, so a pointer kept from before a parse can be passed in without being
// dereferenced.
bool SymbolTextEvent::Alive(const NodeBase* node) const {
    if (!label() || !node) return false;
    for (const auto& n : d_symbolText->mNodeList)
        if (n.get() == node) return true;
    return false;
}

void SymbolTextEvent::OnEnable() {
    if (sceneObject()) d_symbolText = GetComponent<SymbolText>();
}

bool SymbolTextEvent::ToLocal(engine::Vector2 screen, engine::Vector2& local) const {
    if (!engine::IsAlive(d_symbolText)) return false;
    const engine::RectTransform* rt = d_symbolText->rectTransform();
    if (!rt) return false;
    // Stays null for an overlay canvas, whose screen points need no camera.
    const engine::Camera* cam = nullptr;
    if (engine::Canvas* c = d_symbolText->canvas();
        c && c->renderMode() != engine::RenderMode::ScreenSpaceOverlay)
        cam = c->worldCamera();
    return engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, screen, cam, local);
}

void SymbolTextEvent::OnPointerDown(engine::PointerEventData& e) {
    engine::Vector2 local;
    if (ToLocal(e.position, local)) OnPointerDown(local);
}

void SymbolTextEvent::OnPointerUp(engine::PointerEventData& e) {
    engine::Vector2 local;
    if (ToLocal(e.position, local))
        OnPointerUp(local, e.dragging);
    else
        Forget();  // nothing to compare with: the press is dropped
}

void SymbolTextEvent::OnPointerDown(engine::Vector2 local) {
    localPosition = local;
    d_down_basedata = RunAt(local);
    // Copies, because a layout change releases the render cache without a parse; the pointer-up
    // compares these and never reads through the run pointer.
    downNode_ = d_down_basedata ? d_down_basedata->node : nullptr;
    downRect_ = d_down_basedata ? d_down_basedata->m_Rect : engine::Rect();
    downParse_ = label() ? d_symbolText->parseCount : 0;
    pressed_ = true;
}

void SymbolTextEvent::OnPointerUp(engine::Vector2 local, bool dragging) {
    if (!pressed_ || dragging) return;
    pressed_ = false;
    NodeBase* downNode = downNode_;
    const engine::Rect downRect = downRect_;
    d_down_basedata = nullptr;
    downNode_ = nullptr;
    // A text set or parsed since the press is another text: the press is dropped.
    if (const SymbolText* t = label(); t && (t->parseCount != downParse_ || t->m_textDirty)) return;
    BaseData* up = RunAt(local);
    // The rectangle must match too: pressing a node's run at x 0 and letting go on its run at x 40
    // is no click. Empty space at both ends counts as the same.
    const bool same =
        up ? (up->node == downNode && up->m_Rect.x == downRect.x && up->m_Rect.y == downRect.y &&
              up->m_Rect.width == downRect.width && up->m_Rect.height == downRect.height)
           : downNode == nullptr;
    if (!same) return;
    // Handlers may change the label: copy what they need first.
    NodeBase* node = up ? up->node : nullptr;
    if (up) {
        const auto handlers = OnClick;
        for (const auto& h : handlers)
            if (h) h(node);
    }
    // Told of empty space as well, with a null node. Copied after the click handlers have run, so
    // a raw handler they add is called for this click.
    const auto raw = OnRawClick;
    for (const auto& h : raw)
        if (h) h(node);
}

void SymbolTextEvent::OnPointerMove(engine::Vector2 local) {
    BaseData* run = RunAt(local);
    NodeBase* node = run ? run->node : nullptr;
    // Moving between runs of one node, or across empty space, changes nothing.
    if (node == hoverNode_) return;
    // The node left hears of it only while the label still holds it.
    if (Alive(hoverNode_) && dynamic_cast<TextNode*>(hoverNode_)) hoverNode_->onMouseLeave();
    hoverNode_ = node;
    if (run) run->OnMouseEnter();
}

}  // namespace ZEL

DURU_REGISTER_TYPES(RegisterSymbolTextEvent) {
    engine::ComponentClass<ZEL::SymbolTextEvent>(m, "ZEL.SymbolTextEvent").Base<engine::Behaviour>();
}
