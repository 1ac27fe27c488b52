#pragma once
// The marquee banner of the UI root: one text line at a time runs from
// startX to the left at `speed` canvas units per second of wall-clock time
// until it has passed endX by its own scaled width, then the next queued line
// follows. The banner may carry one click action. The line sequence takes
// one step per frame as a task on the banner's object. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/objects/Component.h"
#include "runtime/Routine.h"
#include "ui/panels/PanelSeams.h"

namespace engine {
class Button;
class Collider2D;
class Text;
}  // namespace engine

namespace BF {

class StateRoot;

enum class MarqueeType : int32_t { Normal = 0, Small = 1, Large = 2 };

class MarqueeList : public engine::Behaviour, public IUIRootPart {
public:
    struct Data {
        Data(std::string str, MarqueeType marqueeType) : tips(std::move(str)), type(marqueeType) {}
        std::string tips;
        MarqueeType type = MarqueeType::Normal;
    };

    // Stored.
    engine::Handle<StateRoot> stateRoot;  // one state per marquee type
    engine::Handle<engine::Text> text;
    engine::Handle<engine::Button> btn_tips;
    engine::Handle<engine::Collider2D> coll;
    float startX = 0;
    float endX = 0;
    float speed = 100.0f;

    // The click listener, an empty text and an inactive banner.
    void Init() override;
    // Replaces the click action (the click is enabled exactly when one is
    // given) and runs the text now or after the lines before it. A banner
    // that cannot run (not active in the hierarchy) logs it and keeps the
    // text at the head of the queue for the next AddText.
    void AddText(const std::string& tips, MarqueeType type, std::function<void()> action);
    void SetMarqueeClickEnable(bool enable);
    // Calls the action once, then disables the click and drops it.
    void OnTipsClickHandler();
    // Empties the queue and drops the action; the running line finishes.
    void Clear();

    const std::deque<Data>& notify() const noexcept { return notify_; }
    bool isUpdateing = false;
    int64_t now = 0;  // wall-clock ticks of the last movement step

protected:
    void OnDisable() override { isUpdateing = false; }

private:
    static rt::Routine UpdateText(engine::Handle<MarqueeList> self);
    // Step 1 of a line: state, text, width, start x; gives the end x.
    float BeginLine(const Data& d);
    // One movement step; true once the line reached its end (clamped there).
    bool MoveLine(float end);
    void Finish();

    std::deque<Data> notify_;
    std::function<void()> action;
};

}  // namespace BF
