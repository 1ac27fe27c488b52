/*
 * Edits a UTF-16 text and keeps the stored UTF-8 text, the parser-weighted length and the
 * on-screen keyboard in step with it. Typed input runs from KeyPressed through Append to Insert,
 * and each edit then updates the count, stores, notifies and refreshes the label, in that order.
 * During an append, storing waits until a listener or validator needs the text, and the label
 * waits for the end. Listeners and validators may destroy the field, so members are used after
 * such a call only once it is known to be alive. The drag scroll and the late callback hold
 * handles for the same reason.
 */
#include "uiinput/InputFieldEx.h"

#include <algorithm>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/input/Clipboard.h"
#include "engine/log/Report.h"
#include "engine/loop/Application.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"
#include "runtime/Utf16.h"
#include "uiinput/richtext/TextParser.h"

namespace BF {

using engine::KeyCode;

namespace {

bool IsSurrogateUnit(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
bool IsMarkup(char16_t c) {
    return InputFieldEx::m_kSeparators.find(c) != std::u16string_view::npos;
}
// Units the parser reads as plain text whatever surrounds them, so that a
// text of only such units counts as the sum of their weights.
bool CountsAlone(char16_t c) {
    // Wider than m_kSeparators: square brackets and the backslash can be typed, but a text holding
    // one is counted by the parser as a whole.
    return c >= u' ' && c != 0x7F && !IsSurrogateUnit(c) &&
           std::u16string_view(u"#<>{}[]\\").find(c) == std::u16string_view::npos;
}
int32_t Weight(char16_t c) {
    // Has to agree with the parser's count, or the running length would drift from what Recount
    // finds: 'a' adds 1, U+4E2D adds 2.
    return c <= 127 ? 1 : 2;
}

}  // namespace

void InputFieldEx::SetTextValue(std::string_view input, bool isNotify) {
    if (isNotify)
        text(input);
    else
        SetTextWithoutNotify(input);
}

void InputFieldEx::TextParserCharacterLimit(int32_t value) {
    if (value < 0) {
        Log::Error("InputFieldEx '{0}': a text limit of {1} refused; the limit stays {2}", name(), value,
                   m_TextParserCharacterLimit);
        return;
    }
    m_TextParserCharacterLimit = value;
}

void InputFieldEx::Awake() {
    InputField::Awake();
    Recount();
}

void InputFieldEx::OnAfterRestore() {
    InputField::OnAfterRestore();
    if (m_TextParserCharacterLimit < 0) {
        Log::Error("InputFieldEx '{0}': stored text limit {1} is negative; no limit is used", name(),
                   m_TextParserCharacterLimit);
        m_TextParserCharacterLimit = 0;
    }
    // The length is not a registered field, so it has to be worked out again from the restored
    // text.
    Recount();
}

void InputFieldEx::Recount() {
    // From the edited units: m_Text may not follow them yet.
    m_TextParserCharacterLength = ZEL::TextParser::ParserValidTextLength(rt::Utf16ToUtf8(text16_));
    plain_ = std::all_of(text16_.begin(), text16_.end(), CountsAlone);
}

void InputFieldEx::CountInserted(char16_t c) {
    // In a plain text of length 5, inserting U+4E2D gives 7 without parsing. A unit that does not
    // count alone leads to Recount, which clears plain_; from then on each insertion recounts the
    // text until a recount finds only plain units again. The unit must already be in text16_,
    // because Recount reads it from there.
    if (plain_ && CountsAlone(c))
        m_TextParserCharacterLength += Weight(c);
    else
        Recount();
}

void InputFieldEx::CountRemoved(std::u16string_view removed) {
    // Runs after the erase: the recount reads what is left, while the quick way needs the removed
    // units themselves.
    if (!plain_) return Recount();
    for (char16_t c : removed) m_TextParserCharacterLength -= Weight(c);
}

void InputFieldEx::Store() {
    pending_ = true;
    // Inside an append the edit is only marked, so pasting many characters need not convert the
    // whole text for each one.
    if (!appending_) Flush();
}

void InputFieldEx::Flush() {
    if (!pending_) return;
    pending_ = false;
    StoreText();
    if (engine::TouchScreenKeyboard* k = touchScreenKeyboard()) k->text(m_Text);
}

bool InputFieldEx::Notify() {
    // Without listeners nothing needs the stored text yet: an append stores it once at its end.
    if (onValueChanged().GetRuntimeListenerCount() == 0 && onValueChanged().GetPersistentEventCount() == 0)
        return true;
    // Listeners may read the stored text, so it has to be current before they are called.
    Flush();
    return SendOnValueChanged();
}

// ---- setting the text

void InputFieldEx::SetText(std::u16string value, bool sendCallback) {
    // An equal text ends here with no validation, no notification and the caret where it was.
    if (value == text16_) return;
    std::erase(value, u'\0');
    if (!multiLine()) std::erase_if(value, [](char16_t c) { return c == u'\n' || c == u'\t'; });
    std::string utf8 = rt::Utf16ToUtf8(value);
    if (m_TextParserCharacterLimit > 0) {
        std::optional<std::string> cut =
            ZEL::TextParser::SubValidTextString(utf8, m_TextParserCharacterLimit);
        // Leaving before text16_ is assigned keeps the old text, count and caret as they were.
        if (!cut) {
            Log::Error(
                "InputFieldEx '{0}': text refused: under a limit only plain text and emoticons are kept; "
                "the text stays as it was",
                name());
            return;
        }
        utf8 = std::move(*cut);
    }
    text16_ = rt::Utf8ToUtf16(utf8);
    // This text replaces any edit still waiting from an append, so a later Flush has nothing left
    // to store.
    pending_ = false;
    StoreText();
    if (sendCallback && onValidateInput) {
        // Validation reads a copy and rebuilds the text from the returned characters. The
        // validator sees only the part accepted so far, and the position it gets is the end of
        // that part.
        const std::u16string source = text16_;
        std::u16string built;
        for (size_t i = 0; i < source.size(); ++i) {
            char32_t c = source[i];
            if (IsSurrogateUnit(source[i]) && i + 1 < source.size() && source[i] < 0xDC00 &&
                source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
                // Joins a surrogate pair so that the validator sees one character: D83D DE00 gives
                // 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone surrogate is passed on as it is.
                c = 0x10000 + ((char32_t(source[i]) - 0xD800) << 10) + (char32_t(source[i + 1]) - 0xDC00);
                ++i;
            }
            char32_t r = 0;
            try {
                r = onValidateInput(rt::Utf16ToUtf8(built), int32_t(built.size()), c);
            } catch (...) {
                engine::ReportException(std::current_exception());
                // A validator that throws loses only the character at hand; the rest of the text
                // is still processed.
                r = 0;
            }
            if (!engine::IsAlive(this)) return;
            if (r == 0 || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) continue;
            if (r >= 0x10000) {
                // The way back into a pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
                // D83D and lower ten bits DE00.
                built.push_back(char16_t(0xD800 + ((r - 0x10000) >> 10)));
                built.push_back(char16_t(0xDC00 + ((r - 0x10000) & 0x3FF)));
            } else {
                built.push_back(char16_t(r));
            }
        }
        text16_ = std::move(built);
        StoreText();
    }
    Recount();
    if (engine::TouchScreenKeyboard* k = touchScreenKeyboard()) k->text(m_Text);
    // Done before notifying, so a listener never meets a caret or selection that belonged to the
    // old, perhaps longer, text.
    anchor_ = focus_ = int32_t(text16_.size());
    if (sendCallback && !Notify()) return;
    UpdateLabel();
}

// ---- typing

void InputFieldEx::Append(std::u16string_view input) {
    // A listener may append again while this append runs. Only the outermost call clears the flag,
    // stores and refreshes the label; an inner one leaves that to it.
    const bool outer = !appending_;
    appending_ = true;
    const engine::Handle<InputFieldEx> self(this);
    for (char16_t c : input) {
        if (c < u' ' && c != u'\t' && c != u'\n' && c != u'\r') continue;
        if (IsSurrogateUnit(c)) continue;
        if (int32_t(text16_.size()) >= kMaxTypedLength) break;
        // Tested before each character, not against its weight: with limit 10 and length 9, a unit
        // of weight 2 still goes in and makes 11, and the next one stops the loop.
        if (m_TextParserCharacterLimit > 0 && m_TextParserCharacterLength >= m_TextParserCharacterLimit)
            break;
        if (IsMarkup(c)) continue;
        char32_t r = c;
        if (onValidateInput) {
            // The validator is given m_Text, which lags behind text16_ until the characters
            // already inserted are stored.
            Flush();
            try {
                r = onValidateInput(m_Text, std::min(anchor_, focus_), c);
            } catch (...) {
                engine::ReportException(std::current_exception());
                r = 0;
            }
            if (!self.get()) return;
            // A replacement takes one unit: surrogates and beyond are dropped.
            if (r == 0 || r > 0xFFFF || IsSurrogateUnit(char16_t(r))) continue;
        }
        Insert(char16_t(r));
        // Insert notifies listeners; if one destroyed the field, even appending_ must not be
        // touched any more.
        if (!self.get()) return;
    }
    if (!outer) return;
    appending_ = false;
    Flush();
    UpdateLabel();
}

void InputFieldEx::Insert(char16_t c) {
    if (hasTextSelection()) {
        // Copied before Delete takes it out of the text, because CountRemoved needs the units. The
        // length is corrected here so that CountInserted adds to the right sum.
        const std::u16string removed = SelectedText();
        Delete();
        CountRemoved(removed);
    }
    const int32_t at = std::clamp(anchor_, 0, int32_t(text16_.size()));
    text16_.insert(size_t(at), 1, c);
    anchor_ = focus_ = std::min(at + 1, int32_t(text16_.size()));
    CountInserted(c);
    Store();
    if (!Notify()) return;
    UpdateLabel();
}

void InputFieldEx::UpdateLabel() {
    // Insert asks for a refresh after each character; during an append those requests end here,
    // and Append makes a single one after clearing the flag.
    if (appending_) return;
    InputField::UpdateLabel();
}

void InputFieldEx::Backspace() {
    std::u16string removed;
    if (hasTextSelection()) {
        removed = SelectedText();
        Delete();
    } else {
        // At the start of the text there is nothing to remove, and no listener is told.
        if (focus_ <= 0) return;
        // With a pair at units 3 and 4 and the caret at 5, p starts at 4, steps back to 3, and
        // both units go.
        int32_t p = std::min(focus_, int32_t(text16_.size())) - 1;
        // Programmatic text may hold a pair: it goes as one.
        if (p > 0 && text16_[size_t(p)] >= 0xDC00 && text16_[size_t(p)] <= 0xDFFF &&
            text16_[size_t(p - 1)] >= 0xD800 && text16_[size_t(p - 1)] < 0xDC00)
            --p;
        removed = text16_.substr(size_t(p), size_t(focus_ - p));
        text16_.erase(size_t(p), size_t(focus_ - p));
        anchor_ = focus_ = p;
    }
    CountRemoved(removed);
    Store();
    if (!Notify()) return;
    UpdateLabel();
}

void InputFieldEx::ForwardSpace() {
    std::u16string removed;
    if (hasTextSelection()) {
        removed = SelectedText();
        Delete();
    } else {
        if (focus_ >= int32_t(text16_.size())) return;
        size_t n = 1;
        const char16_t c = text16_[size_t(focus_)];
        if (c >= 0xD800 && c < 0xDC00 && size_t(focus_) + 1 < text16_.size() &&
            text16_[size_t(focus_) + 1] >= 0xDC00 && text16_[size_t(focus_) + 1] <= 0xDFFF)
            n = 2;
        removed = text16_.substr(size_t(focus_), n);
        // The caret stays put, as the following units slide up to it.
        text16_.erase(size_t(focus_), n);
    }
    CountRemoved(removed);
    Store();
    if (!Notify()) return;
    UpdateLabel();
}

// ---- keys

InputFieldEx::EditState InputFieldEx::KeyPressed(const engine::KeyEvent& e) {
    const bool mac = engine::Application::platform() == engine::RuntimePlatform::OSXPlayer;
    const bool ctrl = mac ? e.command() : e.control();
    const bool shift = e.shift();
    // With Alt or Shift also held, the letter shortcuts leave the switch and reach the character
    // path below. AltGr, which Windows reports as Ctrl with Alt, can thus still type.
    const bool ctrlOnly = ctrl && !e.alt() && !shift;
    switch (e.keyCode) {
        case KeyCode::Backspace:
            Backspace();
            return EditState::Continue;
        case KeyCode::Delete:
            ForwardSpace();
            return EditState::Continue;
        case KeyCode::Home:
            MoveTextStart(shift);
            return EditState::Continue;
        case KeyCode::End:
            MoveTextEnd(shift);
            return EditState::Continue;
        case KeyCode::A:
            if (!ctrlOnly) break;
            SelectAll();
            return EditState::Continue;
        case KeyCode::C:
            if (!ctrlOnly) break;
            engine::Clipboard::text(rt::Utf16ToUtf8(SelectedText()));
            return EditState::Continue;
        case KeyCode::V:
            if (!ctrlOnly) break;
            PasteText(engine::Clipboard::text());
            return EditState::Continue;
        case KeyCode::X: {
            if (!ctrlOnly) break;
            // Taken once for both the clipboard and the count, since Delete removes it from the
            // text.
            const std::u16string removed = SelectedText();
            engine::Clipboard::text(rt::Utf16ToUtf8(removed));
            Delete();
            CountRemoved(removed);
            Store();
            if (!SendOnValueChanged()) return EditState::Continue;
            UpdateLabel();
            return EditState::Continue;
        }
        case KeyCode::LeftArrow:
            MoveLeft(shift, ctrl);
            return EditState::Continue;
        case KeyCode::RightArrow:
            MoveRight(shift, ctrl);
            return EditState::Continue;
        case KeyCode::UpArrow:
            MoveUp(shift, true);
            return EditState::Continue;
        case KeyCode::DownArrow:
            MoveDown(shift, true);
            return EditState::Continue;
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            // In a newline field the key leaves the switch and is inserted as a line break further
            // down.
            if (m_LineType != LineType::MultiLineNewline) return EditState::Finish;
            break;
        case KeyCode::Escape:
            return InputField::KeyPressed(e);  // marks the edit cancelled, ends it
        default:
            break;
    }
    char32_t c = e.character;
    if (!multiLine() && (c == '\t' || c == '\r' || c == '\n')) return EditState::Continue;
    // Both codes become '\n', so line breaks entered by key have a single form in the text.
    if (c == '\r' || c == 3) c = '\n';
    if (c != 0 && IsValidChar(c)) {
        if (c > 0xFFFF) return EditState::Continue;  // a pair is never typed
        Append(std::u16string(1, char16_t(c)));
    } else if (c == 0 && !compositionString().empty()) {
        // A key event without a character while an input method is composing changes no text, but
        // the label has to show the composition.
        UpdateLabel();
    }
    return EditState::Continue;
}

// ---- caret moves by line

void InputFieldEx::MoveUp(bool shift, bool goToFirstChar) {
    MoveVertical(shift, -1, goToFirstChar);
}

void InputFieldEx::MoveDown(bool shift, bool goToLastChar) {
    MoveVertical(shift, +1, goToLastChar);
}

// ---- drag scroll

void InputFieldEx::OnDrag(engine::PointerEventData& e) {
    const bool took = dragging() && isFocused();
    const engine::Handle<InputFieldEx> self(this);
    InputField::OnDrag(e);
    // Nothing below runs on a destroyed field, or for a drag this field was not handling when the
    // event came in.
    if (!self.get() || !took) return;
    engine::Text* label = textComponent();
    engine::RectTransform* rt = label ? label->rectTransform() : nullptr;
    if (!rt) return;
    engine::Camera* cam = nullptr;
    // The camera comes from the press, because a pointer dragged outside the label may be over
    // something else or over nothing.
    if (engine::BaseRaycaster* r = e.pointerPressRaycast.module.get()) cam = r->eventCamera();
    dragPosition_ = e.position;
    dragCamera_ = engine::Handle<engine::Camera>(cam);
    m_DragPositionOutOfBounds =
        !engine::RectTransformUtility::RectangleContainsScreenPoint(rt, e.position, cam);
    // One routine at a time: while it runs, further drag events only update the position and the
    // out-of-bounds flag, which it reads at its next step.
    if (m_DragPositionOutOfBounds && !dragRunning_ && isActiveAndEnabled()) {
        if (!m_WaitForSecondsRealtime)
            m_WaitForSecondsRealtime = rt::MakeRef<engine::WaitForSecondsRealtime>(0.0f);
        // The routine's first step runs at once and may end it: it clears the flag then.
        dragRunning_ = true;
        m_DragCoroutine = StartCoroutine(MouseDragOutsideRect(self));
        if (!m_DragCoroutine) dragRunning_ = false;
    }
    e.Use();
}

// The field is looked up again after each wait, because it can be destroyed while the routine is
// suspended.
rt::Routine InputFieldEx::MouseDragOutsideRect(engine::Handle<InputFieldEx> self) {
    for (;;) {
        InputFieldEx* f = self.get();
        if (!f) co_return;
        engine::Text* label = f->textComponent();
        engine::RectTransform* rt = label ? label->rectTransform() : nullptr;
        // Ending the drag, returning to the label, losing focus or losing the label stops the
        // scroll. The break leads to the closing lines that allow a new one to start.
        if (!f->dragging() || !f->m_DragPositionOutOfBounds || !f->isFocused() || !rt) break;
        engine::Vector2 local;
        if (engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, f->dragPosition_,
                                                                             f->dragCamera_.get(), local)) {
            const engine::Rect rc = rt->rect();
            if (f->multiLine()) {
                // A multi-line field looks at y alone: with the label from -20 to 20, a pointer at
                // 35 moves up one line per step. Passing true for shift extends the selection as
                // the caret moves.
                if (local.y > rc.yMax())
                    f->MoveUp(true, true);
                else if (local.y < rc.yMin())
                    f->MoveDown(true, true);
            } else {
                if (local.x < rc.xMin())
                    f->MoveLeft(true, false);
                else if (local.x > rc.xMax())
                    f->MoveRight(true, false);
            }
        }
        f->UpdateLabel();
        if (!self.get()) co_return;
        // One wait object serves every step, so its time is set before each yield: 0.05 s means at
        // most 20 characters a second.
        f->m_WaitForSecondsRealtime->seconds = f->multiLine() ? kDragPaceMultiLine : kDragPaceSingleLine;
        co_yield f->m_WaitForSecondsRealtime;
    }
    if (InputFieldEx* f = self.get()) {
        f->dragRunning_ = false;
        f->m_DragCoroutine = {};
    }
}

void InputFieldEx::StopDragScroll() {
    if (m_DragCoroutine) StopCoroutine(m_DragCoroutine);
    m_DragCoroutine = {};
    // A routine stopped from outside may not reach its own closing lines, and a flag left set
    // would block the next drag scroll.
    dragRunning_ = false;
}

// ---- the late step

void InputFieldEx::OnEnable() {
    InputField::OnEnable();
    if (!late_update) {
        // Without a manager the handle stays empty, and LateUpdate takes that as its cue to do the
        // step itself.
        if (const auto& mgr = TimerMgrObj::Instance()) {
            const engine::Handle<InputFieldEx> self(this);
            late_update = mgr->AddLateUpdate([self]() -> bool {
                InputFieldEx* f = self.get();
                if (!f) return false;
                // A throw would make the manager drop the callback: the field
                // would never sync or activate again.
                try {
                    f->CustomLateUpdate();
                } catch (...) {
                    engine::ReportException(std::current_exception());
                }
                return true;
            });
        }
    }
}

void InputFieldEx::OnDisable() {
    late_update.Cannel();
    // OnEnable registers only while the handle is empty, so without this the field would get no
    // callback when enabled again.
    late_update = nullptr;
    StopDragScroll();
    m_DragPositionOutOfBounds = false;
    InputField::OnDisable();
}

void InputFieldEx::LateUpdate() {
    // The manager's callback does the late step; without one the engine's call does.
    if (late_update) return;
    CustomLateUpdate();
}

// ---- on-screen keyboard

void InputFieldEx::CustomLateUpdate() {
    engine::TouchScreenKeyboard* k = isFocused() ? touchScreenKeyboard() : nullptr;
    if (k && k->active()) {
        std::string typed = k->text();
        if (typed != m_Text) {
            // Player text never carries markup: the keyboard loses it too.
            std::string clean;
            clean.reserve(typed.size());
            // Filtering by bytes cannot split a character: in UTF-8 the bytes of a multi-byte
            // character are all above 127 and match none of these. "a#b" becomes "ab".
            for (char ch : typed)
                if (ch != '#' && ch != '{' && ch != '}' && ch != '<' && ch != '>') clean.push_back(ch);
            if (clean != typed) k->text(clean);
            if (clean == lastRefused_ && clean != m_Text) {
                k->text(m_Text);  // refused before: logged once, not again every frame
            } else if (m_TextParserCharacterLimit > 0 &&
                       !ZEL::TextParser::SubValidTextString(clean, m_TextParserCharacterLimit)) {
                // Remembered so that the same text arriving again takes the quiet branch above.
                // The cut was only a probe, and its result is not used.
                lastRefused_ = clean;
                Log::Error(
                    "InputFieldEx '{0}': keyboard text refused by the text limit's cut; the field keeps its "
                    "text",
                    name());
                // With the field's own text back in the keyboard, the engine's step below finds no
                // difference to apply.
                k->text(m_Text);
            }
        }
    }
    // Comes last because it syncs the keyboard's text, which has to be filtered by then. It also
    // runs without focus or a keyboard.
    InputField::LateUpdate();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterInputFieldEx) {
    using F = BF::InputFieldEx;
    // The limit is registered as a plain field, so a stored value does not pass through the
    // checking setter; OnAfterRestore catches a negative one instead.
    engine::ComponentClass<F>(m, "BF.InputFieldEx")
        .Base<engine::InputField>()
        .Field("m_TextParserCharacterLimit", &F::m_TextParserCharacterLimit)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Method(
            "get_text", +[](F& f) { return f.text(); })
        .Method(
            "set_text", +[](F& f, std::string v) { f.text(v); })
        .Method(
            "SetTextValue", +[](F& f, std::string v, bool notify) { f.SetTextValue(v, notify); })
        .Method(
            "get_TextParserCharacterLimit", +[](F& f) { return f.TextParserCharacterLimit(); })
        .Method(
            "set_TextParserCharacterLimit", +[](F& f, int32_t v) { f.TextParserCharacterLimit(v); })
        .Method(
            "get_TextParserCharacterLength", +[](F& f) { return f.TextParserCharacterLength(); })
        .Method(
            "get_TextParserRemainLength", +[](F& f) { return f.TextParserRemainLength(); })
        .Method(
            "MoveUp", +[](F& f, bool shift, bool goToFirstChar) { f.MoveUp(shift, goToFirstChar); })
        .Method(
            "MoveDown", +[](F& f, bool shift, bool goToLastChar) { f.MoveDown(shift, goToLastChar); });
}
