#pragma once
// The base of the UI controls that can be pressed, hovered and selected.
//
// A selectable is in one of five states, worked out from its flags:
// disabled when not interactable (its own flag and every canvas group above
// it), else pressed while the pointer is down on it, else selected while the
// event system has it selected, else highlighted while the pointer is over it,
// else normal. Each change runs DoStateTransition, which by default tints the
// target graphic (its canvas renderer's colour), swaps the target image's
// sprite, or does nothing. A tint is instant unless the colour block has a fade
// duration; then it runs over that many unscaled seconds, one step per frame.
//
// Navigation is explicit only: each direction names its target, and a move
// event selects the target when it is active and interactable (none and the
// automatic modes find nothing). Every enabled selectable is in a list of all
// selectables, in enabling order (a disabled one leaves by swapping in the
// last). Main thread only.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "runtime/Routine.h"

namespace engine {

class Graphic;
class Image;
class Sprite;
class Selectable;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    // Scales the state colour (1 to 5).
    float colorMultiplier = 1;
    // Seconds a tint takes; 0 is instant.
    float fadeDuration = 0;

    static ColorBlock defaultColorBlock() { return {}; }
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

struct SpriteState {
    Handle<Sprite> highlightedSprite;
    Handle<Sprite> pressedSprite;
    Handle<Sprite> selectedSprite;
    Handle<Sprite> disabledSprite;
    friend bool operator==(const SpriteState&, const SpriteState&) = default;
};

struct Navigation {
    enum class Mode : int32_t { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
    Mode mode = Mode::Automatic;
    Handle<Selectable> selectOnUp;
    Handle<Selectable> selectOnDown;
    Handle<Selectable> selectOnLeft;
    Handle<Selectable> selectOnRight;

    static Navigation defaultNavigation() { return {}; }
    friend bool operator==(const Navigation&, const Navigation&) = default;
};

class Selectable : public Behaviour,
                   public IMoveHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition : int32_t { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class SelectionState : int32_t { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    // The enabled selectables (destroyed ones never appear).
    static std::vector<Selectable*> allSelectablesArray();
    static int32_t allSelectableCount();
    // Fills `out` (emptied first); returns the count.
    static int32_t AllSelectablesNoAlloc(std::vector<Selectable*>& out);

    const Navigation& navigation() const noexcept { return m_Navigation; }
    void navigation(const Navigation& n);
    Transition transition() const noexcept { return m_Transition; }
    void transition(Transition t);
    const ColorBlock& colors() const noexcept { return m_Colors; }
    void colors(const ColorBlock& c);  // NaN or negative fade refused
    const SpriteState& spriteState() const noexcept { return m_SpriteState; }
    void spriteState(const SpriteState& s);
    Graphic* targetGraphic() const noexcept { return m_TargetGraphic.get(); }
    void targetGraphic(Graphic* g);
    // The target graphic as an image, or null.
    Image* image() const;

    bool interactable() const noexcept { return m_Interactable; }
    void interactable(bool v);
    // Its own flag and the canvas groups above it allow interaction.
    virtual bool IsInteractable() const;
    // Active and enabled.
    bool IsActive() const noexcept { return isActiveAndEnabled(); }

    SelectionState currentSelectionState() const;
    bool isPointerInside() const noexcept { return isPointerInside_; }
    bool isPointerDown() const noexcept { return isPointerDown_; }
    bool hasSelection() const noexcept { return hasSelection_; }

    // Explicit navigation targets (null unless the mode is explicit).
    virtual Selectable* FindSelectableOnLeft() const;
    virtual Selectable* FindSelectableOnRight() const;
    virtual Selectable* FindSelectableOnUp() const;
    virtual Selectable* FindSelectableOnDown() const;

    // Selects this object in the current event system (refused while a
    // selection is running there).
    virtual void Select();

    void OnMove(AxisEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

    // Stored.
    Navigation m_Navigation;
    Transition m_Transition = Transition::ColorTint;
    ColorBlock m_Colors;
    SpriteState m_SpriteState;
    bool m_Interactable = true;
    Handle<Graphic> m_TargetGraphic;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    const MessageTable* messageTable() const override;
    void OnCanvasGroupChanged();
    void OnTransformParentChanged();

    // Shows `state`: the tint, the sprite or nothing, by transition.
    virtual void DoStateTransition(SelectionState state, bool instant);
    // Forgets pointer and selection and shows the plain look at once.
    virtual void InstantClearState();
    // Runs the transition for the current state (not instant).
    void EvaluateAndTransitionToSelectionState();
    bool IsHighlighted() const { return isPointerInside_ && !isPointerDown_ && !hasSelection_; }
    bool IsPressed() const { return IsActive() && isPointerDown_; }

private:
    void Navigate(AxisEventData& eventData, Selectable* target);
    void StartColorTween(Color target, bool instant);
    void DoSpriteSwap(Sprite* sprite);
    rt::Routine FadeTint(Color from, Color to, float duration);
    void Register();
    void Unregister();

    bool groupsAllowInteraction_ = true;
    bool isPointerInside_ = false;
    bool isPointerDown_ = false;
    bool hasSelection_ = false;
    bool registered_ = false;
    RoutineHandle fade_;
};

}  // namespace engine
