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
// No content types, no masking: a password entry uses the engine field's
// Password type. Positions count UTF-16 code units. Main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ui/textinput/InputField.h"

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

    // Stored.
    int32_t m_TextParserCharacterLimit = 0;

protected:
    void Awake() override;
    void OnAfterRestore() override;
    void LateUpdate() override;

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
};

}  // namespace BF
