// [SECTION] text and settings
// [SECTION] editing
// [SECTION] keys
// [SECTION] label, window and caret mesh
// [SECTION] focus, keyboard and lifecycle
// [SECTION] pointer
#include "engine/ui/textinput/InputField.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/input/Clipboard.h"
#include "engine/log/Report.h"
#include "engine/loop/Application.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Display.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/InputModules.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Utf16.h"

namespace engine {
namespace {

// Implements an editable text box on top of a label. The working text is UTF-16 in text16_, with
// anchor_ and focus_ as unit offsets into it, and m_Text is its stored UTF-8 form. An edit adopts
// direct writes to m_Text, changes text16_, stores it, passes it to an open on-screen keyboard,
// runs the listeners and then calls UpdateLabel. UpdateLabel picks the part of the text that fits,
// hands it to the label and marks the caret mesh. LateUpdate starts edits, blinks the caret and
// polls the keyboard. Listeners may destroy the field, so callers check alive() after them.
constexpr std::u16string_view kSeparators = u" .,\t\r\n";

// UTF-16 writes a code point from 0x10000 up as a high unit followed by a low one. Positions here
// count units, so moves, cuts and deletions use these tests to avoid stopping between the two
// halves.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its lower ten bits 0xDE00. The
// caller must pass a value no greater than 0x10FFFF, since nothing is checked here.
void AppendUnits(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

// The code point at `i` (a pair as one) and its length in units; a lone
// surrogate gives itself with length 1.
char32_t CodePointAt(std::u16string_view s, size_t i, size_t& len) {
    // The index must be below the size of the text. Callers step by the returned length, which is
    // always 1 or 2, so their loops always advance.
    char16_t c = s[i];
    if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
        len = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    }
    len = 1;
    return c;
}

// The largest count <= n that does not end between the halves of a pair.
size_t CutPoint(std::u16string_view s, size_t n) {
    // For text holding a single pair, a limit of 1 gives 0: the pair is dropped whole rather than
    // leaving a lone high unit at the end.
    if (n >= s.size()) return s.size();
    if (n > 0 && IsHigh(s[n - 1]) && IsLow(s[n])) --n;
    return n;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
// A broad test: from 0xC0 on, everything counts as a letter except the multiplication and division
// signs and surrogates. Case mapping below covers only a to z, so the name rule accepts an
// accented letter but leaves its case as typed.
bool IsLetter(char32_t c) { return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !IsSurrogate(c)); }
char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

// ---- [SECTION] text and settings --------------------------------------------------

InputField::InputField() = default;
InputField::~InputField() = default;

bool InputField::alive() const { return engine::IsAlive(this); }

std::string InputField::text() const { return m_Text; }
void InputField::text(std::string_view value) {
    // A direct write to m_Text must be adopted before SetText compares. If m_Text was set to "abc"
    // while text16_ still held "xy", assigning "xy" would otherwise look like no change and leave
    // "abc" stored.
    SyncFromStored();
    SetText(rt::Utf8ToUtf16(value), true);
}
void InputField::SetTextWithoutNotify(std::string_view value) {
    SyncFromStored();
    SetText(rt::Utf8ToUtf16(value), false);
}

// Updating storedSeen_ together with m_Text marks this write as the field's own. Without it the
// next SyncFromStored would take the edit for an outside change and convert the text again.
void InputField::StoreText() {
    m_Text = rt::Utf16ToUtf8(text16_);
    storedSeen_ = m_Text;
}

// Finds direct writes to m_Text by comparing it with the last value seen. The new text is taken as
// it is, without validation, limit or callback, and only the positions are adjusted. Code that is
// about to use text16_ calls this first.
void InputField::SyncFromStored() {
    if (m_Text == storedSeen_) return;
    text16_ = rt::Utf8ToUtf16(m_Text);
    storedSeen_ = m_Text;
    ClampPositions();
}

// Keeps both positions within 0 to the text length and off the middle of a surrogate pair. In a
// text that is one pair, position 1 becomes 0. Later code indexes and erases at these positions
// without checking them again.
void InputField::ClampPositions() {
    const int32_t n = int32_t(text16_.size());
    auto fix = [&](int32_t& p) {
        p = std::clamp(p, 0, n);
        if (p > 0 && p < n && IsHigh(text16_[size_t(p - 1)]) && IsLow(text16_[size_t(p)])) --p;
    };
    fix(anchor_);
    fix(focus_);
}

Text* InputField::textComponent() const { return m_TextComponent.get(); }
void InputField::textComponent(Text* label) {
    if (m_TextComponent.get() == label) return;
    // The old label's callback has to go before the handle changes. A disabled field only stores
    // the new label, and OnEnable starts listening to it later.
    StopListeningToLabel();
    m_TextComponent = Handle<Text>(label);
    if (isActiveAndEnabled()) ListenToLabel(label);
    UpdateLabel();
}
Graphic* InputField::placeholder() const { return m_Placeholder.get(); }
void InputField::placeholder(Graphic* g) {
    m_Placeholder = Handle<Graphic>(g);
    UpdateLabel();
}

void InputField::ListenToLabel(Text* label) {
    if (!label || listenedLabel_.get() == label) return;
    StopListeningToLabel();
    listenedLabel_ = Handle<Text>(label);
    // The callback holds a handle and not a plain pointer, so if the label outlives the field the
    // lookup gives null and nothing happens.
    Handle<InputField> self(this);
    labelVertsCallback_ = label->RegisterDirtyVerticesCallback([self] {
        if (InputField* f = self.get()) f->MarkGeometryAsDirty();
    });
    label->SetHorizontalOverflow(multiLine() ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
}
void InputField::StopListeningToLabel() {
    // If the label is already destroyed the handle gives null, and only the field's own record is
    // cleared.
    if (Text* old = listenedLabel_.get()) old->UnregisterDirtyCallback(labelVertsCallback_);
    listenedLabel_ = {};
    labelVertsCallback_ = 0;
}

void InputField::characterLimit(int32_t value) {
    if (value < 0) {
        ReportError("InputField '{0}': character limit {1} refused; 0 means no limit", name(), value);
        return;
    }
    if (m_CharacterLimit == value) return;
    m_CharacterLimit = value;
    // An open keyboard enforces its own limit, so it has to be told about the new one too.
    if (keyboard_) keyboard_->characterLimit(value);
    SyncFromStored();
    // Sending the current text through SetText again lets the cut, store and callback happen in
    // one place. The limit counts UTF-16 units, and raising it changes no text.
    if (value > 0 && text16_.size() > size_t(value)) SetText(text16_, true);
}

void InputField::ApplyContentType() {
    using KT = TouchScreenKeyboardType;
    // These presets also force a single line. Standard and Autocorrected leave the line type as it
    // is, and Custom leaves all the settings alone.
    auto single = [&](InputType in, KT kt, CharacterValidation v) {
        m_LineType = LineType::SingleLine;
        m_InputType = in;
        m_KeyboardType = kt;
        m_CharacterValidation = v;
    };
    switch (m_ContentType) {
        case ContentType::Standard:
            m_InputType = InputType::Standard;
            m_KeyboardType = KT::Default;
            m_CharacterValidation = CharacterValidation::None;
            break;
        case ContentType::Autocorrected:
            m_InputType = InputType::AutoCorrect;
            m_KeyboardType = KT::Default;
            m_CharacterValidation = CharacterValidation::None;
            break;
        case ContentType::IntegerNumber: single(InputType::Standard, KT::NumberPad, CharacterValidation::Integer); break;
        case ContentType::DecimalNumber:
            single(InputType::Standard, KT::NumbersAndPunctuation, CharacterValidation::Decimal);
            break;
        case ContentType::Alphanumeric: single(InputType::Standard, KT::ASCIICapable, CharacterValidation::Alphanumeric); break;
        case ContentType::Name: single(InputType::Standard, KT::NamePhonePad, CharacterValidation::Name); break;
        case ContentType::EmailAddress: single(InputType::Standard, KT::EmailAddress, CharacterValidation::EmailAddress); break;
        case ContentType::Password: single(InputType::Password, KT::Default, CharacterValidation::None); break;
        case ContentType::Pin: single(InputType::Password, KT::NumberPad, CharacterValidation::Integer); break;
        case ContentType::Custom: break;
    }
}

// Changing one setting by hand usually means the preset no longer describes the field, so the type
// becomes Custom unless it is in the list. Setting the line type keeps Standard but turns
// IntegerNumber into Custom. An empty list switches every preset.
void InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> types) {
    if (m_ContentType == ContentType::Custom) return;
    for (ContentType t : types)
        if (t == m_ContentType) return;
    m_ContentType = ContentType::Custom;
}

void InputField::contentType(ContentType value) {
    // An enum can hold any integer once cast, so the range is checked on the number. This relies
    // on Custom being the last value.
    if (int32_t(value) < 0 || int32_t(value) > int32_t(ContentType::Custom)) {
        ReportError("InputField '{0}': content type {1} refused", name(), int32_t(value));
        return;
    }
    m_ContentType = value;
    ApplyContentType();
    if (Text* label = textComponent())
        label->SetHorizontalOverflow(multiLine() ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
    UpdateLabel();
}
void InputField::lineType(LineType value) {
    if (m_LineType == value) return;
    m_LineType = value;
    SetToCustomIfContentTypeIsNot({ContentType::Standard, ContentType::Autocorrected});
    if (Text* label = textComponent())
        label->SetHorizontalOverflow(multiLine() ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow);
    UpdateLabel();
}
void InputField::inputType(InputType value) {
    if (m_InputType == value) return;
    m_InputType = value;
    SetToCustomIfContentTypeIsNot({});
    UpdateLabel();
}
void InputField::characterValidation(CharacterValidation value) {
    if (m_CharacterValidation == value) return;
    m_CharacterValidation = value;
    SetToCustomIfContentTypeIsNot({});
}
void InputField::keyboardType(TouchScreenKeyboardType value) {
    if (m_KeyboardType == value) return;
    m_KeyboardType = value;
    SetToCustomIfContentTypeIsNot({});
}
void InputField::asteriskChar(char16_t c) {
    // Control characters and surrogates are refused. DisplayText repeats this single unit once for
    // each unit of the text, so it has to be a complete character by itself.
    if (c < 0x20 || c == 0x7F || IsSurrogate(c)) {
        ReportError("InputField '{0}': mask character U+{1:X4} refused", name(), int32_t(c));
        return;
    }
    m_AsteriskChar = c;
    UpdateLabel();
}

// Brings restored values into range and reports the changes in one message. A width of 9 becomes
// 5; a blink rate of -2 becomes 0, and one that is NaN or infinite becomes 0.85. A stored NaN
// equals nothing, itself included, so the comparison always treats it as changed.
void InputField::OnAfterRestore() {
    std::string fixed;
    if (const int32_t width = std::clamp(m_CaretWidth, 1, 5); width != m_CaretWidth) {
        fixed = rt::Format("caret width {0} to {1}", m_CaretWidth, width);
        m_CaretWidth = width;
    }
    if (const float rate = std::isfinite(m_CaretBlinkRate) ? std::max(m_CaretBlinkRate, 0.0f) : 0.85f;
        !(rate == m_CaretBlinkRate)) {
        if (!fixed.empty()) fixed += ", ";
        fixed += rt::Format("caret blink rate {0} to {1}", m_CaretBlinkRate, rate);
        m_CaretBlinkRate = rate;
    }
    if (!fixed.empty()) ReportError("InputField '{0}': stored {1}", name(), fixed);
}

void InputField::caretBlinkRate(float value) {
    if (std::isnan(value)) {
        ReportError("InputField '{0}': caret blink rate NaN refused", name());
        return;
    }
    if (m_CaretBlinkRate == value) return;
    m_CaretBlinkRate = value;
    // While editing, a new rate restarts the blink from its visible half.
    if (allowInput_) SetCaretVisible(), MarkGeometryAsDirty();
}
void InputField::caretWidth(int32_t value) {
    value = std::clamp(value, 1, 5);
    if (m_CaretWidth == value) return;
    m_CaretWidth = value;
    MarkGeometryAsDirty();
}
Color InputField::caretColor() const {
    // Without a custom colour the caret follows the label's colour. The stored one is used only
    // when there is no label.
    if (m_CustomCaretColor) return m_CaretColor;
    Text* label = textComponent();
    return label ? label->color() : m_CaretColor;
}
void InputField::caretColor(Color c) {
    m_CaretColor = c;
    MarkGeometryAsDirty();
}
void InputField::customCaretColor(bool v) {
    m_CustomCaretColor = v;
    MarkGeometryAsDirty();
}
void InputField::selectionColor(Color c) {
    m_SelectionColor = c;
    MarkGeometryAsDirty();
}

bool InputField::shouldHideMobileInput() const {
    switch (Application::platform()) {
        case RuntimePlatform::Android:
        case RuntimePlatform::IPhonePlayer:
        case RuntimePlatform::tvOS: return m_HideMobileInput;
        default: return true;
    }
}
bool InputField::shouldActivateOnSelect() const { return Application::platform() != RuntimePlatform::tvOS; }

std::string InputField::compositionString() const {
    // The current input module's source comes first, so a module with its own input also supplies
    // the composition. The global input is the fallback.
    if (EventSystem* es = EventSystem::current())
        if (BaseInputModule* m = es->currentInputModule())
            if (BaseInput* in = m->input()) return in->compositionString();
    return Input::compositionString();
}

// The composed but uncommitted characters are shown at focus_, so the visible caret lies after
// them: with focus_ at 3 and two composed units this gives 5. The stored position does not move
// until the characters are committed.
int32_t InputField::caretPosition() const { return focus_ + int32_t(rt::Utf16Length(compositionString())); }
void InputField::caretPosition(int32_t value) {
    selectionAnchorPosition(value);
    selectionFocusPosition(value);
}
int32_t InputField::selectionAnchorPosition() const { return anchor_ + int32_t(rt::Utf16Length(compositionString())); }
void InputField::selectionAnchorPosition(int32_t value) {
    // Moves are ignored during a composition, because the positions given to callers then include
    // its length and would not match offsets into text16_.
    if (!compositionString().empty()) return;
    SyncFromStored();
    anchor_ = value;
    ClampPositions();
    UpdateLabel();
}
int32_t InputField::selectionFocusPosition() const { return focus_ + int32_t(rt::Utf16Length(compositionString())); }
void InputField::selectionFocusPosition(int32_t value) {
    if (!compositionString().empty()) return;
    SyncFromStored();
    focus_ = value;
    ClampPositions();
    UpdateLabel();
}

// The result tells the caller whether the field survived its listeners. On false it must return
// without touching a member.
bool InputField::SendOnValueChanged() {
    m_OnValueChanged.Invoke(m_Text);
    return alive();
}
bool InputField::SendOnEndEdit() {
    m_OnEndEdit.Invoke(m_Text);
    return alive();
}

// ---- [SECTION] editing -------------------------------------------------------------

void InputField::SetText(std::u16string value, bool sendCallback) {
    // Filtering comes before the comparison with the current text, so a value that differs only in
    // removed characters causes no store and no callback.
    std::erase(value, u'\0');
    if (!multiLine()) std::erase_if(value, [](char16_t c) { return c == u'\n' || c == u'\r' || c == u'\t'; });
    if (m_CharacterValidation != CharacterValidation::None) {
        std::u16string out;
        out.reserve(value.size());
        // Replays the text as if it were typed at the end, with the accepted output as context.
        // With the integer rule "12a-3" becomes "123": the letter is refused, and so is a minus
        // that is not first. Lone surrogates are dropped.
        for (size_t i = 0, len = 0; i < value.size(); i += len) {
            char32_t c = CodePointAt(value, i, len);
            if (IsSurrogate(c)) continue;
            c = Validate(out, int32_t(out.size()), c);
            if (c != 0) AppendUnits(out, c);
        }
        value = std::move(out);
    }
    // The limit comes after validation so that refused characters do not use it up. CutPoint keeps
    // a pair from being split.
    if (m_CharacterLimit > 0) value.resize(CutPoint(value, size_t(m_CharacterLimit)));
    if (value == text16_) return;
    text16_ = std::move(value);
    StoreText();
    // The keyboard gets the new text and the positions are clamped before listeners run, so a
    // listener sees a consistent field.
    if (keyboard_) keyboard_->text(m_Text);
    ClampPositions();
    if (sendCallback && !SendOnValueChanged()) return;
    UpdateLabel();
}

// Tab and line break need no glyph and pass whatever the font holds. Other characters need a label
// whose active font has them, so without a label nothing else can be typed.
bool InputField::IsValidChar(char32_t c) const {
    if (c == 0 || c == 0x7F || IsSurrogate(c) || c > 0x10FFFF) return false;
    if (c == '\t' || c == '\n') return true;
    if (c < 0x20) return false;
    Text* label = textComponent();
    Font* font = label ? label->activeFont() : nullptr;
    return font && font->HasCharacter(c);
}

// Judges one character for insertion at pos and returns it, possibly with its case changed, or 0
// to refuse it. The neighbours are 0 at the ends of the text, which is how the rules recognise a
// first character.
char32_t InputField::Validate(std::u16string_view text, int32_t pos, char32_t ch) const {
    const size_t p = size_t(std::clamp(pos, 0, int32_t(text.size())));
    const char32_t prev = p > 0 ? text[p - 1] : 0;
    const char32_t next = p < text.size() ? text[p] : 0;
    switch (m_CharacterValidation) {
        case CharacterValidation::None: return ch;
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            const bool minusFirst = !text.empty() && text[0] == u'-';
            if (p == 0 && minusFirst) return 0;  // nothing goes before the sign
            if (IsDigit(ch)) return ch;
            // A minus is accepted only at the very start. The decimal rule also allows one
            // separator in the whole text, so after "1.5" both '.' and ',' are refused.
            if (ch == '-') return p == 0 ? ch : 0;
            if (m_CharacterValidation == CharacterValidation::Decimal && (ch == '.' || ch == ','))
                return text.find_first_of(u".,") == std::u16string_view::npos ? ch : 0;
            return 0;
        }
        case CharacterValidation::Alphanumeric: return IsAsciiLetter(ch) || IsDigit(ch) ? ch : 0;
        case CharacterValidation::Name:
            // The first letter and one after a space become capitals, the others small: "mary ann"
            // becomes "Mary Ann". A letter after an apostrophe counts as inside the word, so
            // "o'neil" becomes "O'neil".
            if (IsLetter(ch)) return prev == 0 || prev == ' ' ? Upper(ch) : Lower(ch);
            if (ch == ' ') return prev != 0 && prev != ' ' && prev != '\'' && next != ' ' ? ch : 0;
            if (ch == '\'')
                return prev != 0 && prev != ' ' && prev != '\'' && text.find(u'\'') == std::u16string_view::npos ? ch : 0;
            return 0;
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(ch) || IsDigit(ch)) return ch;
            // Only one '@' is allowed and it cannot come first. A dot cannot come first or touch
            // another dot, so typing "a..b" leaves "a.b".
            if (ch == '@') return p > 0 && text.find(u'@') == std::u16string_view::npos ? ch : 0;
            if (ch == '.') return p > 0 && prev != '.' && next != '.' ? ch : 0;
            constexpr std::u16string_view specials = u"!#$%&'*+-/=?^_`{|}~";
            return ch < 0x80 && specials.find(char16_t(ch)) != std::u16string_view::npos ? ch : 0;
        }
    }
    return 0;
}

void InputField::Append(char32_t c) {
    std::u16string one;
    AppendUnits(one, c);
    Append(one);
}

void InputField::Append(std::u16string_view input) {
    if (m_ReadOnly || input.empty()) return;
    // During a run of typed characters the input is only collected. OnUpdateSelected later inserts
    // the run as one edit with one callback.
    if (batching_ && batch_) {
        batch_->append(input);
        return;
    }
    SyncFromStored();
    const size_t lo = size_t(std::min(anchor_, focus_)), hi = size_t(std::max(anchor_, focus_));
    // Owned: a validation callback may set the field's text meanwhile.
    const std::u16string before = text16_.substr(0, lo), after = text16_.substr(hi);
    size_t room = kMaxInsert;
    if (m_CharacterLimit > 0) {
        // The selection is about to be replaced, so it does not count against the limit. With a
        // limit of 5 and two of five units selected, 3 are kept and 2 may be inserted.
        size_t kept = before.size() + after.size();
        room = std::min(room, kept >= size_t(m_CharacterLimit) ? 0 : size_t(m_CharacterLimit) - kept);
    }
    const bool validating = onValidateInput || m_CharacterValidation != CharacterValidation::None;
    std::u16string add, work;  // work: the whole text so far, for validation only
    if (validating) work.assign(before).append(after);
    size_t dropped = 0;
    for (size_t i = 0, len = 0; i < input.size(); i += len) {
        char32_t c = CodePointAt(input, i, len);
        if (c == '\r') {
            // The '\r' of a CR LF is skipped because the '\n' after it is inserted on the next
            // step. A lone '\r' becomes a line break itself.
            if (i + 1 < input.size() && input[i + 1] == u'\n') continue;  // CR LF is one line break
            c = '\n';
        }
        if (!multiLine() && (c == '\n' || c == '\t')) continue;
        if (!IsValidChar(c)) continue;
        const int32_t at = int32_t(before.size() + add.size());
        // A custom check takes the place of the built-in rule. It sees the text with the
        // characters accepted so far, and an exception from it is reported and costs only the
        // character at hand.
        if (onValidateInput) {
            try {
                c = onValidateInput(rt::Utf16ToUtf8(work), at, c);
            } catch (...) {
                ReportException(std::current_exception());
                c = 0;
            }
            // The check is outside code and may have destroyed the field. It may also return any
            // number, so values that are not a code point are treated as a refusal.
            if (!alive()) return;
            if (IsSurrogate(c) || c > 0x10FFFF) c = 0;
        } else if (m_CharacterValidation != CharacterValidation::None) {
            c = Validate(work, at, c);
        }
        if (c == 0) continue;
        const size_t units = c >= 0x10000 ? 2 : 1;
        // Stops at the first character that does not fit, so a pair is left out whole when only
        // one unit is free. The warning is for the fixed cap on one edit; reaching the character
        // limit is ordinary and stays silent.
        if (add.size() + units > room) {
            if (room == size_t(kMaxInsert)) dropped = input.size() - i;
            break;
        }
        // The working copy has to grow with each accepted character, or the next one would be
        // judged without it and a second decimal separator in the same paste would pass.
        if (validating) {
            std::u16string u;
            AppendUnits(u, c);
            work.insert(size_t(at), u);
        }
        AppendUnits(add, c);
    }
    if (dropped > 0)
        Report(LogType::Warning, "InputField '{0}': one edit inserts at most {1} characters; {2} were dropped", name(),
               kMaxInsert, int32_t(dropped));
    // With nothing accepted and nothing selected the text is unchanged, so it is not stored and no
    // listener runs.
    if (add.empty() && lo == hi) return;
    text16_ = std::u16string(before).append(add).append(after);
    // The caret goes behind the inserted text, and setting both positions ends the selection.
    anchor_ = focus_ = int32_t(lo + add.size());
    StoreText();
    if (keyboard_) keyboard_->text(m_Text);
    if (!SendOnValueChanged()) return;
    UpdateLabel();
}

// Changes only text16_ and the positions. The caller still has to store the text, inform the
// keyboard, run the listeners and update the label.
void InputField::Delete() {
    if (!hasTextSelection()) return;
    const size_t lo = size_t(std::min(anchor_, focus_)), hi = size_t(std::max(anchor_, focus_));
    text16_.erase(lo, hi - lo);
    anchor_ = focus_ = int32_t(lo);
}

void InputField::Backspace() {
    if (m_ReadOnly) return;
    SyncFromStored();
    if (hasTextSelection()) {
        Delete();
    } else {
        if (focus_ <= 0) return;
        int32_t p = focus_ - 1;
        // A pair is removed as one character. With the caret at 2 behind a single pair, p moves
        // from 1 to 0 and both units go.
        if (p > 0 && IsLow(text16_[size_t(p)]) && IsHigh(text16_[size_t(p - 1)])) --p;
        text16_.erase(size_t(p), size_t(focus_ - p));
        anchor_ = focus_ = p;
    }
    StoreText();
    if (keyboard_) keyboard_->text(m_Text);
    if (!SendOnValueChanged()) return;
    UpdateLabel();
}

void InputField::ForwardSpace() {
    if (m_ReadOnly) return;
    SyncFromStored();
    if (hasTextSelection()) {
        Delete();
    } else {
        // At the end of the text there is nothing to remove, so no callback is sent. Otherwise the
        // caret stays where it is and the following text moves up to it.
        if (focus_ >= int32_t(text16_.size())) return;
        size_t len = 0;
        CodePointAt(text16_, size_t(focus_), len);
        text16_.erase(size_t(focus_), len);
    }
    StoreText();
    if (keyboard_) keyboard_->text(m_Text);
    if (!SendOnValueChanged()) return;
    UpdateLabel();
}

std::u16string InputField::SelectedText() const {
    const size_t lo = size_t(std::min(anchor_, focus_)), hi = size_t(std::max(anchor_, focus_));
    return text16_.substr(lo, hi - lo);
}

void InputField::MoveLeft(bool shift, bool ctrl) {
    // Without shift a selection just collapses to its left end and the caret moves no further. The
    // label is not updated here; OnUpdateSelected does that once after all pending keys.
    if (hasTextSelection() && !shift) {
        anchor_ = focus_ = std::min(anchor_, focus_);
        return;
    }
    int32_t target;
    if (ctrl) {
        if (focus_ - 2 < 0) {
            target = 0;
        } else {
            // The search starts two units back, so a separator directly before the caret does not
            // stop the move. In "one two" the caret goes from 7 to 4, just behind the space, and
            // from there to 0.
            size_t i = text16_.find_last_of(kSeparators, size_t(focus_ - 2));
            target = i == std::u16string::npos ? 0 : int32_t(i) + 1;
        }
    } else {
        target = focus_ - 1;
        if (target > 0 && IsLow(text16_[size_t(target)]) && IsHigh(text16_[size_t(target - 1)])) --target;
    }
    target = std::max(target, 0);
    if (shift) focus_ = target;
    else anchor_ = focus_ = target;
}

void InputField::MoveRight(bool shift, bool ctrl) {
    if (hasTextSelection() && !shift) {
        anchor_ = focus_ = std::max(anchor_, focus_);
        return;
    }
    const int32_t n = int32_t(text16_.size());
    int32_t target;
    if (ctrl) {
        if (focus_ + 1 >= n) {
            target = n;
        } else {
            // Stops behind the next separator: from 0 in "one two" the space at 3 gives 4.
            // Starting one unit ahead makes the caret move on even when it stands on a separator.
            size_t i = text16_.find_first_of(kSeparators, size_t(focus_ + 1));
            target = i == std::u16string::npos ? n : int32_t(i) + 1;
        }
    } else {
        size_t len = 1;
        // A pair is crossed in one step. At the end of the text the length stays 1 and the later
        // minimum keeps the caret at the end.
        if (focus_ < n) CodePointAt(text16_, size_t(focus_), len);
        target = focus_ + int32_t(len);
    }
    target = std::min(target, n);
    if (shift) focus_ = target;
    else anchor_ = focus_ = target;
}

// Finds the last line starting at or before the position, using the layout of the full text that
// UpdateLabel leaves in generator_. In multi-line fields that covers lines outside the visible
// part as well.
int32_t InputField::LineOf(int32_t pos) const {
    const auto& lines = generator_.lines();
    int32_t line = 0;
    for (int32_t i = 0; i < int32_t(lines.size()); ++i)
        if (lines[size_t(i)].startCharIdx <= pos) line = i;
    return line;
}

// The position on `line` nearest below the caret's x: the first character
// whose cursor lies at or right of `x`, else the line's end.
int32_t InputField::PositionOnLine(int32_t line, float x) const {
    const auto& chars = generator_.characters();
    const auto& lines = generator_.lines();
    const int32_t n = int32_t(text16_.size());
    const int32_t s = lines[size_t(line)].startCharIdx;
    // The next line's start less one keeps the caret on this line. In "ab\ncd" the second line
    // starts at 3, so the first one ends at 2, before the break.
    const int32_t e = line + 1 < int32_t(lines.size()) ? lines[size_t(line + 1)].startCharIdx - 1 : n;
    for (int32_t i = s; i < e && size_t(i) < chars.size(); ++i)
        if (chars[size_t(i)].cursorPos.x >= x) return i;
    return e;
}

// Moves the caret one line up (delta -1) or down (+1); from the first or
// last line it goes to the start or end of the text.
void InputField::MoveVertical(bool shift, int32_t delta, bool toEnd) {
    // A selection first collapses to the end that lies in the direction of travel, and the move
    // starts from there.
    if (hasTextSelection() && !shift)
        anchor_ = focus_ = delta < 0 ? std::min(anchor_, focus_) : std::max(anchor_, focus_);
    int32_t target = delta < 0 ? 0 : int32_t(text16_.size());
    const auto& chars = generator_.characters();
    const auto& lines = generator_.lines();
    // Moving by line needs a layout that covers the caret. Without one, or on a single line, the
    // target stays the start or end of the text.
    if (multiLine() && size_t(focus_) < chars.size() && !lines.empty()) {
        const int32_t to = LineOf(focus_) + delta;
        if (to >= 0 && to < int32_t(lines.size())) target = PositionOnLine(to, chars[size_t(focus_)].cursorPos.x);
        else if (!toEnd) target = focus_;
    }
    if (shift) focus_ = target;
    else anchor_ = focus_ = target;
    // The target comes from glyph positions and could fall inside a pair, so it is corrected here.
    ClampPositions();
}

void InputField::MoveUp(bool shift) { MoveVertical(shift, -1); }

void InputField::MoveDown(bool shift) { MoveVertical(shift, +1); }

void InputField::MoveTextStart(bool shift) {
    focus_ = 0;
    if (!shift) anchor_ = 0;
    UpdateLabel();
}
void InputField::MoveTextEnd(bool shift) {
    SyncFromStored();
    focus_ = int32_t(text16_.size());
    if (!shift) anchor_ = focus_;
    UpdateLabel();
}
void InputField::SelectAll() {
    SyncFromStored();
    // The caret goes to the start and the anchor to the end, so a text longer than the label shows
    // its beginning when everything is selected.
    anchor_ = int32_t(text16_.size());
    focus_ = 0;
    UpdateLabel();
}

// ---- [SECTION] keys ----------------------------------------------------------------

InputField::EditState InputField::KeyPressed(const KeyEvent& e) {
    // Shortcuts use the command key on this platform and control elsewhere. They also need alt and
    // shift to be up; any other combination falls through to the character handling below.
    const bool mac = Application::platform() == RuntimePlatform::OSXPlayer;
    const bool ctrl = mac ? e.command() : e.control();
    const bool shift = e.shift(), alt = e.alt();
    const bool ctrlOnly = ctrl && !alt && !shift;
    const bool secret = m_InputType == InputType::Password;
    switch (e.keyCode) {
        case KeyCode::Backspace: Backspace(); return EditState::Continue;
        case KeyCode::Delete: ForwardSpace(); return EditState::Continue;
        case KeyCode::Home: MoveTextStart(shift); return EditState::Continue;
        case KeyCode::End: MoveTextEnd(shift); return EditState::Continue;
        case KeyCode::A:
            if (ctrlOnly) {
                SelectAll();
                return EditState::Continue;
            }
            break;
        case KeyCode::C:
            if (ctrlOnly) {
                // A password is never put on the clipboard, but the key still counts as handled.
                if (!secret) Clipboard::text(rt::Utf16ToUtf8(SelectedText()));
                return EditState::Continue;
            }
            break;
        case KeyCode::V:
            if (ctrlOnly) {
                PasteText(Clipboard::text());
                return EditState::Continue;
            }
            break;
        case KeyCode::X:
            if (ctrlOnly) {
                if (!secret) Clipboard::text(rt::Utf16ToUtf8(SelectedText()));
                // Delete only edits the working text, so the usual sequence of store, keyboard,
                // listeners and label follows here. A read-only field has already copied by now
                // and keeps its text.
                if (!m_ReadOnly && hasTextSelection()) {
                    Delete();
                    StoreText();
                    if (keyboard_) keyboard_->text(m_Text);
                    if (!SendOnValueChanged()) return EditState::Continue;
                    UpdateLabel();
                }
                return EditState::Continue;
            }
            break;
        case KeyCode::LeftArrow: MoveLeft(shift, ctrl); return EditState::Continue;
        case KeyCode::RightArrow: MoveRight(shift, ctrl); return EditState::Continue;
        case KeyCode::UpArrow: MoveUp(shift); return EditState::Continue;
        case KeyCode::DownArrow: MoveDown(shift); return EditState::Continue;
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            // Only the newline line type lets Return insert a break. The other types, including
            // the remaining multi-line one, finish the edit.
            if (m_LineType != LineType::MultiLineNewline) return EditState::Finish;
            break;
        // The flag makes DeactivateInputField put back the text from the start of the edit.
        case KeyCode::Escape: wasCanceled_ = true; return EditState::Finish;
        default: break;
    }
    char32_t c = e.character;
    if (!multiLine() && (c == '\t' || c == '\r' || c == '\n')) return EditState::Continue;
    // The values '\r' and 3 are both taken as a line break. Validity is tested afterwards because
    // 3 by itself would be refused as a control character.
    if (c == '\r' || c == 3) c = '\n';
    if (IsValidChar(c)) Append(c);
    else if (c == 0 && !compositionString().empty()) UpdateLabel();
    return EditState::Continue;
}

void InputField::PasteText(std::string_view utf8) {
    if (m_ReadOnly) return;
    std::u16string units;
    // The reserve is capped by the size of one edit, so a huge clipboard does not claim its full
    // length up front.
    units.reserve(std::min(utf8.size(), size_t(kMaxInsert) * 4));
    size_t dropped = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        size_t at = pos;
        char32_t c = rt::NextCodePoint(utf8, pos);
        // The decoder returns the replacement character for ill-formed bytes, yet that character
        // can also be present in the text. Comparing the source bytes tells the two apart, so a
        // real one is kept.
        const bool illFormed = c == rt::ReplacementChar && utf8.substr(at, pos - at) != "\xEF\xBF\xBD";
        const bool control = c < 0x20 ? c != '\t' && c != '\n' && c != '\r' : c == 0x7F;
        if (illFormed || control) {
            ++dropped;
            continue;
        }
        AppendUnits(units, c);
    }
    if (dropped > 0)
        Report(LogType::Warning,
               "InputField '{0}': {1} pasted characters dropped (control characters or ill-formed text)", name(),
               int32_t(dropped));
    // Line break, validation and limit rules are left to Append, so pasted text is treated like
    // typed text.
    Append(units);
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
    if (!isFocused()) return;
    if (keyboard_) {  // the on-screen keyboard is the source of the text
        eventData.Use();
        return;
    }
    SyncFromStored();
    bool consumed = false;
    std::u16string typed;  // consecutive characters go in as one edit
    // Inserts the collected characters and returns false if a listener destroyed the field.
    // Batching is switched off first, since Append would otherwise put the text back into the
    // batch.
    auto flush = [&] {
        if (typed.empty()) return true;
        std::u16string chunk;
        chunk.swap(typed);
        batching_ = false;
        Append(chunk);
        return alive();
    };
    KeyEvent e;
    while (Input::PopKeyEvent(e)) {
        if (e.type == KeyEvent::Type::KeyDown) {
            consumed = true;
            const bool plain = e.keyCode == KeyCode::None && e.character != 0;
            // Any other key first inserts what was typed before it, which keeps the order. For
            // 'a', 'b', Backspace, "ab" goes in as one edit and Backspace then removes the 'b'.
            if (!plain && !flush()) return;
            batching_ = plain;
            batch_ = &typed;
            EditState s = KeyPressed(e);
            batching_ = false;
            // batch_ points at a local string, so it must not stay set after the call.
            batch_ = nullptr;
            if (!alive()) return;
            if (s == EditState::Finish) {
                if (!flush()) return;
                DeactivateInputField();
                if (!alive()) return;
                // Events behind the finishing key stay in the queue and are not typed into this
                // field.
                break;
            }
        } else if ((e.type == KeyEvent::Type::ValidateCommand || e.type == KeyEvent::Type::ExecuteCommand) &&
                   e.commandName == "SelectAll") {
            if (!flush()) return;
            // The validate step only claims the command. The selection happens on execute.
            if (e.type == KeyEvent::Type::ExecuteCommand) SelectAll();
            consumed = true;
        }
    }
    if (!flush()) return;
    if (consumed) UpdateLabel();
    eventData.Use();
}

// ---- [SECTION] label, window and caret mesh ----------------------------------------

std::u16string InputField::DisplayText() const {
    std::u16string shown;
    // A composition belongs to the field being edited, so it is shown only while input is allowed.
    std::u16string comp = rt::Utf8ToUtf16(allowInput_ ? compositionString() : std::string());
    if (m_InputType == InputType::Password) {
        // One mask unit stands for each UTF-16 unit, the composition included, so caret offsets
        // fit the masked text without conversion.
        shown.assign(text16_.size() + comp.size(), m_AsteriskChar);
        return shown;
    }
    if (comp.empty()) return text16_;
    shown = text16_;
    shown.insert(size_t(std::clamp(focus_, 0, int32_t(shown.size()))), comp);
    return shown;
}

void InputField::UpdateLabel() {
    Text* label = textComponent();
    // The flag stops re-entry: enabling the placeholder and setting the label below can lead back
    // here before the window is complete.
    if (!label || !label->activeFont() || preventLabelUpdate_) return;
    preventLabelUpdate_ = true;
    measured_ = false;
    shownFull_ = DisplayText();
    const int32_t n = int32_t(shownFull_.size());
    // The placeholder depends on the displayed text, so it already disappears when a composition
    // begins in an empty field.
    if (Graphic* p = placeholder()) p->enabled(shownFull_.empty());
    if (!allowInput_) drawStart_ = 0, drawEnd_ = n;
    std::u16string_view window;
    if (n > 0) {
        Rect rc = label->rectTransform() ? label->rectTransform()->rect() : Rect();
        TextGenerationSettings s = label->GetGenerationSettings({rc.width, rc.height});
        s.generateOutOfBounds = true;
        // A single line needs only the advances near the caret (measured
        // from the font); lines, for moves by line, need the whole layout.
        if (multiLine() || label->resizeTextForBestFit) {
            // Every line, also those below the rectangle: moves by line and the window use them.
            TextGenerationSettings whole = s;
            // Truncation would leave out the lines below the label, and then the caret could not
            // move to them.
            if (multiLine()) whole.verticalOverflow = VerticalWrapMode::Overflow;
            generator_.PopulateUtf16(shownFull_, whole);
        }
        else measureSettings_ = s, measured_ = true;
        // The window is moved only while editing, and caretPosition counts the composition, so the
        // composed characters stay in view. An idle field gives the label the whole text.
        if (allowInput_) {
            if (multiLine()) SetDrawLinesToContainCaretPosition(std::clamp(caretPosition(), 0, n));
            else SetDrawRangeToContainCaretPosition(std::clamp(caretPosition(), 0, n));
        } else {
            drawStart_ = 0, drawEnd_ = n;
        }
        drawStart_ = std::clamp(drawStart_, 0, n);
        drawEnd_ = std::clamp(drawEnd_, drawStart_, n);
        window = std::u16string_view(shownFull_).substr(size_t(drawStart_), size_t(drawEnd_ - drawStart_));
        if (allowInput_) SetCaretVisible();
    } else {
        drawStart_ = drawEnd_ = 0;
        // Laying out an empty text clears the previous layout, so line moves cannot use glyphs
        // that no longer exist.
        generator_.PopulateUtf16(u"", label->GetGenerationSettings({0, 0}));
    }
    // The label holds only the visible part, so its own text must not be read as the field's
    // value.
    label->SetText(rt::Utf16ToUtf8(window));
    preventLabelUpdate_ = false;
    MarkGeometryAsDirty();
}

// Returns the advance of one unit of the displayed text in layout units, either from the finished
// layout or, for a plain single line, straight from the font. The second way avoids laying out a
// long text on each edit.
float InputField::UnitAdvance(int32_t i) {
    if (!measured_) {
        const auto& chars = generator_.characters();
        return size_t(i) < chars.size() ? chars[size_t(i)].charWidth : 0;
    }
    const TextGenerationSettings& s = measureSettings_;
    const char16_t u = shownFull_[size_t(i)];
    if (IsLow(u) && i > 0 && IsHigh(shownFull_[size_t(i - 1)])) return 0;  // the pair's advance is on its first unit
    size_t len = 0;
    const char32_t c = CodePointAt(shownFull_, size_t(i), len);
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
    // The font is asked in pixels and the advance is scaled back. At size 14 and scale 2 the
    // request is for 28, and an advance of 16 pixels counts as 8 units.
    const int32_t size = int32_t(std::lround(float(s.fontSize) * scale));
    if (!s.font || size <= 0) return 0;
    CharacterInfo info;
    // A glyph not yet in the atlas is requested and looked up once more. If it is still missing,
    // the unit counts as having no width.
    if (!s.font->GetCharacterInfo(c, info, size, s.fontStyle)) {
        s.font->RequestCharactersInTexture(std::u16string_view(shownFull_).substr(size_t(i), len), size, s.fontStyle);
        if (!s.font->GetCharacterInfo(c, info, size, s.fontStyle)) return 0;
    }
    return float(info.advance) / scale;
}

void InputField::SetDrawRangeToContainCaretPosition(int32_t caret) {
    const int32_t n = int32_t(shownFull_.size());
    // The layout has one entry more than the text, for the position after its end. With fewer
    // entries the advances are incomplete, so the whole text is shown.
    if (!measured_ && generator_.characters().size() < size_t(n) + 1) {
        drawStart_ = 0, drawEnd_ = n;
        return;
    }
    Text* label = textComponent();
    const float width = label && label->rectTransform() ? label->rectTransform()->rect().width : 0;
    drawStart_ = std::clamp(drawStart_, 0, n);
    drawEnd_ = std::clamp(drawEnd_, drawStart_, n);
    auto pairAt = [&](int32_t i) { return i > 0 && i < n && IsLow(shownFull_[size_t(i)]) && IsHigh(shownFull_[size_t(i - 1)]); };
    // The caret has passed the right edge, so the window ends at the caret and is filled
    // leftwards. With 10 units a character, a width of 50 and the caret at 12, a window of 0 to 5
    // becomes 7 to 12.
    if (caret > drawEnd_ || (caret == drawEnd_ && drawStart_ > 0)) {
        drawEnd_ = caret;
        drawStart_ = drawEnd_;
        float w = 0;
        while (drawStart_ > 0) {
            w += UnitAdvance(drawStart_ - 1);
            if (w > width) break;
            --drawStart_;
        }
        // A start inside a pair moves right, since taking in the whole pair could exceed the
        // width.
        if (pairAt(drawStart_)) ++drawStart_;
        // The window may have room to its right again (after a deletion).
    } else {
        // The start moves only if the caret lies before it, and the window is then filled to the
        // right: a caret at 3 turns 7 to 12 into 3 to 8. An end that splits a pair moves back.
        if (caret < drawStart_) drawStart_ = caret;
        if (pairAt(drawStart_)) --drawStart_;
        drawEnd_ = drawStart_;
        float w = 0;
        while (drawEnd_ < n) {
            w += UnitAdvance(drawEnd_);
            if (w > width) break;
            ++drawEnd_;
        }
        if (pairAt(drawEnd_)) --drawEnd_;
        // In a label too narrow for even one character the window still has to reach the caret.
        if (drawEnd_ < caret) drawEnd_ = caret;
    }
}

// Multi-line: the window is whole lines of the laid-out text, moved like the
// single-line window but by lines, as many as the label's height holds (at
// least the caret's line).
void InputField::SetDrawLinesToContainCaretPosition(int32_t caret) {
    const int32_t n = int32_t(shownFull_.size());
    const auto& lines = generator_.lines();
    Text* label = textComponent();
    if (lines.empty() || !label || !label->rectTransform()) {
        drawStart_ = 0, drawEnd_ = n;
        return;
    }
    const float height = label->rectTransform()->rect().height;
    const float scale = std::max(label->pixelsPerUnit(), 1e-6f);
    const int32_t count = int32_t(lines.size());
    // Line starts are clamped because the window is cut from the displayed text with these
    // offsets. A line's end is the next line's start, so its break belongs to it.
    auto startOf = [&](int32_t line) { return std::clamp(lines[size_t(line)].startCharIdx, 0, n); };
    auto endOf = [&](int32_t line) { return line + 1 < count ? startOf(line + 1) : n; };
    // From the top of line a to the bottom of line b.
    auto span = [&](int32_t a, int32_t b) {
        // Line tops are in layout units but heights are in pixels, hence the division. With tops 0
        // and -12, a height of 20 and scale 2, the two lines span 0 - (-12 - 10) = 22.
        return lines[size_t(a)].topY - (lines[size_t(b)].topY - float(lines[size_t(b)].height) / scale);
    };
    auto lineOf = [&](int32_t pos) {
        int32_t line = 0;
        for (int32_t i = 0; i < count; ++i)
            if (startOf(i) <= pos) line = i;
        return line;
    };
    drawStart_ = std::clamp(drawStart_, 0, n);
    drawEnd_ = std::clamp(drawEnd_, drawStart_, n);
    const int32_t caretLine = lineOf(caret);
    int32_t first, last;
    // A caret at the window's end can already be on the next line. In "ab\ncd" with only the first
    // line shown, the window is 0 to 3 and a caret at 3 starts the second line, so the window must
    // move down.
    if (caret > drawEnd_ || (caret == drawEnd_ && caretLine > lineOf(std::max(drawEnd_ - 1, 0)))) {
        last = caretLine;
        first = last;
        while (first > 0 && span(first - 1, last) <= height) --first;
    } else {
        // Moving up, the caret's line becomes the first one; otherwise the first line stays and
        // the window is filled downwards. Both branches begin with one line, so a line taller than
        // the label is still shown.
        first = caret < drawStart_ ? caretLine : lineOf(drawStart_);
        last = first;
        while (last + 1 < count && span(first, last + 1) <= height) ++last;
    }
    drawStart_ = startOf(first);
    drawEnd_ = endOf(last);
}

void InputField::MarkGeometryAsDirty() {
    // The caret object is created on first need, and only during an edit. Outside one, an existing
    // caret is still marked so that it can redraw as empty.
    if (allowInput_ && isActiveAndEnabled()) EnsureCaret();
    if (InputFieldCaret* c = caret_.get()) c->SetVerticesDirty();
}

void InputField::EnsureCaret() {
    if (caret_) return;
    Text* label = textComponent();
    if (!label) return;
    SceneObject* go = SceneObject::CreateUI(sceneObject()->name() + " Input Caret");
    go->hideFlags(HideFlags::DontSave);
    go->layer(sceneObject()->layer());
    go->transform()->SetParent(label->transform()->parent(), false);
    // Siblings draw in order, so as the first one the caret object lies behind the label and the
    // selection colour does not cover the text.
    go->transform()->SetAsFirstSibling();
    // The parent may be a layout group, which would otherwise give the caret object a place of its
    // own and move the label.
    go->AddComponent<LayoutElement>()->ignoreLayout(true);
    InputFieldCaret* c = go->AddComponent<InputFieldCaret>();
    c->field = Handle<InputField>(this);
    c->raycastTarget(false);
    caret_ = Handle<InputFieldCaret>(c);
    AlignCaret();
}

void InputField::AlignCaret() {
    InputFieldCaret* c = caret_.get();
    Text* label = textComponent();
    if (!c || !label) return;
    auto* to = static_cast<RectTransform*>(c->transform());
    auto* from = label->rectTransform();
    if (!from) return;
    // This runs in every late update, so each property is compared before it is written and an
    // unmoved label causes no transform changes.
    if (to->localRotation() != from->localRotation()) to->localRotation(from->localRotation());
    if (to->localScale() != from->localScale()) to->localScale(from->localScale());
    if (to->anchorMin() != from->anchorMin()) to->anchorMin(from->anchorMin());
    if (to->anchorMax() != from->anchorMax()) to->anchorMax(from->anchorMax());
    if (to->pivot() != from->pivot()) to->pivot(from->pivot());
    if (to->sizeDelta() != from->sizeDelta()) to->sizeDelta(from->sizeDelta());
    if (to->anchoredPosition() != from->anchoredPosition()) to->anchoredPosition(from->anchoredPosition());
    if (to->localPosition() != from->localPosition()) to->localPosition(from->localPosition());
}

void InputField::DestroyCaret() {
    if (InputFieldCaret* c = caret_.get()) {
        // The link back is cleared before the object is destroyed, so if its mesh is still built
        // once more it stays empty.
        c->field = {};
        Object::Destroy(c->sceneObject());
    }
    caret_ = {};
}

void InputFieldCaret::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (InputField* f = field.get()) f->GenerateCaretMesh(vh);
}

void InputField::GenerateCaretMesh(VertexHelper& vh) {
    Text* label = textComponent();
    if (!allowInput_ || !label || !label->rectTransform()) return;
    // The caret is drawn for the phone's own input box, not over it.
    if (TouchScreenKeyboard::isSupported() && !m_HideMobileInput) return;
    const Rect rc = label->rectTransform()->rect();
    TextGenerationSettings s = label->GetGenerationSettings({rc.width, rc.height});
    s.generateOutOfBounds = true;
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
    TextGenerator& gen = windowGenerator_;
    // Lays out just the visible part, so indices into it are offsets from drawStart_. Pointer hits
    // are looked up in this same layout, which keeps clicks and caret in agreement.
    gen.PopulateUtf16(std::u16string_view(shownFull_).substr(size_t(drawStart_), size_t(drawEnd_ - drawStart_)), s);
    const auto& chars = gen.characters();
    const auto& lines = gen.lines();
    auto quad = [&](float x0, float x1, float bottom, float top, Color c) {
        const int32_t base = int32_t(vh.currentVertCount());
        const Color32 c32 = Color32(c);
        vh.AddVert({x0, top, 0}, c32, {0, 1});
        vh.AddVert({x1, top, 0}, c32, {1, 1});
        vh.AddVert({x1, bottom, 0}, c32, {1, 0});
        vh.AddVert({x0, bottom, 0}, c32, {0, 0});
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
    };
    auto lineOf = [&](int32_t idx) {
        int32_t line = 0;
        for (int32_t i = 0; i < int32_t(lines.size()); ++i)
            if (lines[size_t(i)].startCharIdx <= idx) line = i;
        return line;
    };
    auto lineBox = [&](int32_t line, float& bottom, float& top) {
        // Without any line the box starts at the rect's top and is one font size high, so an empty
        // field can still show a caret.
        if (lines.empty()) {
            top = rc.yMax();
            bottom = top - float(label->fontSize);
            return;
        }
        top = lines[size_t(line)].topY;
        bottom = top - float(lines[size_t(line)].height) / scale;
    };
    if (anchor_ == focus_) {
        if (!caretVisible_) return;
        // The layout has an entry behind the last character, so a caret at the end finds its place
        // there. The clamp keeps the index valid if the window and the caret disagree.
        const int32_t idx = std::clamp(caretPosition() - drawStart_, 0, std::max(0, int32_t(chars.size()) - 1));
        float x = chars.empty() ? rc.xMin() : chars[size_t(idx)].cursorPos.x;
        // The width is set in pixels, so at scale 2 a width of 1 is half a unit. The minimum that
        // follows keeps the caret within the label's right edge.
        const float w = float(m_CaretWidth) / scale;
        x = std::min(x, rc.xMax() - w);
        float bottom, top;
        lineBox(lineOf(idx), bottom, top);
        quad(x, x + w, bottom, top, caretColor());
        // The IME window goes to the caret on the display the canvas draws to.
        int32_t displayHeight = Screen::height();
        if (Canvas* canvas = label->canvas()) {
            const int32_t d = canvas->targetDisplay();
            if (d > 0 && d < Display::count()) displayHeight = Display::renderingHeight(d);
        }
        Input::compositionCursorPos({x, float(displayHeight) - top});
        return;
    }
    // The final entry only marks the end position, so it is not counted as shown text.
    const int32_t n = int32_t(chars.size()) - 1;  // units shown
    const int32_t lo = std::clamp(std::min(anchor_, focus_) - drawStart_, 0, std::max(n, 0));
    const int32_t hi = std::clamp(std::max(anchor_, focus_) - drawStart_, 0, std::max(n, 0));
    for (int32_t i = lo; i < hi;) {
        const int32_t line = lineOf(i);
        const int32_t lineEnd = line + 1 < int32_t(lines.size()) ? lines[size_t(line + 1)].startCharIdx : n;
        // Each line gets its own quad, ending at the selection's end or the line's. Taking at
        // least i + 1 makes the loop advance even if a line has no characters.
        const int32_t end = std::max(i + 1, std::min(hi, lineEnd));
        const UICharInfo& first = chars[size_t(i)];
        const UICharInfo& last = chars[size_t(end - 1)];
        float bottom, top;
        lineBox(line, bottom, top);
        quad(first.cursorPos.x, last.cursorPos.x + last.charWidth, bottom, top, m_SelectionColor);
        i = end;
    }
}

void InputField::SetCaretVisible() {
    caretVisible_ = true;
    // Restarting the clock keeps the caret solid right after typing or moving, rather than leaving
    // it in a hidden phase.
    blinkStart_ = Time::unscaledTimeAsDouble();
}

void InputField::UpdateBlink() {
    bool want = true;
    if (allowInput_ && m_CaretBlinkRate > 0) {
        // The rate is in blinks per second: 0.85 gives a period of about 1.18 seconds, visible for
        // the first 0.59. A rate of 0 leaves the caret on.
        const double period = 1.0 / double(m_CaretBlinkRate);
        const double t = Time::unscaledTimeAsDouble() - blinkStart_;
        want = std::fmod(std::max(t, 0.0), period) < period / 2;
    }
    if (want == caretVisible_) return;
    caretVisible_ = want;
    // A selection is drawn without a caret, so a blink needs no new mesh then.
    if (!hasTextSelection()) MarkGeometryAsDirty();
}

float InputField::preferredWidth() const {
    Text* label = textComponent();
    if (!label) return 0;
    // Measures the full displayed text and not the label's own, which may hold only the visible
    // part. Otherwise scrolling would change the field's preferred size.
    return layoutGenerator_.GetPreferredWidth(rt::Utf16ToUtf8(DisplayText()), label->GetGenerationSettings({0, 0}));
}
float InputField::preferredHeight() const {
    Text* label = textComponent();
    if (!label || !label->rectTransform()) return 0;
    const Rect rc = label->rectTransform()->rect();
    return layoutGenerator_.GetPreferredHeight(rt::Utf16ToUtf8(DisplayText()),
                                               label->GetGenerationSettings({rc.width, 0}));
}

// ---- [SECTION] focus, keyboard and lifecycle ----------------------------------------

void InputField::ActivateInputField() {
    Text* label = textComponent();
    if (!label || !label->activeFont() || !isActiveAndEnabled() || !IsInteractable()) return;
    // An edit whose keyboard was closed gets the same keyboard back, with the current text.
    if (allowInput_ && keyboard_ && !keyboard_->active()) {
        keyboard_->active(true);
        keyboard_->text(m_Text);
    }
    // The edit does not start here; the next LateUpdate starts it. A caller therefore still sees
    // the field unfocused right after this call.
    shouldActivateNextUpdate_ = true;
}

void InputField::ActivateInputFieldInternal() {
    EventSystem* es = EventSystem::current();
    if (!es) return;
    if (es->currentSelectedGameObject() != sceneObject()) {
        // Selecting runs handlers that may destroy the field, hence the check. They can also set
        // the activation flag again, which the next LateUpdate clears without effect because the
        // edit has begun.
        es->SetSelectedGameObject(sceneObject());
        if (!alive()) return;
    }
    SyncFromStored();
    if (TouchScreenKeyboard::isSupported()) {
        if (Input::touchSupported()) TouchScreenKeyboard::hideInput(shouldHideMobileInput());
        std::string hint;
        if (auto* t = dynamic_cast<Text*>(placeholder())) hint = t->GetText();
        keyboard_ = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, m_InputType == InputType::AutoCorrect,
                                              multiLine(), m_InputType == InputType::Password, false, hint,
                                              m_CharacterLimit);
        // With an on-screen keyboard the caret goes to the end of the text. Otherwise the whole
        // text is selected, so that typing replaces it.
        anchor_ = focus_ = int32_t(text16_.size());
        if (keyboard_) keyboard_->selection({focus_, 0});
    } else {
        Input::imeCompositionMode(IMECompositionMode::On);
        anchor_ = int32_t(text16_.size());
        focus_ = 0;
    }
    allowInput_ = true;
    // Kept so that a cancelled edit can be undone.
    originalText_ = text16_;
    wasCanceled_ = false;
    SetCaretVisible();
    UpdateLabel();
}

void InputField::DeactivateInputField() {
    if (!allowInput_) return;
    hasDoneFocusTransition_ = false;
    // Cleared before any listener or selection change, so a nested call returns at the top and the
    // end of the edit is announced once.
    allowInput_ = false;
    if (Graphic* p = placeholder()) p->enabled(text16_.empty());
    // The keyboard is detached before it is closed, so restoring the text below does not write to
    // it.
    std::shared_ptr<TouchScreenKeyboard> k = std::move(keyboard_);
    if (k) k->active(false);
    if (textComponent() && IsInteractable()) {
        if (wasCanceled_) {
            // The old text is restored before the end-edit event, so its listeners receive the
            // restored text and not the rejected one. The value listeners are told about the
            // change as well.
            SetText(originalText_, true);
            if (!alive()) return;
        }
        anchor_ = focus_ = 0;
        Input::imeCompositionMode(IMECompositionMode::Auto);
        if (!SendOnEndEdit()) return;
    }
    UpdateLabel();
    MarkGeometryAsDirty();
}

void InputField::UpdateKeyboard() {
    // On a platform with an on-screen keyboard, an edit without one cannot go on, so it ends.
    if (!keyboard_) {
        EndEditing();
        return;
    }
    if (keyboard_->active()) {
        const std::string typed = keyboard_->text();
        if (typed != m_Text) {
            if (m_ReadOnly) {
                keyboard_->text(m_Text);
            } else {
                // While it is detached, SetText does not write the text back into the keyboard it
                // came from. If a listener ends the edit, DeactivateInputField finds no keyboard,
                // which is why it is closed here.
                std::shared_ptr<TouchScreenKeyboard> k = std::move(keyboard_);  // detached while applying
                SetText(rt::Utf8ToUtf16(typed), true);
                if (!alive()) return;
                if (!allowInput_) {  // a listener ended the edit
                    k->active(false);
                    return;
                }
                keyboard_ = std::move(k);
                // Validation or the limit may have changed what was typed, and only then is the
                // keyboard corrected.
                if (keyboard_->text() != m_Text) keyboard_->text(m_Text);
                RangeInt sel = keyboard_->selection();
                anchor_ = sel.start, focus_ = sel.end();
                ClampPositions();
                UpdateLabel();
            }
        } else {
            RangeInt sel = keyboard_->selection();
            int32_t a = sel.start, f = sel.end();
            if (a != anchor_ || f != focus_) {
                // The text is the same but the user moved the selection on the keyboard, so the
                // positions follow and the caret starts a fresh blink.
                anchor_ = a, focus_ = f;
                ClampPositions();
                SetCaretVisible();
                UpdateLabel();
            }
        }
        if (keyboard_ && keyboard_->active()) return;
    }
    // The cancelled status has to be noted before the edit ends, because that decides whether the
    // old text returns.
    if (keyboard_ && keyboard_->status() == TouchScreenKeyboard::Status::Canceled) wasCanceled_ = true;
    EndEditing();
}

void InputField::EndEditing() {
    EventSystem* es = EventSystem::current();
    if (es && es->currentSelectedGameObject() == sceneObject() && !es->alreadySelecting()) {
        // Clearing the selection normally ends the edit through OnDeselect, and the call below
        // then returns at once. It does the work itself if the field was not selected or a
        // selection change is already running.
        es->SetSelectedGameObject(nullptr);  // the deselect ends the edit
        if (!alive()) return;
    }
    DeactivateInputField();
}

void InputField::Awake() {
    Selectable::Awake();
    SyncFromStored();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    SyncFromStored();
    // The window starts as the whole text, and UpdateLabel clamps it to what is displayed.
    drawStart_ = 0;
    drawEnd_ = int32_t(text16_.size());
    if (Text* label = textComponent()) ListenToLabel(label);
    UpdateLabel();
}

void InputField::OnDisable() {
    // Listening stops first, so label changes made while the edit ends do not come back here. The
    // edit is ended last because its listeners may destroy the field.
    StopListeningToLabel();
    DestroyCaret();
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::OnDestroy() {
    DestroyCaret();
    if (keyboard_) keyboard_->active(false);
    keyboard_.reset();
    Selectable::OnDestroy();
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    SyncFromStored();
    AlignCaret();
    // The request is cleared before it is acted on, so it cannot start a second edit. After
    // activation the method returns, and blinking and keyboard polling begin with the next update.
    if (shouldActivateNextUpdate_) {
        shouldActivateNextUpdate_ = false;
        if (!allowInput_) {
            ActivateInputFieldInternal();
            return;
        }
    }
    UpdateBlink();
    if (!allowInput_) return;
    // An open keyboard handles composition itself, so it counts as empty here. The label is
    // updated only when the composition differs from the one last shown.
    const std::string comp = keyboard_ ? std::string() : compositionString();
    if (comp != lastComposition_) {
        lastComposition_ = comp;
        UpdateLabel();
    }
    if (TouchScreenKeyboard::isSupported()) UpdateKeyboard();
}

void InputField::DoStateTransition(SelectionState state, bool instant) {
    // Once pressed, the field keeps its selected look until DeactivateInputField clears the flag,
    // so moving the pointer away during an edit does not change it.
    if (hasDoneFocusTransition_) state = SelectionState::Selected;
    else if (state == SelectionState::Pressed) hasDoneFocusTransition_ = true;
    Selectable::DoStateTransition(state, instant);
}

void InputField::OnSelect(BaseEventData& eventData) {
    Selectable::OnSelect(eventData);
    if (!alive()) return;
    if (shouldActivateOnSelect()) ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& eventData) {
    // The edit ends before the base class handles the deselect. Its listeners may destroy the
    // field, so the base call depends on the check.
    DeactivateInputField();
    if (!alive()) return;
    Selectable::OnDeselect(eventData);
}

void InputField::OnSubmit(BaseEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    if (!isFocused()) shouldActivateNextUpdate_ = true;
}

// ---- [SECTION] pointer -------------------------------------------------------------

bool InputField::MayDrag(const PointerEventData& e) const {
    // With an on-screen keyboard open, the pointer may place the caret only if the phone's own
    // input box is hidden; otherwise editing happens in that box.
    return IsActive() && IsInteractable() && e.button == PointerEventData::InputButton::Left && textComponent() &&
           (!keyboard_ || m_HideMobileInput);
}

// Turns a point in the label's space into a position in the displayed text by searching the
// visible layout and adding drawStart_.
int32_t InputField::GetCharacterIndexFromPosition(Vector2 local) const {
    const auto& chars = windowGenerator_.characters();
    const auto& lines = windowGenerator_.lines();
    if (lines.empty() || chars.empty()) return drawStart_;
    const int32_t n = int32_t(chars.size()) - 1;
    const float scale = textComponent() ? std::max(textComponent()->pixelsPerUnit(), 1e-6f) : 1;
    int32_t line = 0;
    if (multiLine()) {
        line = -1;
        for (int32_t i = 0; i < int32_t(lines.size()); ++i) {
            const float top = lines[size_t(i)].topY, bottom = top - float(lines[size_t(i)].height) / scale;
            if (local.y > bottom) {
                line = i;
                // The spacing above a line belongs to the nearer of the two lines.
                if (i > 0 && local.y > top) {
                    const float prevBottom = lines[size_t(i - 1)].topY - float(lines[size_t(i - 1)].height) / scale;
                    // With the previous line's bottom at -10 and this line's top at -14, the gap
                    // is split at -12: a point at -11 belongs to the line above.
                    if (local.y - top > (prevBottom - top) / 2) line = i - 1;
                }
                break;
            }
        }
        // A point below the last line gives the end of the visible text.
        if (line < 0) return drawStart_ + n;
    }
    const int32_t start = lines[size_t(line)].startCharIdx;
    int32_t end = line + 1 < int32_t(lines.size()) ? lines[size_t(line + 1)].startCharIdx : n;
    const std::u16string_view shown = std::u16string_view(shownFull_).substr(size_t(drawStart_));
    // A line's closing break is left out, so a click to the right of the text puts the caret
    // before the break and not on the next line.
    if (end > start && size_t(end - 1) < shown.size() && shown[size_t(end - 1)] == u'\n') --end;
    for (int32_t i = start; i < end; ++i)
        if (chars[size_t(i)].cursorPos.x + chars[size_t(i)].charWidth / 2 > local.x) return drawStart_ + i;
    return drawStart_ + end;
}

void InputField::SetFocusFromPointer(const PointerEventData& e, bool moveAnchor) {
    Text* label = textComponent();
    if (!label || !label->rectTransform()) return;
    const Camera* cam = nullptr;
    if (BaseRaycaster* r = e.pointerPressRaycast.module.get()) cam = r->eventCamera();
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(label->rectTransform(), e.position, cam, local))
        return;
    // The layout normally comes from the caret's mesh. If that has not been built yet, the same
    // part of the text is laid out here.
    if (windowGenerator_.characters().empty()) {
        const Rect rc = label->rectTransform()->rect();
        windowGenerator_.PopulateUtf16(
            std::u16string_view(shownFull_).substr(size_t(drawStart_), size_t(drawEnd_ - drawStart_)),
            label->GetGenerationSettings({rc.width, rc.height}));
    }
    focus_ = GetCharacterIndexFromPosition(local);
    // A press moves both ends and so clears the selection. A drag leaves the anchor in place and
    // extends the selection from it.
    if (moveAnchor) anchor_ = focus_;
    ClampPositions();
}

void InputField::OnPointerDown(PointerEventData& e) {
    if (!MayDrag(e)) return;
    // Read before the selection changes below. Only a press in a field already being edited places
    // the caret; the first one leads to an activation, which sets the positions itself.
    const bool hadFocus = allowInput_;
    Selectable::OnPointerDown(e);
    if (!alive()) return;
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != sceneObject()) {
        es->SetSelectedGameObject(sceneObject(), e);
        if (!alive()) return;
    }
    if (TouchScreenKeyboard::isSupported() && (!keyboard_ || !keyboard_->active())) {
        ActivateInputField();  // the keyboard opens with the edit
        return;
    }
    if (hadFocus) {
        SetFocusFromPointer(e, true);
        UpdateLabel();
    }
    e.Use();
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    ActivateInputField();
}

void InputField::OnBeginDrag(PointerEventData& e) {
    if (!MayDrag(e)) return;
    updateDrag_ = true;
}

void InputField::OnDrag(PointerEventData& e) {
    if (!MayDrag(e) || !allowInput_) return;
    SetFocusFromPointer(e, false);
    UpdateLabel();
    e.Use();
}

void InputField::OnEndDrag(PointerEventData& e) {
    if (!MayDrag(e)) return;
    updateDrag_ = false;
}

}  // namespace engine
