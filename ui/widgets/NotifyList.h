#pragma once
// The notice list of the UI root: short texts shown over every panel, each
// in a strip that fades in sliding down a little, stands, and fades out
// sliding further down; a newer text pushes the standing strip out once it
// has stood 0.3 s. Strips are pooled and never destroyed.
//
// Other layers post through the static AddText: it hands the text to a slot
// that a list fills on Init (the last one initialised wins, and a destroyed
// list empties it); while the slot is empty the text is logged.
// Main thread only (other threads post through App::__AddMainThread__).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/objects/Object.h"
#include "engine/tween/Tween.h"
#include "ui/panels/PanelSeams.h"

namespace engine {
class CanvasGroup;
class RectTransform;
class Text;
}  // namespace engine

namespace BF {

class NotifyItem;

class NotifyList : public CustomMonoLateUpdate, public IUIRootPart {
public:
    enum class State : int32_t { Start = 0, Remain = 1, End = 2 };
    using TextSlot = std::function<void(const std::string&)>;

    // Ignores an empty text; an exception from the slot is logged.
    static void AddText(const std::string& text);
    // Fills (or, with an empty function, clears) the slot.
    static void SetAddText(TextSlot slot);
    static bool HasAddText();

    // Stored.
    engine::Handle<NotifyItem> templateItem;
    float fadeTime = 0.2f;
    float remainTime = 2.0f;

    // Makes the queue, hides the template, takes its rectangle, deactivates
    // itself and becomes the target of AddText.
    void Init() override;
    // This list's own add: ignores an empty text, else activates the list
    // and queues the text.
    void Push(const std::string& text);
    // Drops the waiting texts; strips on screen finish normally.
    void Clear();
    NotifyItem* ShowHintGo(const std::string& text);
    NotifyItem* CreateNewHint();
    // An idle strip (activated) or a new clone of the template; appended to
    // Currents. Null (logged) without a template.
    NotifyItem* GetOrCreate();

    const std::deque<std::string>& waiting() const noexcept { return m_HintTextQue; }
    std::deque<engine::Handle<NotifyItem>> Pools;      // idle strips
    std::vector<engine::Handle<NotifyItem>> Currents;  // on screen, oldest first

protected:
    void CustomLateUpdate() override;
    void OnDestroy() override;

private:
    std::deque<std::string> m_HintTextQue;
    engine::Handle<engine::RectTransform> rectTransform;
};

class NotifyItem : public CustomMonoLateUpdate {
public:
    // Stored.
    engine::Handle<engine::Text> content;
    engine::Handle<engine::RectTransform> rect;  // the background, sized to the text
    engine::Handle<engine::CanvasGroup> canvasGroup;
    float minWidth = 300.0f;

    // Takes its rectangle, scale 1, records its anchored y, opacity 0.
    void Init();
    void OnFadeIn(const std::string& str, float fadeTime, float remainTime);
    void OnFadeOut();
    // Inactive, back at (0, startPosY), opacity 0, text empty.
    void Release();

    NotifyList::State state = NotifyList::State::Start;
    bool canEnd = false;
    bool endShow = false;
    float startPosY = 0;
    float fadeTime = 0, remainTime = 0, canEndTime = 0;

protected:
    void CustomLateUpdate() override;

private:
    void KillTweens();
    float alpha() const;
    void alpha(float a);
    float posY() const;
    void posY(float y);
    engine::Handle<engine::RectTransform> rectTransform;
    engine::Tween fade_, move_, punch_;
};

}  // namespace BF
