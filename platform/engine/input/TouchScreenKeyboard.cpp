/*
 * Models an on-screen keyboard in memory, with at most one shown at a time. Open or a reactivation
 * makes a keyboard the current one and ends the one shown before; the TouchScreenKeyboardUser
 * calls then play the person typing on it, and do nothing when none is shown, apart from SetArea.
 * Text is kept as UTF-16, so selection and character limit count UTF-16 units, and it is converted
 * to and from UTF-8 at the edges. Edits keep the selection inside the text and avoid splitting
 * surrogate pairs.
 */
#include "engine/input/TouchScreenKeyboard.h"

#include <algorithm>
#include <optional>

#include "engine/loop/Application.h"
#include "engine/system/Screen.h"
#include "runtime/Utf16.h"

namespace engine {
namespace {

struct KeyboardState {
    // Stays set after the keyboard ends, so its final text can still be read; use Shown() to ask
    // whether it is still up.
    std::shared_ptr<TouchScreenKeyboard> current;
    bool hideInput = false;
    std::optional<Rect> area;  // set by the user's side; else the default
};
KeyboardState& K() {
    static KeyboardState s;
    return s;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The largest count <= n that does not end between the halves of a pair.
size_t CutPoint(const std::u16string& s, size_t n) {
    if (n >= s.size()) return s.size();
    // For "a" followed by a surrogate pair (3 units), n = 2 would end between the halves and
    // becomes 1. The check above guarantees that s[n] exists.
    if (n > 0 && IsHigh(s[n - 1]) && IsLow(s[n])) --n;
    return n;
}

// The pointer is borrowed from the shared current keyboard; don't keep it past a call that may
// replace that one.
TouchScreenKeyboard* Shown() {
    auto& k = K().current;
    return k && k->active() ? k.get() : nullptr;
}

}  // namespace

bool TouchScreenKeyboard::isSupported() {
    switch (Application::platform()) {
        case RuntimePlatform::Android:
        case RuntimePlatform::IPhonePlayer:
        case RuntimePlatform::tvOS: return true;
        default: return false;
    }
}

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Open(std::string_view text, TouchScreenKeyboardType type,
                                                               bool autocorrection, bool multiline, bool secure,
                                                               bool alert, std::string_view placeholder,
                                                               int32_t characterLimit) {
    if (!isSupported()) return nullptr;
    // Must run before current is replaced, because Shown() looks only there. Holders of the old
    // keyboard see LostFocus and keep its text.
    if (TouchScreenKeyboard* old = Shown()) old->End(Status::LostFocus);
    auto k = std::make_shared<TouchScreenKeyboard>();
    k->type_ = type;
    k->autocorrection_ = autocorrection;
    k->multiline_ = multiline;
    k->secure_ = secure;
    k->alert_ = alert;
    k->placeholder_ = std::string(placeholder);
    // Set before the text, which is cut to this limit as it is stored. Zero means no limit, and
    // negative values become zero.
    k->limit_ = std::max(0, characterLimit);
    k->text(text);
    K().current = k;
    return k;
}

bool TouchScreenKeyboard::hideInput() { return K().hideInput; }
void TouchScreenKeyboard::hideInput(bool value) { K().hideInput = value; }
bool TouchScreenKeyboard::visible() { return Shown() != nullptr; }
Rect TouchScreenKeyboard::area() {
    if (!Shown()) return {};
    // An area from SetArea outlasts the keyboard and applies to later ones until Reset.
    if (K().area) return *K().area;
    return Rect(0, 0, float(Screen::width()), float(Screen::height()) * 0.4f);
}
std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::current() { return K().current; }
void TouchScreenKeyboard::Reset() { K() = KeyboardState{}; }

std::string TouchScreenKeyboard::text() const { return rt::Utf16ToUtf8(text_); }
void TouchScreenKeyboard::text(std::string_view value) {
    text_ = rt::Utf8ToUtf16(value);
    Cut();
    selection_ = {int32_t(text_.size()), 0};
}
void TouchScreenKeyboard::Cut() {
    if (limit_ > 0) text_.resize(CutPoint(text_, size_t(limit_)));
    int32_t n = int32_t(text_.size());
    // Start is clamped first because the room for the length depends on it: in a text of 5 units,
    // start 4 and length 3 become 4 and 1.
    selection_.start = std::clamp(selection_.start, 0, n);
    selection_.length = std::clamp(selection_.length, 0, n - selection_.start);
}
void TouchScreenKeyboard::selection(RangeInt value) {
    selection_ = value;
    Cut();
}
void TouchScreenKeyboard::characterLimit(int32_t value) {
    limit_ = std::max(0, value);
    Cut();
}
void TouchScreenKeyboard::active(bool value) {
    if (value == active()) return;
    if (!value) {
        End(Status::LostFocus);
        return;
    }
    auto self = weak_from_this().lock();
    if (!self) return;  // not made by Open
    // The other keyboard is ended while it is still current; after the assignment below Shown()
    // could no longer find it.
    if (TouchScreenKeyboard* old = Shown()) old->End(Status::LostFocus);
    status_ = Status::Visible;
    K().current = std::move(self);  // shown again: it is the current keyboard
}
void TouchScreenKeyboard::End(Status status) {
    // The first ending wins: Done after Canceled changes nothing.
    if (status_ == Status::Visible) status_ = status;
}

void TouchScreenKeyboardUser::Type(std::string_view text) {
    TouchScreenKeyboard* k = Shown();
    if (!k) return;
    std::u16string add = rt::Utf8ToUtf16(text);
    std::u16string& t = k->text_;
    size_t start = size_t(k->selection_.start), len = size_t(k->selection_.length);
    // Typing replaces the selection. It is erased before the room is measured, so with limit 5,
    // "abcd" and one unit selected, 3 units remain and 2 more fit. Cut has kept the range inside
    // the text.
    t.erase(start, len);
    if (k->limit_ > 0) add.resize(CutPoint(add, size_t(std::max(0, k->limit_ - int32_t(t.size())))));
    t.insert(start, add);
    k->selection_ = {int32_t(start + add.size()), 0};
}
void TouchScreenKeyboardUser::Backspace() {
    TouchScreenKeyboard* k = Shown();
    if (!k) return;
    std::u16string& t = k->text_;
    size_t start = size_t(k->selection_.start), len = size_t(k->selection_.length);
    if (len == 0) {
        if (start == 0) return;
        len = 1;
        --start;
        // A caret behind a surrogate pair removes both halves: in "a" plus a pair, caret 3 becomes
        // start 1 with length 2.
        if (start > 0 && IsLow(t[start]) && IsHigh(t[start - 1])) --start, ++len;
    }
    t.erase(start, len);
    k->selection_ = {int32_t(start), 0};
}
void TouchScreenKeyboardUser::SetText(std::string_view text) {
    // Goes through text(), so the limit applies and the caret moves to the end.
    if (TouchScreenKeyboard* k = Shown()) k->text(text);
}
void TouchScreenKeyboardUser::Select(int32_t start, int32_t length) {
    if (TouchScreenKeyboard* k = Shown()) k->selection({start, length});
}
void TouchScreenKeyboardUser::Done() {
    if (TouchScreenKeyboard* k = Shown()) k->End(TouchScreenKeyboard::Status::Done);
}
void TouchScreenKeyboardUser::Cancel() {
    if (TouchScreenKeyboard* k = Shown()) k->End(TouchScreenKeyboard::Status::Canceled);
}
void TouchScreenKeyboardUser::LoseFocus() {
    if (TouchScreenKeyboard* k = Shown()) k->End(TouchScreenKeyboard::Status::LostFocus);
}
void TouchScreenKeyboardUser::SetArea(Rect area) { K().area = area; }

}  // namespace engine
