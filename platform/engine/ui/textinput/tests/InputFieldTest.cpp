// The text field through the real key path: editing keys, the clipboard,
// limits, line types, cancel, password, composition, the on-screen keyboard
// of the phone platforms, the caret and selection meshes, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "LogCapture.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/textinput/tests/InputFieldFixture.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace uitest {
namespace {

using LT = InputField::LineType;
constexpr auto kShift = EventModifiers::Shift;
constexpr auto kCtrl = EventModifiers::Control;

// Takes FieldTest as it is. PhoneFieldTest below starts from the same base but switches to a phone
// platform, so a new case belongs here when plain key events should drive the field, and there
// when the on-screen keyboard should.
class InputFieldTest : public FieldTest {};

// Every row gets a new field holding its start text, puts the caret at the end, plays its keys in
// one step and then compares text, selection and clipboard. Positions count UTF-16 units, not
// characters: "a" plus an emoji ends at 3, so one step left lands on 1.
TEST_F(InputFieldTest, EditingKeysTable) {
    struct Row {
        const char* what;
        const char* start;
        std::function<void()> keys;  // after the caret was put at the end
        const char* text;
        // The expected selection. Equal values are a bare caret; otherwise the anchor is where the
        // selection began and the focus is the end that moved, so two shift-lefts from the end of
        // "abc" give 3 and 1.
        int32_t anchor, focus;
        // What the clipboard must hold afterwards. A row that also names a platform has to spell
        // this one out, since the values fill the members in order.
        const char* clipboard = "";
        // Decides which modifier makes a command: select-all is Control+A on LinuxPlayer and
        // Command+A on OSXPlayer, where Control+A leaves the text alone.
        RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    } rows[] = {
        {"typing", "", [] { Type("abc"); }, "abc", 3, 3},
        {"backspace", "abc", [] { Key(KeyCode::Backspace); }, "ab", 2, 2},
        {"backspace at 0 does nothing", "abc", [] { Key(KeyCode::Home), Key(KeyCode::Backspace); }, "abc", 0, 0},
        {"delete at the caret", "abc", [] { Key(KeyCode::Home), Key(KeyCode::Delete); }, "bc", 0, 0},
        {"delete at the end does nothing", "abc", [] { Key(KeyCode::Delete); }, "abc", 3, 3},
        {"shift-left selects", "abc", [] { Shift(KeyCode::LeftArrow), Shift(KeyCode::LeftArrow); }, "abc", 3, 1},
        {"typing replaces the selection", "abc", [] { Shift(KeyCode::LeftArrow), Shift(KeyCode::LeftArrow), Type("X"); },
         "aX", 2, 2},
        {"left collapses a selection", "abc", [] { Shift(KeyCode::LeftArrow), Key(KeyCode::LeftArrow); }, "abc", 2, 2},
        {"right moves one", "abc", [] { Key(KeyCode::Home), Key(KeyCode::RightArrow); }, "abc", 1, 1},
        {"ctrl-left by words", "one two", [] { Key(KeyCode::LeftArrow, kCtrl); }, "one two", 4, 4},
        {"ctrl-right by words", "one two", [] { Key(KeyCode::Home), Key(KeyCode::RightArrow, kCtrl); }, "one two", 4, 4},
        {"shift-home selects to the start", "abc", [] { Shift(KeyCode::Home); }, "abc", 3, 0},
        {"home then shift-end", "abc", [] { Key(KeyCode::Home), Shift(KeyCode::End); }, "abc", 0, 3},
        {"ctrl-a then backspace", "abc", [] { Ctrl(KeyCode::A), Key(KeyCode::Backspace); }, "", 0, 0},
        {"ctrl-a ctrl-c, end, ctrl-v", "abc", [] { Ctrl(KeyCode::A), Ctrl(KeyCode::C), Key(KeyCode::End), Ctrl(KeyCode::V); },
         "abcabc", 6, 6, "abc"},
        {"ctrl-x cuts", "abc", [] { Shift(KeyCode::LeftArrow), Ctrl(KeyCode::X); }, "ab", 2, 2, "c"},
        {"ctrl with shift is no command", "abc", [] { Key(KeyCode::A, kCtrl | kShift); }, "abc", 3, 3},
        {"select-all command", "abc", [] { InputSource::Command("SelectAll"), Key(KeyCode::Delete); }, "", 0, 0},
        {"typed text goes in at the caret", "ad", [] { Key(KeyCode::LeftArrow), Type("bc"); }, "abcd", 3, 3},
        {"command-a on macOS", "abc", [] { Key(KeyCode::A, EventModifiers::Command), Key(KeyCode::Delete); }, "", 0, 0,
         "", RuntimePlatform::OSXPlayer},
        {"control-a is no command on macOS", "abc", [] { Ctrl(KeyCode::A), Key(KeyCode::Delete); }, "abc", 3, 3, "",
         RuntimePlatform::OSXPlayer},
        {"up and down in a single line go to the ends", "abc", [] { Key(KeyCode::UpArrow); }, "abc", 0, 0},
        // A pair (two units) moves, deletes and cuts as one character.
        {"backspace takes a whole pair", "a\xF0\x9F\x98\x80", [] { Key(KeyCode::Backspace); }, "a", 1, 1},
        {"left steps over a pair", "a\xF0\x9F\x98\x80", [] { Key(KeyCode::LeftArrow); }, "a\xF0\x9F\x98\x80", 1, 1},
        {"shift-left and ctrl-x cut a pair", "a\xF0\x9F\x98\x80", [] { Shift(KeyCode::LeftArrow), Ctrl(KeyCode::X); },
         "a", 1, 1, "\xF0\x9F\x98\x80"},
        {"delete takes a whole pair", "\xF0\x9F\x98\x80" "b", [] { Key(KeyCode::Home), Key(KeyCode::Delete); }, "b", 0, 0},
        {"right steps over a pair", "\xF0\x9F\x98\x80" "b", [] { Key(KeyCode::Home), Key(KeyCode::RightArrow); },
         "\xF0\x9F\x98\x80" "b", 2, 2},
    };
    for (const Row& r : rows) {
        // Set again for every row, because the two macOS rows would otherwise change how the rows
        // after them read their modifiers.
        Application::platform(r.platform);
        // The copy and cut rows leave text behind, which would fail the clipboard check of the
        // next row.
        Clipboard::Reset();
        InputField* f = MakeField();
        f->SetTextWithoutNotify(r.start);
        Focus(f);
        ASSERT_TRUE(f->isFocused()) << r.what;
        // Gaining focus selects the whole text. End drops that selection; without it the
        // "backspace" row would empty "abc" instead of leaving "ab".
        Key(KeyCode::End);
        r.keys();
        Step();
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(f->selectionAnchorPosition(), r.anchor) << r.what;
        EXPECT_EQ(f->selectionFocusPosition(), r.focus) << r.what;
        EXPECT_EQ(Clipboard::text(), r.clipboard) << r.what;
        EXPECT_TRUE(f->isFocused()) << r.what;
        Object::DestroyImmediate(f->sceneObject());
    }
}

// The selection has to stay valid when code replaces the text during an edit: positions past the
// new end are pulled back to it, and a position inside a surrogate pair moves to the pair's start.
TEST_F(InputFieldTest, TextSetUnderTheCaretKeepsItInsideAndOffPairs) {
    InputField* f = MakeField();
    f->SetTextWithoutNotify("abcdef");
    Focus(f);
    // The select-all runs backwards, with the anchor at the end (6) and the focus at 0. That is
    // why the shorter text below moves the anchor to 2 and leaves the focus where it was.
    ASSERT_EQ(f->selectionAnchorPosition(), 6);
    f->SetTextWithoutNotify("ab");  // the select-all of the focus now lies past the end
    EXPECT_EQ(f->selectionAnchorPosition(), 2);
    EXPECT_EQ(f->selectionFocusPosition(), 0);
    // Puts the caret at 1 in "ab", the one position that the two-unit text set next turns into the
    // middle of a pair.
    Key(KeyCode::End);
    Key(KeyCode::LeftArrow);
    Step();
    ASSERT_EQ(f->caretPosition(), 1);
    f->SetTextWithoutNotify("\xF0\x9F\x98\x80");  // position 1 falls between the pair's units
    EXPECT_EQ(f->caretPosition(), 0);
    // With the caret moved back to 0, one delete takes both units. A caret left at 1 would have
    // halved the pair, and "x" would not be the whole text.
    Key(KeyCode::Delete);
    Type("x");
    Step();
    EXPECT_EQ(f->text(), "x");
    f->SetTextWithoutNotify("abcdef");
    f->caretPosition(99);
    EXPECT_EQ(f->caretPosition(), 6);
    // The new limit cuts the text already there and has to bring the caret along, from 6 to 3. The
    // backspace that follows shows the caret still works at its new place.
    f->characterLimit(3);
    EXPECT_EQ(f->text(), "abc");
    EXPECT_EQ(f->caretPosition(), 3);
    Key(KeyCode::Backspace);
    Step();
    EXPECT_EQ(f->text(), "ab");
    EXPECT_EQ(Errors(), 0u);
}

// Typing and deleting notify once for a step's edit, and the text setter notifies at once without
// a step. SetTextWithoutNotify changes the text silently.
TEST_F(InputFieldTest, ValueChangesAreNotifiedOncePerEdit) {
    InputField* f = MakeField();
    Focus(f);
    Type("ab");
    Step();
    Key(KeyCode::Backspace);
    Key(KeyCode::LeftArrow);  // no change, no notification
    Step();
    // Two characters typed in one step make one entry, "ab". The backspace adds "a", and the arrow
    // key in the same step adds nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "a"}));
    f->SetTextWithoutNotify("quiet");
    EXPECT_EQ(changes.size(), 2u);
    f->text("loud");
    f->text("loud");  // the same text again sends nothing
    EXPECT_EQ(changes.back(), "loud");
    EXPECT_EQ(changes.size(), 3u);
}

// The limit holds for typing, pasting and text already in the field. Input that does not fit is
// cut to the room left instead of being refused as a whole.
TEST_F(InputFieldTest, CharacterLimit) {
    InputField* f = MakeField();
    f->characterLimit(5);
    Focus(f);
    Type("abcdefg");
    Step();
    EXPECT_EQ(f->text(), "abcde");
    Clipboard::text("xyz");
    Ctrl(KeyCode::V);
    Step();
    EXPECT_EQ(f->text(), "abcde") << "a paste at the limit inserts nothing";
    // Two backspaces leave "abc" with room for two more, so the same paste of "xyz" now puts in
    // "xy".
    Key(KeyCode::Backspace);
    Key(KeyCode::Backspace);
    Ctrl(KeyCode::V);
    Step();
    EXPECT_EQ(f->text(), "abcxy");
    // A pair is never split: one unit left is no room for it.
    Key(KeyCode::Backspace);
    Type("\xF0\x9F\x98\x80");
    Step();
    EXPECT_EQ(f->text(), "abcx");

    f->characterLimit(-3);
    EXPECT_EQ(f->characterLimit(), 5) << "a negative limit is refused";
    EXPECT_EQ(Errors("character limit -3 refused"), 1u);
    // The field holds "abcx" here, so the lower limit removes the last two characters.
    f->characterLimit(2);
    EXPECT_EQ(f->text(), "ab") << "a lower limit cuts";
    f->characterLimit(0);
    // The cut left the caret at the end of "ab", so the ten characters are appended and the text
    // grows well past the earlier limits.
    Type("cdefghijkl");
    Step();
    EXPECT_EQ(f->text(), "abcdefghijkl") << "0 is no limit";
}

TEST_F(InputFieldTest, ReturnAndEscapeByLineType) {
    struct Row {
        LT line;
        // True where Return finishes the edit. The field then loses focus and sends its end-edit
        // event once; otherwise it stays focused and sends none.
        bool endsOnReturn;
        const char* text;
    } rows[] = {
        {LT::SingleLine, true, "ab"},
        {LT::MultiLineSubmit, true, "ab"},
        {LT::MultiLineNewline, false, "ab\n"},
    };
    for (const Row& r : rows) {
        // The list gathers the end-edit events of the whole test, so the row before would show up
        // in this row's comparison.
        ends.clear();
        InputField* f = MakeField(r.line);
        Focus(f);
        Type("ab");
        Key(KeyCode::Return);
        Type("\n");  // what the return key types after its key event
        Step();
        // In the newline row the Return key event and the typed "\n" together must add one line
        // break, not two. In the other rows the character arrives after the edit has ended and is
        // dropped.
        EXPECT_EQ(f->text(), r.text) << int(r.line);
        EXPECT_EQ(f->isFocused(), !r.endsOnReturn) << int(r.line);
        EXPECT_EQ(ends, r.endsOnReturn ? std::vector<std::string>{"ab"} : std::vector<std::string>{}) << int(r.line);
        Object::DestroyImmediate(f->sceneObject());
    }
}

TEST_F(InputFieldTest, EscapeRestoresTheTextFromWhenEditingBegan) {
    InputField* f = MakeField();
    f->SetTextWithoutNotify("orig");
    Focus(f);
    // Drops the select-all of the focus, so that "xyz" is added to "orig" and does not replace it.
    Key(KeyCode::End);
    Type("xyz");
    Step();
    EXPECT_EQ(f->text(), "origxyz");
    Key(KeyCode::Escape);
    Type("more");  // after the field let go: not taken
    Step();
    EXPECT_EQ(f->text(), "orig");
    EXPECT_TRUE(f->wasCanceled());
    EXPECT_FALSE(f->isFocused());
    // Going back to the old text is itself a change, so listeners hear "orig" again. The end-edit
    // event then carries the restored text, not the typed one.
    EXPECT_EQ(changes, (std::vector<std::string>{"origxyz", "orig"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"orig"}));
}

TEST_F(InputFieldTest, PasswordIsMaskedAndNeverLogged) {
    testsupport::LogCapture log;
    InputField* f = MakeField();
    f->contentType(InputField::ContentType::Password);
    EXPECT_EQ(f->inputType(), InputField::InputType::Password);
    // A known text on the clipboard, so that a copy out of the password field would show as a
    // difference.
    Clipboard::text("clip");
    Focus(f);
    Type("hunter2");
    Step();
    EXPECT_EQ(f->text(), "hunter2");
    EXPECT_EQ(label->GetText(), "*******");
    Ctrl(KeyCode::A);
    Ctrl(KeyCode::C);
    Step();
    EXPECT_EQ(Clipboard::text(), "clip") << "a password is not copied";
    // Losing the selection ends the first edit. The second one starts with "hunter2" as the text
    // to go back to, which the Escape below relies on.
    system->SetSelectedGameObject(nullptr);
    Focus(f);  // a new edit that begins with the password
    // Refusals and warnings on the way name no text.
    f->characterLimit(-1);
    // Sets off two kinds of cleaning at once: two control characters to drop, and a length ten
    // characters above what one insert may hold. The paste replaces the selected password, and
    // Escape brings it back.
    Clipboard::text(std::string("\x01\x02", 2) + std::string(InputField::kMaxInsert + 10, 'h'));
    Ctrl(KeyCode::V);
    Key(KeyCode::Escape);
    Step();
    EXPECT_EQ(f->text(), "hunter2");
    // Makes sure something was reported at all. With no output, the two loops below would pass
    // without checking anything.
    EXPECT_GT(log.count() + reports.size(), 0u);
    for (const auto& e : log.entries()) EXPECT_EQ(e.text.find("hunter2"), std::string::npos) << e.text;
    for (const auto& r : reports) EXPECT_EQ(r.text.find("hunter2"), std::string::npos) << r.text;
    EXPECT_EQ(label->GetText(), "*******");
}

// Composed text is drawn at the caret, but it is not part of the field's text and notifies nobody
// until it arrives as a typed character.
TEST_F(InputFieldTest, CompositionIsShownButNotCommitted) {
    InputField* f = MakeField();
    Focus(f);
    EXPECT_EQ(Input::imeCompositionMode(), IMECompositionMode::On);
    Type("ab");
    Step();
    // Forgets the entry made by typing "ab", so the list shows what the composition and its commit
    // do by themselves.
    changes.clear();
    InputSource::Composition("ni");
    Step();
    EXPECT_EQ(label->GetText(), "abni");
    EXPECT_EQ(f->text(), "ab");
    EXPECT_TRUE(changes.empty());
    // Two committed characters plus the two being composed: the caret stands after the composed
    // text, although text() is still two long.
    EXPECT_EQ(f->caretPosition(), 4);
    InputSource::Composition("");
    Type("\xE4\xBD\xA0");  // the committed character
    Step();
    EXPECT_EQ(f->text(), "ab\xE4\xBD\xA0");
    EXPECT_EQ(label->GetText(), "ab\xE4\xBD\xA0");
    EXPECT_EQ(changes.size(), 1u);
    // Input method handling is switched on for the time of the edit only, so losing focus has to
    // set the mode back to Auto.
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(Input::imeCompositionMode(), IMECompositionMode::Auto);
}

TEST_F(InputFieldTest, ContentTypesValidateTypedAndSetText) {
    using CT = InputField::ContentType;
    // Each row types a string holding characters that its type must drop or change. IntegerNumber
    // loses the letter and the second minus, DecimalNumber the second point, and EmailAddress the
    // second "@" and the doubled dot. Name also changes case and drops the doubled space, so "jOHN
    // o'neil" becomes "John O'neil".
    struct Row {
        CT type;
        const char* typed;
        const char* text;
    } rows[] = {
        {CT::IntegerNumber, "-12a-3", "-123"},
        {CT::DecimalNumber, "1.2.3", "1.23"},
        {CT::Alphanumeric, "a b_c9", "abc9"},
        {CT::Name, "jOHN  o'neil", "John O'neil"},
        {CT::EmailAddress, "a@b@c..d", "a@bc.d"},
        {CT::Pin, "12ab34", "1234"},
        {CT::Standard, "a<b>#", "a<b>#"},
    };
    for (const Row& r : rows) {
        InputField* f = MakeField();
        f->contentType(r.type);
        // Every preset in this table makes the field single-line.
        EXPECT_FALSE(f->multiLine());
        Focus(f);
        Type(r.typed);
        Step();
        EXPECT_EQ(f->text(), r.text) << r.typed;
        f->text(r.typed);  // set from code: validated the same way
        EXPECT_EQ(f->text(), r.text) << r.typed;
        Object::DestroyImmediate(f->sceneObject());
    }
    InputField* f = MakeField();
    f->contentType(CT::IntegerNumber);
    // IntegerNumber stands for a single-line setup. Changing the line type by hand breaks that, so
    // the field must stop claiming the preset.
    f->lineType(LT::MultiLineNewline);
    EXPECT_EQ(f->contentType(), CT::Custom) << "a setting outside the preset makes it custom";
}

TEST_F(InputFieldTest, MultiLineUpAndDownKeepTheColumn) {
    InputField* f = MakeField(LT::MultiLineNewline, {100, 40});
    // The line breaks sit at 4 and 7, so the lines start at 0, 5 and 8 and the text ends at 12. At
    // five pixels a character, 100 pixels hold every line without wrapping.
    f->SetTextWithoutNotify("abcd\nef\nghij");
    Focus(f);
    // The rows are one continuous run on the same field, each starting where the one before left
    // the caret. Changing a row's keys therefore changes what the later rows should expect.
    struct Row {
        std::function<void()> keys;
        int32_t focus;
    } rows[] = {
        {[] { Key(KeyCode::End); }, 12},
        {[] { Key(KeyCode::UpArrow); }, 7},    // end of "ef"
        {[] { Key(KeyCode::UpArrow); }, 2},    // column 2 of "abcd"
        {[] { Key(KeyCode::UpArrow); }, 0},    // first line: the start
        {[] { Key(KeyCode::DownArrow), Key(KeyCode::DownArrow); }, 8},
        {[] { Key(KeyCode::DownArrow); }, 12},  // last line: the end
        {[] { Key(KeyCode::Home), Shift(KeyCode::DownArrow); }, 5},
    };
    // Going up from 12 asks for column 4 of "ef", which has two characters, so the caret stops at
    // 7. The next move starts from that shorter column and reaches 2, not 4.
    for (const Row& r : rows) {
        r.keys();
        Step();
        EXPECT_EQ(f->selectionFocusPosition(), r.focus);
    }
    // Home put both ends at 0, the start of the text and not of the line, and shift-down then
    // moved the focus alone.
    EXPECT_EQ(f->selectionAnchorPosition(), 0);
}

// A focused single line that is too long shows just the part that fits, moved so that the caret is
// in it. The field's text stays whole; the label receives the cut version.
TEST_F(InputFieldTest, ALongSingleLineShowsTheWindowAroundTheCaret) {
    InputField* f = MakeField(LT::SingleLine, {50, 20});  // 10 characters wide
    Focus(f);
    Type("0123456789abcdefghij");
    Step();
    // Twenty characters were typed and ten fit, so with the caret at the end the label holds the
    // last ten.
    EXPECT_EQ(label->GetText(), "abcdefghij");
    Key(KeyCode::Home);
    Step();
    EXPECT_EQ(label->GetText(), "0123456789");
    EXPECT_EQ(f->drawStart(), 0);
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(label->GetText(), "0123456789abcdefghij") << "not focused: the whole text";
}

TEST_F(InputFieldTest, CaretBlinksAndSelectionIsDrawnAsQuads) {
    InputField* f = MakeField();
    f->SetTextWithoutNotify("abcd");
    Focus(f);
    // Leaves the caret after the second character, which gives the x of -40 checked below.
    Key(KeyCode::Home);
    Key(KeyCode::RightArrow);
    Key(KeyCode::RightArrow);
    Step(0.01);
    ASSERT_NE(f->caretGraphic(), nullptr);
    const CanvasRenderer* cr = f->caretGraphic()->canvasRenderer();
    ASSERT_EQ(cr->vertices().size(), 4u);
    // The label is 100 wide with its pivot at the centre: x = -50 + 2 * 5.
    EXPECT_FLOAT_EQ(cr->vertices()[0].position.x, -40);
    // One pixel to the right of the first corner: the caret quad is one unit wide by default.
    EXPECT_FLOAT_EQ(cr->vertices()[1].position.x, -39);
    // Blinking at 0.85 per second: off in the second half of each period.
    struct Row {
        // Seconds since the row before, not since the start. One period is 1 / 0.85, about 1.18 s,
        // and its lit half about 0.59 s. The running times of roughly 0.2, 0.6, 1.2 and 1.8 s
        // therefore fall on, off, on and off.
        double advance;
        size_t verts;
    } rows[] = {{0.2, 4}, {0.4, 0}, {0.6, 4}, {0.6, 0}};
    for (const Row& r : rows) {
        Step(r.advance);
        EXPECT_EQ(cr->vertices().size(), r.verts) << r.advance;
    }
    // Selects characters 2 and 3. The highlight spans ten pixels, from -40 to -30, and takes the
    // place of the caret in the same mesh.
    Shift(KeyCode::RightArrow);
    Shift(KeyCode::RightArrow);
    Step(0.01);
    ASSERT_EQ(cr->vertices().size(), 4u) << "one highlight quad";
    EXPECT_FLOAT_EQ(cr->vertices()[0].position.x, -40);
    EXPECT_FLOAT_EQ(cr->vertices()[1].position.x, -30);
    EXPECT_EQ(Color(cr->vertices()[0].color).b, 1.0f);
    system->SetSelectedGameObject(nullptr);
    Step();
    EXPECT_TRUE(cr->vertices().empty() || f->caretGraphic() == nullptr);
}

TEST_F(InputFieldTest, PlaceholderShowsWhileEmpty) {
    InputField* f = MakeField();
    Step();
    EXPECT_TRUE(hint->enabled());
    // The text setter switches the hint at once; no step is needed between the change and the
    // check.
    f->text("x");
    EXPECT_FALSE(hint->enabled());
    f->text("");
    EXPECT_TRUE(hint->enabled());
}

// The first click begins the edit and selects all; clicks after that place the caret. A drag fixes
// the anchor where the button went down and moves the focus along with the pointer.
TEST_F(InputFieldTest, ClickPlacesTheCaretAndDragSelects) {
    InputField* f = MakeField();
    f->SetTextWithoutNotify("abcdefgh");
    Click({100, 32});  // the field's centre: editing begins, all selected
    Step();
    ASSERT_TRUE(f->isFocused());
    // The label starts at screen x 50; character i spans 50 + 5i.
    Click({50 + 5 * 3 + 1, 32});
    EXPECT_EQ(f->selectionFocusPosition(), 3);
    EXPECT_EQ(f->selectionAnchorPosition(), 3);
    // x = 55 is the left edge of character 1, so the press puts the anchor at 1.
    MouseAt({50 + 5 * 1, 32});
    Step();
    Press();
    Step();
    MouseAt({50 + 5 * 7 + 1, 32});
    Step();
    // A pixel further with the button still held. Character 7 spans 85 to 90, so both moves point
    // at position 7.
    MouseAt({50 + 5 * 7 + 2, 32});
    Step();
    Release();
    Step();
    EXPECT_EQ(f->selectionAnchorPosition(), 1);
    EXPECT_EQ(f->selectionFocusPosition(), 7);
}

TEST_F(InputFieldTest, StoredListenersAndRegistration) {
    const rt::Type* type = rt::Registry::Instance().FindType("OrrinEngine.UI.InputField");
    ASSERT_NE(type, nullptr);
    std::vector<std::string> names;
    for (const rt::FieldInfo* fi : StoredFields(type)) names.push_back(std::string(fi->Name()));
    // These are the names under which stored documents keep the values, as kFieldTemplate below
    // does. Renaming a field would cut it off from such documents.
    for (const char* want : {"m_TextComponent", "m_Placeholder", "m_ContentType", "m_LineType", "m_CharacterLimit",
                             "m_OnValueChanged", "m_OnEndEdit", "m_Text", "m_CaretBlinkRate"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;

    // A stored listener bound by name: the value goes to another label's text.
    InputField* f = MakeField();
    RectTransform* echoRt = Child(canvas, "Echo");
    Text* echo = echoRt->sceneObject()->AddComponent<Text>();
    PersistentCall call;
    call.target = Handle<Object>(echo);
    call.methodName = "set_text";
    ASSERT_TRUE(f->onValueChanged().AddPersistentCall(call));
    // The same call aimed at the hint but switched off. If it ran, the hint would read "hi"
    // instead of "type here".
    PersistentCall off = call;
    off.target = Handle<Object>(hint);
    off.callState = ListenerState::Off;
    f->onValueChanged().AddPersistentCall(off);
    Focus(f);
    Type("hi");
    Step();
    EXPECT_EQ(echo->GetText(), "hi");
    EXPECT_EQ(hint->GetText(), "type here") << "a switched-off listener is not called";
    EXPECT_EQ(changes.back(), "hi") << "the run-time listener runs too";
}

// A form with a field and an echo label, tied together by id: the field's text component is 21 and
// its stored listener calls set_text on 31. The order of the children matters, because the test
// below finds the field as child 0 and the echo as child 1.
const char* kFieldTemplate = R"({"objects": [{"id": 1, "name": "Form", "transform": {"rect": true}, "children": [
  {"id": 10, "name": "Field", "transform": {"rect": true, "sizeDelta": {"x": 100, "y": 20}},
   "components": [{"id": 11, "type": "OrrinEngine.UI.InputField", "fields": {
     "m_TextComponent": {"ref": 21}, "m_Text": "1234", "m_CharacterLimit": 6, "m_ContentType": 2,
     "m_CharacterValidation": 1, "m_CaretBlinkRate": 0,
     "m_OnValueChanged": {"persistentCalls": [{"target": {"ref": 31}, "methodName": "set_text"}]}}}],
   "children": [{"id": 20, "name": "Label", "transform": {"rect": true, "sizeDelta": {"x": 100, "y": 20}},
     "components": [{"id": 21, "type": "OrrinEngine.UI.Text", "fields": {"fontSize": 10}}]}]},
  {"id": 30, "name": "Echo", "transform": {"rect": true}, "components": [{"id": 31, "type": "OrrinEngine.UI.Text"}]}]}]})";

TEST_F(InputFieldTest, StoredFieldsSurviveACopyAndADocument) {
    Template* t = Template::Load(kFieldTemplate, "form.prefab");
    ASSERT_NE(t, nullptr);
    // The first round loads the hand-written document, the second one the document written out
    // from the first round's copy. A value lost on saving therefore shows up in round 1.
    for (int round = 0; round < 2; ++round) {
        SceneObject* form = Instantiate(t);
        form->transform()->SetParent(canvas->transform(), false);
        auto* f = form->transform()->GetChild(0)->sceneObject()->GetComponent<InputField>();
        auto* echo = form->transform()->GetChild(1)->sceneObject()->GetComponent<Text>();
        ASSERT_TRUE(f && echo);
        // The document names no font for the label, so the copy is given the fixture's.
        f->textComponent()->SetFont(font);
        EXPECT_EQ(f->text(), "1234") << round;
        EXPECT_EQ(f->characterLimit(), 6);
        EXPECT_EQ(f->characterValidation(), InputField::CharacterValidation::Integer);
        EXPECT_EQ(f->caretBlinkRate(), 0.0f);
        // Saved before any typing. Taken later, the document would hold "123456" and the second
        // round would fail its check for "1234".
        Template* next = Template::Load(Template::From(form)->ToJson(), "again.prefab");
        ASSERT_NE(next, nullptr);
        Focus(f);
        Key(KeyCode::End);
        // Added to "1234", the 5 fits, the x is no digit, the 6 fills the limit of six, and 789
        // finds no room.
        Type("5x6789");
        Step();
        EXPECT_EQ(f->text(), "123456") << "validated and cut to the stored limit";
        EXPECT_EQ(echo->GetText(), "123456") << "the stored listener is bound in the copy";
        system->SetSelectedGameObject(nullptr);
        Object::DestroyImmediate(form);
        t = next;
    }
    EXPECT_EQ(Errors(), 0u);
}

// ---- the on-screen keyboard --------------------------------------------------------

class PhoneFieldTest : public FieldTest {
protected:
    // The platform and the phone input profile are in place before any test body makes its field,
    // so focusing one opens the on-screen keyboard.
    PhoneFieldTest() {
        Application::platform(RuntimePlatform::Android);
        InputSource::PhoneProfile(true);
    }
};

// Follows one edit through the keyboard: it opens with the field's text and settings, its text and
// selection flow back on each step, and Done ends the edit and lets the keyboard go.
TEST_F(PhoneFieldTest, KeyboardOpensFollowsAndEnds) {
    InputField* f = MakeField();
    f->characterLimit(8);
    f->SetTextWithoutNotify("hi");
    Focus(f);
    ASSERT_TRUE(f->isFocused());
    auto k = TouchScreenKeyboard::current();
    ASSERT_TRUE(k);
    EXPECT_EQ(f->touchScreenKeyboard(), k.get());
    EXPECT_EQ(k->text(), "hi");
    EXPECT_EQ(k->characterLimit(), 8);
    EXPECT_FALSE(k->multiline());
    EXPECT_FALSE(k->secure());
    EXPECT_EQ(k->placeholder(), "type here");
    EXPECT_TRUE(TouchScreenKeyboard::visible());
    EXPECT_GT(TouchScreenKeyboard::area().height, 0);

    // The typed text follows "hi" and is cut to the limit of eight, which leaves "hi there".
    TouchScreenKeyboardUser::Type(" there, far too long");
    Step();
    EXPECT_EQ(f->text(), "hi there");
    EXPECT_EQ(changes, (std::vector<std::string>{"hi there"}));
    Type("ignored");  // key events are not read while the keyboard serves
    Step();
    EXPECT_EQ(f->text(), "hi there");
    TouchScreenKeyboardUser::Select(0, 2);
    Step();
    EXPECT_EQ(f->selectionAnchorPosition(), 0);
    EXPECT_EQ(f->selectionFocusPosition(), 2);

    TouchScreenKeyboardUser::Done();
    Step();
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"hi there"}));
    EXPECT_EQ(f->touchScreenKeyboard(), nullptr);
    EXPECT_FALSE(TouchScreenKeyboard::visible());
    // Ending from the keyboard also clears the event system's selection, not just the field's own
    // focus.
    EXPECT_EQ(system->currentSelectedGameObject(), nullptr);
}

TEST_F(PhoneFieldTest, KeyboardTextIsValidatedAndWrittenBack) {
    InputField* f = MakeField();
    f->contentType(InputField::ContentType::Pin);
    Focus(f);
    auto k = TouchScreenKeyboard::current();
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->secure());
    EXPECT_EQ(k->type(), TouchScreenKeyboardType::NumberPad);
    TouchScreenKeyboardUser::Type("12ab3");
    Step();
    EXPECT_EQ(f->text(), "123");
    // Without this write-back the keyboard would go on showing "12ab3" while the field holds
    // "123".
    EXPECT_EQ(k->text(), "123") << "the keyboard gets the validated text back";
}

// Cancel alone brings the starting text back. The other ways of losing the keyboard keep what was
// typed, and all four send one end-edit event with the final text.
TEST_F(PhoneFieldTest, CancelRestoresAndAClosedKeyboardEndsTheEdit) {
    struct Row {
        const char* what;
        std::function<void()> end;
        const char* text;
    } rows[] = {
        {"cancel", [] { TouchScreenKeyboardUser::Cancel(); }, "start"},
        {"focus lost", [] { TouchScreenKeyboardUser::LoseFocus(); }, "start!"},
        {"closed from code", [] { TouchScreenKeyboard::current()->active(false); }, "start!"},
        {"another keyboard opened", [] { TouchScreenKeyboard::Open("other"); }, "start!"},
    };
    for (const Row& r : rows) {
        ends.clear();
        InputField* f = MakeField();
        f->SetTextWithoutNotify("start");
        Focus(f);
        // Goes in after "start", although the same key on the desktop path would replace the text
        // selected by the focus.
        TouchScreenKeyboardUser::Type("!");
        Step();
        ASSERT_EQ(f->text(), "start!") << r.what;
        r.end();
        Step();
        EXPECT_FALSE(f->isFocused()) << r.what;
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(ends, std::vector<std::string>{r.text}) << r.what;
        Object::DestroyImmediate(f->sceneObject());
        Step();
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PhoneFieldTest, TapWhileFocusedWithTheKeyboardHiddenShowsItAgain) {
    InputField* f = MakeField();
    f->shouldHideMobileInput(true);
    Focus(f);
    auto k = TouchScreenKeyboard::current();
    ASSERT_TRUE(k);
    EXPECT_TRUE(TouchScreenKeyboard::hideInput()) << "touch input: the field asks for its own input box";
    k->active(false);  // hidden by the system while the field is still focused
    // No step runs between hiding and activating. A step would notice the closed keyboard and end
    // the edit, as in the "closed from code" row above.
    f->ActivateInputField();
    EXPECT_TRUE(k->active());
    EXPECT_EQ(f->touchScreenKeyboard(), k.get());
}

// ---- bad input ---------------------------------------------------------------------

TEST_F(InputFieldTest, BadPastesAndCharacters) {
    // Unusable input is dropped while the text around it is kept, with one warning for a paste
    // however many characters went. Tabs and line breaks go silently. The real U+FFFD must
    // survive, so it cannot double as the sign of a decoding error.
    struct Row {
        const char* what;
        std::string paste;
        std::string text;
        size_t warnings;
    } rows[] = {
        {"control characters", std::string("a\x01" "b\x1b" "c\x7f" "d\0e", 9), "abcde", 1},
        {"tabs and line breaks in one line", "a\tb\r\nc", "abc", 0},
        {"lone surrogate bytes", "x\xED\xA0\x80y", "xy", 1},
        {"cut sequence", "x\xE4\xBD", "x", 1},
        {"replacement character itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD", 0},
    };
    for (const Row& r : rows) {
        testsupport::LogCapture log;
        // The warnings are counted for each row alone.
        reports.clear();
        InputField* f = MakeField();
        Focus(f);
        Clipboard::text(r.paste);
        Ctrl(KeyCode::V);
        Step();
        EXPECT_EQ(f->text(), r.text) << r.what;
        size_t warnings = 0;
        for (auto& line : reports) warnings += line.level == LogType::Warning;
        EXPECT_EQ(warnings, r.warnings) << r.what;
        Object::DestroyImmediate(f->sceneObject());
    }
    // A lone surrogate as a key event's character goes nowhere.
    InputField* f = MakeField();
    Focus(f);
    KeyEvent e;
    e.character = 0xD800;
    InputSource::Key(e);
    // The first value above the last code point, U+10FFFF. Like the lone surrogate before it, it
    // must not reach the text.
    e.character = 0x110000;
    InputSource::Key(e);
    Step();
    EXPECT_EQ(f->text(), "");
}

// Pastes 1,048,576 characters. One insert keeps the first kMaxInsert units and drops the rest,
// with a single change event and a single warning for the whole paste.
TEST_F(InputFieldTest, AMegabytePasteIsCutToOneEdit) {
    InputField* f = MakeField();
    Focus(f);
    Clipboard::text(std::string(1 << 20, 'm'));
    Ctrl(KeyCode::V);
    Step();
    EXPECT_EQ(f->text16().size(), size_t(InputField::kMaxInsert));
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(f->selectionFocusPosition(), InputField::kMaxInsert);
    size_t warnings = 0;
    for (auto& line : reports) warnings += line.level == LogType::Warning;
    EXPECT_EQ(warnings, 1u);
}

// A listener destroys the field's object while the field is still in the middle of sending the
// event. More keys are waiting in most rows, and they must find neither the field nor an error.
TEST_F(InputFieldTest, FieldDestroyedInsideItsOwnEvents) {
    struct Row {
        const char* what;
        // Picks the event that destroys the field: end-edit when true, value-changed when false.
        bool onEnd;
        std::function<void()> keys;
    } rows[] = {
        {"value changed while typing", false, [] { Type("a"), Key(KeyCode::Backspace), Type("b"); }},
        {"value changed on a paste", false, [] { Clipboard::text("xyz"), Ctrl(KeyCode::V), Type("c"); }},
        {"end edit on return", true, [] { Key(KeyCode::Return), Type("d"); }},
        {"restore on escape", false, [] { Key(KeyCode::Escape); }},
    };
    for (const Row& r : rows) {
        InputField* f = MakeField();
        // Escape only sends a change if there is something to undo. The "q" is typed before the
        // listener is added, as typing it afterwards would already destroy the field.
        if (std::string(r.what) == "restore on escape") {
            Focus(f);
            Type("q");
            Step();
        }
        SceneObject* go = f->sceneObject();
        auto kill = [go](std::string) { Object::DestroyImmediate(go); };
        if (r.onEnd) f->onEndEdit().AddListener(kill);
        else f->onValueChanged().AddListener(kill);
        if (!f->isFocused()) Focus(f);
        // Turns false once the object is gone. The plain pointer f must not be used after the keys
        // have run.
        Handle<InputField> h(f);
        r.keys();
        Step();
        Step();
        EXPECT_FALSE(h) << r.what;
        EXPECT_EQ(system->currentSelectedGameObject(), nullptr) << r.what;
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(InputFieldTest, ValidationCallbackSeesTheTextAndMayChangeIt) {
    InputField* f = MakeField();
    std::vector<std::pair<std::string, int32_t>> seen;
    // Runs once for each character, with the text built so far and the insert position; returning
    // 0 drops the character. For "a1b" the digit is refused, so "b" sees the same "A" and position
    // 1 as the digit did.
    f->onValidateInput = [&](const std::string& text, int32_t at, char32_t c) -> char32_t {
        seen.emplace_back(text, at);
        if (c >= '0' && c <= '9') return 0;
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    };
    Focus(f);
    Type("a1b");
    Step();
    EXPECT_EQ(f->text(), "AB");
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"", 0}, {"A", 1}, {"A", 1}}));
    // A callback that sets the text itself: the edit goes on from its own copy.
    f->onValidateInput = [f](const std::string&, int32_t, char32_t c) -> char32_t {
        f->SetTextWithoutNotify("reset");
        return c;
    };
    Clipboard::text("xy");
    Ctrl(KeyCode::V);
    Step();
    // The "reset" set inside the callback is overwritten when the paste finishes, because the edit
    // started from "AB" with the caret at 2.
    EXPECT_EQ(f->text(), "ABxy");
}

// A stored caret width or blink rate out of range loads clamped, one line a field set.
TEST_F(InputFieldTest, StoredCaretSettingsOutOfRangeAreClampedOnLoad) {
    // Widths are held to 1 to 5, so 9 becomes 5 and -2 becomes 1. A negative rate becomes 0, while
    // NaN and infinity fall back to the default 0.85. The first two rows have both values wrong
    // and still expect a single line.
    struct Case {
        int32_t width;
        float rate;
        int32_t loadedWidth;
        float loadedRate;
        size_t lines;
    } cases[] = {
        {9, std::nanf(""), 5, 0.85f, 1},
        {-2, -1, 1, 0, 1},
        {3, INFINITY, 3, 0.85f, 1},
        {2, 0.5f, 2, 0.5f, 0},
    };
    InputField* f = MakeField();
    for (const Case& c : cases) {
        // Written straight to the stored fields, past the setters and their checks, so that the
        // bad values get into the template.
        f->m_CaretWidth = c.width;
        f->m_CaretBlinkRate = c.rate;
        Template* t = Template::From(f->sceneObject(), "field");
        ASSERT_NE(t, nullptr);
        reports.clear();
        SceneObject* copy = Instantiate(t, canvas->transform());
        auto* g = copy->GetComponent<InputField>();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->caretWidth(), c.loadedWidth) << c.width;
        EXPECT_EQ(g->caretBlinkRate(), c.loadedRate) << c.rate;
        EXPECT_EQ(Errors("InputField 'Field(Clone)': stored"), c.lines) << c.width;
        Object::DestroyImmediate(copy);
    }
}

// Each setter turns its value down, keeps the old one and logs one error, hence three in all. The
// values compared below are the defaults of a new field.
TEST_F(InputFieldTest, RefusedSettingsAreLogged) {
    InputField* f = MakeField();
    f->caretBlinkRate(std::nanf(""));
    f->asteriskChar(u'\n');
    f->contentType(InputField::ContentType(42));
    EXPECT_EQ(f->caretBlinkRate(), 0.85f);
    EXPECT_EQ(f->asteriskChar(), u'*');
    EXPECT_EQ(f->contentType(), InputField::ContentType::Standard);
    EXPECT_EQ(Errors("InputField 'Field'"), 3u);
}

}  // namespace
}  // namespace uitest
