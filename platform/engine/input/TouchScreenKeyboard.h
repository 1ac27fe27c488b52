#pragma once
// The on-screen keyboard of the phone platforms.
//
// Supported on Android, iPhone and tvOS (Application::platform); elsewhere
// Open gives null. One keyboard is shown at a time: opening another, or
// closing one from code (active = false), ends the shown one with status
// LostFocus. The user's side is scripted through TouchScreenKeyboardUser
// (tests, a device backend): typing, selecting, Done, Cancel, focus lost.
//
// Text is UTF-8; the selection and the character limit count UTF-16 code
// units, and a cut never splits a surrogate pair. The text is never logged
// (a secure keyboard holds passwords). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/Rect.h"

namespace engine {

enum class TouchScreenKeyboardType : int32_t {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    Social = 9,
    Search = 10,
    DecimalPad = 11,
};

struct RangeInt {
    int32_t start = 0;
    int32_t length = 0;
    int32_t end() const noexcept { return start + length; }
    friend bool operator==(const RangeInt&, const RangeInt&) = default;
};

class TouchScreenKeyboard : public std::enable_shared_from_this<TouchScreenKeyboard> {
public:
    enum class Status : int32_t { Visible = 0, Done = 1, Canceled = 2, LostFocus = 3 };

    static bool isSupported();
    // Shows a keyboard; null where none is supported. A negative limit is
    // taken as 0 (none).
    static std::shared_ptr<TouchScreenKeyboard> Open(std::string_view text,
                                                     TouchScreenKeyboardType type = TouchScreenKeyboardType::Default,
                                                     bool autocorrection = true, bool multiline = false,
                                                     bool secure = false, bool alert = false,
                                                     std::string_view placeholder = {}, int32_t characterLimit = 0);
    // Whether the platform's own text box above the keyboard is hidden.
    static bool hideInput();
    static void hideInput(bool value);
    // Whether a keyboard is shown, and the screen area it covers (pixels
    // from the lower left; all zero while none is shown).
    static bool visible();
    static Rect area();
    // The keyboard opened last (shown or not), or null.
    static std::shared_ptr<TouchScreenKeyboard> current();
    // No keyboard, input box shown, the default area.
    static void Reset();

    std::string text() const;
    void text(std::string_view value);  // cut to the limit; the selection goes to the end
    RangeInt selection() const noexcept { return selection_; }
    void selection(RangeInt value);  // clamped to the text
    int32_t characterLimit() const noexcept { return limit_; }
    void characterLimit(int32_t value);  // cuts the text; negative is 0
    Status status() const noexcept { return status_; }
    bool active() const noexcept { return status_ == Status::Visible; }
    // false hides it (status LostFocus); true shows it again (Visible).
    void active(bool value);
    bool canGetSelection() const noexcept { return true; }
    bool canSetSelection() const noexcept { return true; }

    TouchScreenKeyboardType type() const noexcept { return type_; }
    bool autocorrection() const noexcept { return autocorrection_; }
    bool multiline() const noexcept { return multiline_; }
    bool secure() const noexcept { return secure_; }
    bool alert() const noexcept { return alert_; }
    const std::string& placeholder() const noexcept { return placeholder_; }

    // Use Open.
    TouchScreenKeyboard() = default;

private:
    friend class TouchScreenKeyboardUser;
    void Cut();
    void End(Status status);
    std::u16string text_;
    RangeInt selection_;
    int32_t limit_ = 0;
    Status status_ = Status::Visible;
    TouchScreenKeyboardType type_ = TouchScreenKeyboardType::Default;
    bool autocorrection_ = true, multiline_ = false, secure_ = false, alert_ = false;
    std::string placeholder_;
};

// The user's side of the shown keyboard; every call does nothing while no
// keyboard is shown.
class TouchScreenKeyboardUser {
public:
    // Replaces the selection with `text` (cut to the limit), caret after it.
    static void Type(std::string_view text);
    // Removes the selection, else the code point before the caret.
    static void Backspace();
    // The user's whole text at once (an autocorrection, a paste).
    static void SetText(std::string_view text);
    static void Select(int32_t start, int32_t length);
    static void Done();
    static void Cancel();
    static void LoseFocus();
    // The area a shown keyboard covers; by default the lower 40 % of the screen.
    static void SetArea(Rect area);
};

}  // namespace engine
