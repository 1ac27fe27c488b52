#pragma once
// The framework's text input: the engine field's label, caret, pointer and
// keyboard handling, with its own editing rules.
//
// [LIMIT]   One limit, TextParserCharacterLimit, counted the way the rich-text
//           parser counts visible characters (a unit above 127 counts 2, an
//           emoticon 1). Setting text cuts it with the parser (plain text and
//           emoticons only: other markup makes the set fail, logged, and the
//           old text stays); lowering the limit cuts nothing until the next set.
// [TYPING]  Characters go in one at a time: never a surrogate, never one of
//           "#{}<>", at most 16382 units, none once the count reaches the
//           limit; onValidateInput may replace a character or drop it (0).
//           Every insertion notifies onValueChanged.
// [KEYS]    Backspace, Delete, Home/End, Ctrl-A/C/V/X (Command on macOS),
//           arrows (Ctrl by words), Return ends all but a newline field,
//           Escape ends and restores the text from when editing began.
// [KEYBOARD] The on-screen keyboard's text loses "#{}<>" before it is applied
//           and the filtered text is written back, so player text never
//           carries markup; a keyboard text the limit's cut refuses is logged
//           once and the keyboard gets the field's text back.
// [FRAMES]  The late step (activation, caret alignment, keyboard sync) runs
//           from a late callback of the frame-callback manager, registered
//           while the field is enabled; without a manager it runs from the
//           engine's late update. A dragged pointer outside the label scrolls
//           the caret one character (single-line, every 0.05 s of real time)
//           or one line (multi-line, every 0.1 s).
// No content types, no masking: a password entry uses the engine field's
// Password type. Positions count UTF-16 code units. Main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/timers/TimerFrame.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/ui/textinput/InputField.h"
#include "runtime/Routine.h"

namespace engine {
class Camera;
}

namespace BF {

class InputFieldEx : public engine::InputField {
public:
    // Characters that typing and pasting never insert (markup starts).
    static constexpr std::u16string_view m_kSeparators = u"#{}<>";
    // Word boundaries of the word-wise caret moves.
    static constexpr std::u16string_view kSeparators = u" .,\t\r\n";
    // The most units typing makes the text.
    static constexpr int32_t kMaxTypedLength = 16382;

    // Sets the text; notifies (and validates) when `isNotify`.
    void SetTextValue(std::string_view input, bool isNotify);

    int32_t TextParserCharacterLimit() const noexcept { return m_TextParserCharacterLimit; }
    // 0 is none; a negative limit is refused (logged). The text is not cut now.
    void TextParserCharacterLimit(int32_t value);
    int32_t TextParserCharacterLength() const noexcept { return m_TextParserCharacterLength; }
    // May be negative: the cut counts every unit 1, the length counts units above 127 as 2.
    int32_t TextParserRemainLength() const noexcept {
        return m_TextParserCharacterLimit - m_TextParserCharacterLength;
    }

    // With a selection and without Shift, first to its left / right end. A
    // single-line field goes to the start / end; a multi-line one to the
    // nearest character in x on the line above / below, and from the first /
    // last line to the start / end, or nowhere without goToFirstChar /
    // goToLastChar.
    void MoveUp(bool shift, bool goToFirstChar);
    void MoveDown(bool shift, bool goToLastChar);

    // Seconds of real time between two steps of the drag scroll.
    static constexpr float kDragPaceSingleLine = 0.05f;
    static constexpr float kDragPaceMultiLine = 0.1f;
    bool dragPositionOutOfBounds() const noexcept { return m_DragPositionOutOfBounds; }
    bool dragScrolling() const noexcept { return dragRunning_; }
    // Whether the late step runs from the frame-callback manager.
    bool hasLateCallback() const noexcept { return bool(late_update); }

    void OnDrag(engine::PointerEventData& eventData) override;

    // Stored.
    int32_t m_TextParserCharacterLimit = 0;

protected:
    void Awake() override;
    void OnAfterRestore() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    // The late step: the keyboard's markup filter and refused texts, then the
    // engine field's late step.
    void CustomLateUpdate();
    void MoveUp(bool shift) override { MoveUp(shift, true); }
    void MoveDown(bool shift) override { MoveDown(shift, true); }

    EditState KeyPressed(const engine::KeyEvent& e) override;
    void SetText(std::u16string value, bool sendCallback) override;
    void Append(std::u16string_view input) override;
    void Backspace() override;
    void ForwardSpace() override;
    void UpdateLabel() override;

    // Puts `c` in place of the selection, notifies and refreshes.
    void Insert(char16_t c);

private:
    // The whole text's count (and whether it holds only units that count alone).
    void Recount();
    // The count after units were inserted or removed: by their weights while
    // the text holds only such units, else the whole text again.
    void CountInserted(char16_t c);
    void CountRemoved(std::u16string_view removed);
    // m_Text and the keyboard follow text16_ (at once, or at the end of an append).
    void Store();
    void Flush();
    // False when the field was destroyed by a listener.
    bool Notify();

    int32_t m_TextParserCharacterLength = 0;
    bool plain_ = true;        // text16_ holds only units whose counts add up
    bool pending_ = false;     // text16_ changed inside an append, not yet stored
    bool appending_ = false;   // the label is refreshed once after the whole append
    std::string lastRefused_;  // the last keyboard text the cut refused (logged once)

    rt::Routine MouseDragOutsideRect(engine::Handle<InputFieldEx> self);
    void StopDragScroll();

    BF::TimerFrame::Handle late_update;
    engine::RoutineHandle m_DragCoroutine;
    rt::Ref<engine::WaitForSecondsRealtime> m_WaitForSecondsRealtime;
    bool m_DragPositionOutOfBounds = false;
    bool dragRunning_ = false;  // the drag-scroll routine has not ended
    engine::Vector2 dragPosition_;               // the last dragged pointer, in screen pixels
    engine::Handle<engine::Camera> dragCamera_;  // the camera of the press, null for an overlay
};

}  // namespace BF
