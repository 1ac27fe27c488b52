#pragma once
// Clicks on a rich-text label's runs. A press remembers the run under it; a
// release on the same run (or on the same empty space) reports the click:
// OnClick with the run's node, then OnRawClick with the pressed run's node
// (none for empty space). Releases while dragging report nothing, and so
// do releases after the label's text was set or parsed again since the
// press (its nodes come from pools: the same node and rectangle may then
// hold another text's run).
// On the label's object it takes the event system's presses and releases
// (converted with the canvas's camera); off the scene it is called with
// local points.
#include <functional>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace ZEL {

class SymbolText;
class NodeBase;
class BaseData;

class SymbolTextEvent : public engine::Behaviour,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler {
public:
    using Handler = std::function<void(NodeBase* node)>;

    explicit SymbolTextEvent(SymbolText* label = nullptr) : d_symbolText(label) {}

    SymbolText* d_symbolText;
    std::vector<Handler> OnClick;
    std::vector<Handler> OnRawClick;
    BaseData* d_down_basedata = nullptr;
    engine::Vector2 localPosition;

    // Points in the label's local space (y up, origin at its pivot).
    void OnPointerDown(engine::Vector2 local);
    void OnPointerUp(engine::Vector2 local, bool dragging);
    // The event system's: the screen point as the label's local point.
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    // Finds the label on its object.
    void OnEnable() override;
    // Forgets the pressed run.
    void OnDisable() override { Forget(); }
    void Forget() {
        d_down_basedata = nullptr;
        downNode_ = nullptr;
        pressed_ = false;
    }

    // Hover: moves the pointer over the label; the run left and the run
    // entered hear of it (a hyperlink then draws in its hover colour).
    void OnPointerMove(engine::Vector2 local);

private:
    SymbolText* label() const;
    BaseData* RunAt(engine::Vector2 local) const;
    bool ToLocal(engine::Vector2 screen, engine::Vector2& local) const;
    bool Alive(const NodeBase* node) const;
    bool pressed_ = false;
    // Runs are remade on every re-render: the press and the hover are kept
    // by node and rectangle, which outlive it.
    NodeBase* downNode_ = nullptr;
    engine::Rect downRect_;
    int downParse_ = 0;  // the label's parse count at the press
    NodeBase* hoverNode_ = nullptr;
};

}  // namespace ZEL
