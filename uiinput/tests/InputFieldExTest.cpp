// The framework's text input through the real key path and the phone
// keyboard: setting the text under the rich-text limit, typing, the key
// table, the keyboard's markup filter and refused texts; the late step on
// the frame-callback manager, moves by line, the drag scroll, the caret
// object, the caret and highlight quads and their picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "InputFieldExFixture.h"
#include "LogCapture.h"
#include "RichTextFixture.h"
#include "engine/system/Display.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/layout/LayoutElement.h"
#include "runtime/Utf16.h"
#include "uiinput/InputFieldEx.h"
#include "uiinput/richtext/TextParser.h"

namespace uitest {
namespace {

// Text fields are driven by scripted keys, mouse, clipboard and phone keyboard, and their text,
// selection, notifications, logged errors, caret mesh and pixels are checked. Most tests build a
// field, set its text silently, focus it, script input and step frames before reading results; the
// table tests do so per row and destroy the field in between, because the recorders and the log
// are shared. Positions are UTF-16 units, while limits use the parser's own length. The field's
// late step runs from the frame-callback manager, and the phone tests reuse the same fixture with
// another platform set up.
constexpr auto kShift = EventModifiers::Shift;
constexpr auto kCtrl = EventModifiers::Control;

class InputFieldExTest : public ExFieldTest {
protected:
    richtext::EngineLines engineLog;  // the parser's own lines
    // Errors() is asked with a piece of text and counts the logged errors for it, so a test that
    // wants a count per row has to clear the log first.
    testsupport::LogCapture log;
};

// The whole list of changes is compared, so a missing, doubled or extra notification fails a row
// just as a wrong text does.
TEST_F(InputFieldExTest, SetTextTable) {
    struct Row {
        const char* what;
        LT line;
        // 0 means no limit.
        int limit;
        bool validate;  // a validator that upper-cases 'a' and drops 'x'
        const char* start;
        std::function<void(InputFieldEx*)> set;
        const char* text;
        std::vector<std::string> changes;
        size_t errors = 0;
    } rows[] = {
        {"an equal value sends nothing",
         LT::SingleLine,
         0,
         false,
         "abc",
         [](auto* f) { f->text("abc"); },
         "abc",
         {}},
        {"a plain set notifies once",
         LT::SingleLine,
         0,
         false,
         "",
         [](auto* f) { f->text("hi"); },
         "hi",
         {"hi"}},
        {"empty clears", LT::SingleLine, 0, false, "abc", [](auto* f) { f->text(""); }, "", {""}},
        {"NUL removed",
         LT::SingleLine,
         0,
         false,
         "",
         [](auto* f) { f->text(std::string("a\0b", 3)); },
         "ab",
         {"ab"}},
        {"single-line strips line feeds and tabs",
         LT::SingleLine,
         0,
         false,
         "",
         [](auto* f) { f->text("a\nb\tc"); },
         "abc",
         {"abc"}},
        {"multi-line keeps them",
         LT::MultiLineNewline,
         0,
         false,
         "",
         [](auto* f) { f->text("a\nb\tc"); },
         "a\nb\tc",
         {"a\nb\tc"}},
        {"the limit cuts", LT::SingleLine, 3, false, "", [](auto* f) { f->text("abcdef"); }, "abc", {"abc"}},
        {"the cut counts CJK as 1",
         LT::SingleLine,
         2,
         false,
         "",
         [](auto* f) { f->text("中文字"); },
         "中文",
         {"中文"}},
        {"programmatic markup stays without a limit",
         LT::SingleLine,
         0,
         false,
         "",
         [](auto* f) { f->text("<b>a</b>#R"); },
         "<b>a</b>#R",
         {"<b>a</b>#R"}},
        {"validation with notification",
         LT::SingleLine,
         0,
         true,
         "",
         [](auto* f) { f->text("axb"); },
         "Ab",
         {"Ab"}},
        {"no validation without it",
         LT::SingleLine,
         0,
         true,
         "",
         [](auto* f) { f->SetTextValue("axb", false); },
         "axb",
         {}},
        {"silent set still cuts",
         LT::SingleLine,
         2,
         false,
         "",
         [](auto* f) { f->SetTextValue("abcd", false); },
         "ab",
         {}},
        {"a sprite under a limit is refused",
         LT::SingleLine,
         10,
         false,
         "old",
         [](auto* f) { f->text("a<pos v=1>"); },
         "old",
         {},
         1},
        {"a lowered limit waits for the next set",
         LT::SingleLine,
         0,
         false,
         "abcdef",
         [](auto* f) { f->TextParserCharacterLimit(2); },
         "abcdef",
         {}},
    };
    for (const Row& r : rows) {
        InputFieldEx* f = MakeEx(r.line);
        // The limit is lifted while the start text goes in, so that text can be longer than the
        // row's limit. The last row needs this: "abcdef" stays whole after the limit drops to 2.
        // The silent set also keeps the start text out of the recorded changes.
        f->TextParserCharacterLimit(0);
        f->SetTextValue(r.start, false);
        f->TextParserCharacterLimit(r.limit);
        // The validator goes in after the start text, so it acts on the row's own set alone.
        if (r.validate)
            f->onValidateInput = [](const std::string&, int32_t, char32_t c) -> char32_t {
                // Returning 0 drops the character, so "axb" becomes "Ab".
                return c == 'a' ? U'A' : c == 'x' ? 0 : c;
            };
        log.Clear();
        r.set(f);
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(changes, r.changes) << r.what;
        EXPECT_EQ(f->TextParserCharacterLength(), Count(f->text())) << r.what;
        // The caret ends up behind the text in UTF-16 units, not bytes: "中文" is 6 bytes in UTF-8
        // but puts the caret at 2. This holds too for the rows where the set changed nothing or
        // was refused.
        EXPECT_EQ(f->caretPosition(), int32_t(rt::Utf8ToUtf16(f->text()).size())) << r.what;
        EXPECT_EQ(log.Errors("InputFieldEx"), r.errors) << r.what;
        Reset(f);
    }
}

// Typing checks the limit before a character goes in and does not look at what the character will
// add. With a limit of 3, "中" brings the count to 2, which is still under 3, so "文" goes in and
// the count is 4. With a limit of 2 the first character already fills the field. Setting a text
// differs: its cut counts such a character as 1.
TEST_F(InputFieldExTest, TypingTable) {
    struct Row {
        const char* what;
        int limit;
        const char* start;
        const char* typed;
        const char* text;
        // The limit minus the parser's count, which may go below zero: 3 - 4 = -1 in the first CJK
        // row.
        int remain;  // with the limit
        // One notification per accepted character; refused ones send nothing, so "a#{}<>b" gives
        // 2.
        size_t changes;
    } rows[] = {
        {"plain typing", 0, "", "ab", "ab", 0, 2},
        {"the five markup characters never go in", 0, "", "a#{}<>b", "ab", 0, 2},
        {"a pair is never typed", 0, "",
         "a\xF0\x9F\x98\x80"
         "b",
         "ab", 0, 2},
        {"the limit stops typing", 3, "", "abcdef", "abc", 0, 3},
        {"CJK counts 2", 3, "", "中文", "中文", -1, 2},
        {"CJK over a full count is refused", 2, "", "中文", "中", 0, 1},
    };
    for (const Row& r : rows) {
        InputFieldEx* f = MakeEx();
        f->TextParserCharacterLimit(r.limit);
        f->SetTextValue(r.start, false);
        Focus(f);
        ASSERT_TRUE(f->isFocused()) << r.what;
        Type(r.typed);
        Step();
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(changes.size(), r.changes) << r.what;
        EXPECT_EQ(f->TextParserCharacterLength(), Count(f->text())) << r.what;
        // Without a limit there is no meaningful remainder, so those rows carry an unused 0.
        if (r.limit > 0) {
            EXPECT_EQ(f->TextParserRemainLength(), r.remain) << r.what;
        }
        Reset(f);
    }
}

TEST_F(InputFieldExTest, TypingCapAndValidation) {
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 60});
    // One unit short of the cap: the "b" typed below still fits and the "c" is dropped.
    f->SetTextValue(std::string(InputFieldEx::kMaxTypedLength - 1, 'a'), false);
    Focus(f);
    // End collapses any selection to the end of the text, so the typing appends and does not
    // replace.
    Key(KeyCode::End);
    Type("bc");
    Step();
    EXPECT_EQ(rt::Utf8ToUtf16(f->text()).size(), size_t(InputFieldEx::kMaxTypedLength));
    EXPECT_EQ(f->text().back(), 'b');
    Reset(f);

    f = MakeEx();
    // The validator holds this list by reference, so it has to outlive the edit.
    std::vector<std::pair<std::string, int32_t>> seen;
    f->onValidateInput = [&](const std::string& t, int32_t at, char32_t c) -> char32_t {
        seen.emplace_back(t, at);
        return c == 'x' ? 0 : c == 'a' ? U'A' : c;
    };
    f->SetTextValue("12", false);
    Focus(f);
    Key(KeyCode::Home);
    Key(KeyCode::RightArrow);
    Type("axb");
    Step();
    EXPECT_EQ(f->text(), "1Ab2");
    // The validator sees the text before its character goes in, and the index where it would go.
    // "a" is offered at 1 in "12" and goes in as "A", moving the caret to 2; "x" is dropped, so
    // "b" is offered the same "1A2" and 2 again.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"12", 1}, {"1A2", 2}, {"1A2", 2}}));
}

// Besides the text, each row fixes both ends of the selection, so a key that leaves the right text
// but a wrong caret still fails. The anchor is the end that stays and the focus the one that
// moves: shift-end from 0 gives 0 and 3, while ctrl-a gives 3 and 0, running from the end to the
// start. Markup counts in full: "<b>x</b>#R" is 10 units and the five typed characters bring the
// caret to 15.
TEST_F(InputFieldExTest, KeyTable) {
    struct Row {
        const char* what;
        const char* start;
        std::function<void()> keys;  // after the caret was put at the end
        const char* text;
        int32_t anchor, focus;
        const char* clipboard = "";
        // The platform decides which modifier makes a shortcut: Control on the Linux player,
        // Command on macOS.
        RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
        LT line = LT::SingleLine;
    } rows[] = {
        {"backspace", "abc", [] { Key(KeyCode::Backspace); }, "ab", 2, 2},
        {"delete", "abc", [] { Key(KeyCode::Home), Key(KeyCode::Delete); }, "bc", 0, 0},
        {"home", "abc", [] { Key(KeyCode::Home); }, "abc", 0, 0},
        {"shift-end", "abc", [] { Key(KeyCode::Home), Shift(KeyCode::End); }, "abc", 0, 3},
        {"ctrl-a selects all", "abc", [] { Ctrl(KeyCode::A); }, "abc", 3, 0},
        {"ctrl-shift-a does not", "abc", [] { Key(KeyCode::A, kCtrl | kShift); }, "abc", 3, 3},
        {"ctrl-c copies", "abc", [] { Shift(KeyCode::LeftArrow), Ctrl(KeyCode::C); }, "abc", 3, 2, "c"},
        {"ctrl-x cuts", "abc", [] { Shift(KeyCode::LeftArrow), Ctrl(KeyCode::X); }, "ab", 2, 2, "c"},
        {"ctrl-v pastes through the typing rules", "", [] { Clipboard::text("a<b>c"), Ctrl(KeyCode::V); },
         "abc", 3, 3, "a<b>c"},
        {"left", "abc", [] { Key(KeyCode::LeftArrow); }, "abc", 2, 2},
        {"ctrl-left by words", "one two", [] { Key(KeyCode::LeftArrow, kCtrl); }, "one two", 4, 4},
        {"ctrl-right by words", "one.two", [] { Key(KeyCode::Home), Key(KeyCode::RightArrow, kCtrl); },
         "one.two", 4, 4},
        {"up in a single line goes to 0", "abc", [] { Key(KeyCode::UpArrow); }, "abc", 0, 0},
        {"down in a single line goes to the end", "abc", [] { Key(KeyCode::Home), Key(KeyCode::DownArrow); },
         "abc", 3, 3},
        {"command-a on macOS", "abc", [] { Key(KeyCode::A, EventModifiers::Command); }, "abc", 3, 0, "",
         RuntimePlatform::OSXPlayer},
        {"control-a is no command on macOS", "abc", [] { Ctrl(KeyCode::A); }, "abc", 3, 3, "",
         RuntimePlatform::OSXPlayer},
        {"return types a line feed in a newline field", "a", [] { Char(KeyCode::Return, '\r'); }, "a\n", 2, 2,
         "", RuntimePlatform::LinuxPlayer, LT::MultiLineNewline},
        {"typing after markup counts the whole text", "<b>x</b>#R", [] { Type("a 中.\\"); },
         "<b>x</b>#Ra 中.\\", 15, 15},
        {"backspace over markup counts the whole text", "[x]<b>y</b>", [] { Key(KeyCode::Backspace); },
         "[x]<b>y</b", 10, 10},
        {"tab is ignored single-line", "a", [] { Type("\t"); }, "a", 1, 1},
        {"a character 0 and an unknown key do nothing", "a", [] { Key(KeyCode(4000)); }, "a", 1, 1},
    };
    for (const Row& r : rows) {
        // Platform and clipboard are global, so they are set anew for each row; otherwise a macOS
        // row would change the shortcuts of the rows after it.
        Application::platform(r.platform);
        Clipboard::Reset();
        InputFieldEx* f = MakeEx(r.line, {100, 60});
        f->SetTextValue(r.start, false);
        Focus(f);
        ASSERT_TRUE(f->isFocused()) << r.what;
        // End gives every row the same start, a collapsed caret behind the text; rows that need
        // another place begin with Home.
        Key(KeyCode::End);
        r.keys();
        Step();
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(f->selectionAnchorPosition(), r.anchor) << r.what;
        EXPECT_EQ(f->selectionFocusPosition(), r.focus) << r.what;
        // The paste row shows that filtering works on the way in: the field gets "abc" while the
        // clipboard still holds "a<b>c".
        EXPECT_EQ(Clipboard::text(), r.clipboard) << r.what;
        EXPECT_TRUE(f->isFocused()) << r.what;
        EXPECT_EQ(f->TextParserCharacterLength(), Count(f->text())) << r.what;
        Reset(f);
    }
}

TEST_F(InputFieldExTest, BackspaceAndDeleteAtTheEndsAreSilent) {
    InputFieldEx* f = MakeEx();
    f->SetTextValue("ab", false);
    Focus(f);
    Key(KeyCode::End);
    Key(KeyCode::Delete);
    Key(KeyCode::Home);
    Key(KeyCode::Backspace);
    Step();
    EXPECT_EQ(f->text(), "ab");
    EXPECT_TRUE(changes.empty());
    // The caret is at 0 after Home, so this Delete has a character to remove. The single recorded
    // change shows that the earlier two keys sent nothing and left the field usable.
    Key(KeyCode::Delete);
    Step();
    EXPECT_EQ(changes, (std::vector<std::string>{"b"}));
}

// What Return does depends on the line type: two of the three end the edit and send one end event,
// the newline field stays focused and sends none.
TEST_F(InputFieldExTest, ReturnAndEscape) {
    struct Row {
        LT line;
        bool ends;
    } rows[] = {{LT::SingleLine, true}, {LT::MultiLineSubmit, true}, {LT::MultiLineNewline, false}};
    for (const Row& r : rows) {
        InputFieldEx* f = MakeEx(r.line);
        f->SetTextValue("a", false);
        Focus(f);
        Key(KeyCode::Return);
        Step();
        EXPECT_EQ(f->isFocused(), !r.ends) << int(r.line);
        EXPECT_EQ(ends.size(), r.ends ? 1u : 0u) << int(r.line);
        Reset(f);
    }
    InputFieldEx* f = MakeEx();
    f->SetTextValue("start", false);
    Focus(f);
    Key(KeyCode::End);
    Type("!!");
    Key(KeyCode::Escape);
    Step();
    EXPECT_FALSE(f->isFocused());
    EXPECT_TRUE(f->wasCanceled());
    EXPECT_EQ(f->text(), "start");
    // Escape brings back the text the edit started with, and that counts as a change: two typed
    // characters and the restore give three notifications. The end event comes with the restored
    // text.
    EXPECT_EQ(changes, (std::vector<std::string>{"start!", "start!!", "start"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"start"}));
}

TEST_F(InputFieldExTest, BadPastesAndKeys) {
    InputFieldEx* f = MakeEx();
    Focus(f);
    // The literal is split before the b because b is a hexadecimal digit and would otherwise be
    // read as part of the \x80 escape. The 7 bytes are a, two control characters, three bytes for
    // the surrogate, and b.
    Clipboard::text(
        std::string("a\x01\x7F\xED\xA0\x80"
                    "b",
                    7));  // control characters, a lone surrogate
    Ctrl(KeyCode::V);
    // An event with neither a character nor a set key code must add nothing to the pasted text.
    KeyEvent zero;
    zero.character = 0;
    InputSource::Key(zero);
    Step();
    EXPECT_EQ(f->text(), "ab");
    Reset(f);

    f = MakeEx();
    f->TextParserCharacterLimit(5);
    Focus(f);
    // A paste of 1048576 characters against a limit of 5: the first five go in and the rest is
    // left out.
    Clipboard::text(std::string(1 << 20, 'x'));
    Ctrl(KeyCode::V);
    Step();
    EXPECT_EQ(f->text(), "xxxxx");
    EXPECT_EQ(f->TextParserRemainLength(), 0);
    Reset(f);

    f = MakeEx();
    // A negative limit is not stored: it reads back as 0, meaning no limit, and one error is
    // logged.
    f->TextParserCharacterLimit(-3);
    EXPECT_EQ(f->TextParserCharacterLimit(), 0);
    EXPECT_EQ(log.Errors("refused"), 1u);
    // A listener destroying the field mid-paste ends the paste.
    f->onValueChanged().AddListener([f](const std::string&) { Object::DestroyImmediate(f->sceneObject()); });
    Focus(f);
    Clipboard::text("abc");
    Ctrl(KeyCode::V);
    // f dangles once the first pasted character has been notified, so nothing may read it from
    // here on. The two steps show that the paste and the following frames get by without the
    // field.
    Step();
    Step();
}

TEST_F(InputFieldExTest, LateStepRunsFromTheFrameCallbackManager) {
    Object::DestroyImmediate(timers->sceneObject());  // the manager is stepped by hand below
    const auto& mgr = BF::TimerMgrObj::Instance();
    InputFieldEx* f = MakeEx();
    EXPECT_TRUE(f->hasLateCallback());
    PointerEventData click;
    // The click is passed straight to the field, which only notes it; becoming focused is left to
    // the late step.
    f->OnPointerClick(click);
    Step();
    Step();
    EXPECT_FALSE(f->isFocused()) << "the engine's own late update does not run the late step";
    mgr->LateUpdate();
    EXPECT_TRUE(f->isFocused()) << "the click activates the field at the next late step";

    // Disabled: the callback goes; enabled again: one callback, not two.
    const int32_t registered = mgr->TotalCount();
    f->enabled(false);
    EXPECT_FALSE(f->hasLateCallback());
    mgr->LateUpdate();
    // The count is compared after a pass of the manager, whereas hasLateCallback() already turns
    // false when the field is disabled.
    EXPECT_EQ(mgr->TotalCount(), registered - 1);
    f->enabled(true);
    f->enabled(false);
    // On, off and on again before a single manager pass: the count has to come back to the
    // baseline, so the registration that was withdrawn in between must not survive.
    f->enabled(true);
    mgr->LateUpdate();
    EXPECT_EQ(mgr->TotalCount(), registered);

    // Without a manager the engine's late update runs the step.
    mgr->DestroySelf();
    EXPECT_FALSE(f->hasLateCallback());
    // Clearing the selection first makes the Focus() below a new selection of the field, now with
    // the engine's late update as the one thing that can complete it.
    system->SetSelectedGameObject(nullptr);
    Focus(f);
    EXPECT_TRUE(f->isFocused());
    // A field made with no manager around has nothing to register with and must work the same way.
    InputFieldEx* g = MakeEx();
    EXPECT_FALSE(g->hasLateCallback());
    Focus(g);
    EXPECT_TRUE(g->isFocused());
}

// A move keeps the column and is held to the length of the target line. From 10, column 2 of
// "ghij", shift-up lands on 5 + 2 = 7, the end of "ef". Without shift a selection first shrinks to
// the end that lies in the direction of the move: 10 and 7 start from 7, column 2, and go up to 2;
// 1 and 6 start from 6, column 1, and go down to 8 + 1 = 9.
TEST_F(InputFieldExTest, UpAndDownWithAndWithoutGoingToTheEnds) {
    // Lines "abcd\n" (0-4), "ef\n" (5-7), "ghij" (8-11).
    struct Row {
        const char* what;
        LT line;
        int32_t anchor, focus;  // before
        std::function<void(InputFieldEx*)> move;
        int32_t anchorAfter, focusAfter;
    } rows[] = {
        {"up from the first line stays without goToFirstChar", LT::MultiLineNewline, 2, 2,
         [](InputFieldEx* f) { f->MoveUp(false, false); }, 2, 2},
        {"up from the first line goes to 0 with it", LT::MultiLineNewline, 2, 2,
         [](InputFieldEx* f) { f->MoveUp(false, true); }, 0, 0},
        {"down from the last line stays without goToLastChar", LT::MultiLineNewline, 10, 10,
         [](InputFieldEx* f) { f->MoveDown(false, false); }, 10, 10},
        {"down from the last line goes to the end with it", LT::MultiLineNewline, 10, 10,
         [](InputFieldEx* f) { f->MoveDown(false, true); }, 12, 12},
        {"shift-up moves only the focus, to the end of a shorter line", LT::MultiLineNewline, 10, 10,
         [](InputFieldEx* f) { f->MoveUp(true, false); }, 10, 7},
        {"a selection collapses to its left end first", LT::MultiLineNewline, 10, 7,
         [](InputFieldEx* f) { f->MoveUp(false, false); }, 2, 2},
        {"a selection collapses to its right end first", LT::MultiLineNewline, 1, 6,
         [](InputFieldEx* f) { f->MoveDown(false, false); }, 9, 9},
        {"the up key goes to the ends", LT::MultiLineNewline, 1, 1,
         [](InputFieldEx*) { Key(KeyCode::UpArrow); }, 0, 0},
        {"the down key goes to the ends", LT::MultiLineNewline, 9, 9,
         [](InputFieldEx*) { Key(KeyCode::DownArrow); }, 12, 12},
        {"a single line goes to the start in any case", LT::SingleLine, 3, 3,
         [](InputFieldEx* f) { f->MoveUp(false, false); }, 0, 0},
        {"a single line goes to the end in any case", LT::SingleLine, 3, 3,
         [](InputFieldEx* f) { f->MoveDown(false, false); }, 12, 12},
    };
    for (const Row& r : rows) {
        InputFieldEx* f = MakeEx(r.line, {100, 40});
        // A single-line field would strip the line feeds, so it gets a text without them. Both
        // texts are 12 units long, which is why "to the end" is 12 in either case.
        f->multiLine() ? f->SetTextValue("abcd\nef\nghij", false) : f->SetTextValue("abcdefghijkl", false);
        Focus(f);
        // The selection is set after Focus(), so that focusing cannot change it, and either end
        // may be the larger.
        f->selectionAnchorPosition(r.anchor);
        f->selectionFocusPosition(r.focus);
        r.move(f);
        Step();
        EXPECT_EQ(f->selectionAnchorPosition(), r.anchorAfter) << r.what;
        EXPECT_EQ(f->selectionFocusPosition(), r.focusAfter) << r.what;
        Reset(f);
    }
}

TEST_F(InputFieldExTest, DraggingOutsideTheLabelScrollsAtItsPace) {
    // Frames of 1/64 s: a step every 0.05 s is due every 4th frame, one every 0.1 s every 7th.
    constexpr double kFrame = 1.0 / 64;
    struct Row {
        const char* what;
        LT line;
        Vector2 size;
        const char* text;
        Vector2 press, out;  // screen points: inside the label, then outside it
        // 28 frames hold whole numbers of both paces: 28 / 4 = 7 steps sideways and 28 / 7 = 4
        // steps down. A step sideways moves 1 unit; a step down passes a digit and its line feed,
        // so 2 units, 8 in all.
        int32_t unitsPerStep, stepsIn28Frames;
    } rows[] = {
        {"single line, right of the label",
         LT::SingleLine,
         {50, 20},
         "0123456789abcdefghijklmnopqrstuvwxyz",
         {80, 32},
         {140, 32},
         1,
         7},
        {"multi-line, below the label",
         LT::MultiLineNewline,
         {100, 20},
         "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\na\nb",
         {60, 38},
         {60, 10},
         2,
         4},
    };
    for (const Row& r : rows) {
        InputFieldEx* f = MakeEx(r.line, r.size);
        f->SetTextValue(r.text, false);
        Focus(f);
        Key(KeyCode::Home);
        // Move, press and drag out take a frame each, so the press lands inside the label and the
        // drag starts there before the pointer leaves.
        MouseAt(r.press);
        Step(kFrame);
        Press();
        Step(kFrame);
        MouseAt(r.out);
        Step(kFrame);
        ASSERT_TRUE(f->dragPositionOutOfBounds()) << r.what;
        ASSERT_TRUE(f->dragScrolling()) << r.what;
        // Taken once the scroll is already running, so just the steps of the 28 frames are
        // counted.
        const int32_t start = f->selectionFocusPosition();
        for (int i = 0; i < 28; ++i) Step(kFrame);
        EXPECT_EQ(f->selectionFocusPosition() - start, r.unitsPerStep * r.stepsIn28Frames) << r.what;
        EXPECT_LT(f->selectionAnchorPosition(), start) << r.what << ": the anchor stays where the press was";

        Release();
        Step(kFrame);
        const int32_t stopped = f->selectionFocusPosition();
        // 14 frames are long enough for 3 more steps sideways or 2 more down, had the scroll gone
        // on.
        for (int i = 0; i < 14; ++i) Step(kFrame);
        EXPECT_EQ(f->selectionFocusPosition(), stopped) << r.what << ": the drag ended, so did the scroll";
        EXPECT_FALSE(f->dragScrolling()) << r.what;
        Reset(f);
    }
}

TEST_F(InputFieldExTest, DragScrollEndsWhenThePointerComesBackOrTheFieldGoes) {
    InputFieldEx* f = MakeEx(LT::SingleLine, {50, 20});
    f->SetTextValue("0123456789abcdefghijklmnopqrstuvwxyz", false);
    Focus(f);
    Key(KeyCode::Home);
    MouseAt({80, 32});
    Step();
    Press();
    Step();
    MouseAt({std::nanf(""), 32});  // no number: outside, and no character moves
    Step();
    MouseAt({140, 32});
    for (int i = 0; i < 20; ++i) Step();  // a step each frame: 20 characters to the right
    ASSERT_TRUE(f->dragScrolling());
    // Ten characters of width 5 fit in the 50-wide label, so a caret some 20 characters to the
    // right has pulled the drawn part well past 5.
    ASSERT_GT(f->drawStart(), 5);
    MouseAt({100, 32});
    Step();
    Step();
    EXPECT_FALSE(f->dragPositionOutOfBounds());
    EXPECT_FALSE(f->dragScrolling());
    MouseAt({10, 32});  // left of the label: back towards the start
    Step();
    ASSERT_TRUE(f->dragScrolling());
    const int32_t before = f->selectionFocusPosition();
    Step();
    EXPECT_LT(f->selectionFocusPosition(), before);
    // The field goes while the button is down and its scroll is running; the frames after it must
    // not reach for it.
    Object::DestroyImmediate(f->sceneObject());
    Step();
    Step();
}

TEST_F(InputFieldExTest, CaretObjectNamePlaceAndRect) {
    InputFieldEx* f = MakeEx();
    RectTransform* lr = label->rectTransform();
    lr->pivot = Vector2{0, 1};
    // The label gets a pivot and an offset of its own, so a caret left at default values could not
    // pass the comparisons below.
    lr->anchoredPosition = Vector2{3, -4};
    f->SetTextValue("ab", false);
    Focus(f);
    Step();
    InputFieldCaret* caret = f->caretGraphic();
    ASSERT_NE(caret, nullptr);
    SceneObject* go = caret->sceneObject();
    EXPECT_EQ(go->name(), "Field Input Caret");
    // Caret and label share a parent, so copying the label's rectangle values is enough to lay one
    // over the other.
    EXPECT_EQ(go->transform()->parent(), lr->transform()->parent());
    EXPECT_EQ(go->transform()->GetSiblingIndex(), 0) << "drawn before the label";
    EXPECT_EQ(go->hideFlags(), HideFlags::DontSave);
    EXPECT_EQ(go->layer(), f->sceneObject()->layer());
    LayoutElement* le = go->GetComponent<LayoutElement>();
    ASSERT_NE(le, nullptr);
    // Without this a layout group on the parent would place the caret object as one more child and
    // undo the copied rectangle.
    EXPECT_TRUE(le->ignoreLayout());
    auto* cr = static_cast<RectTransform*>(go->transform());
    // The label is resized after the caret object exists, so the new size can only arrive through
    // a later copy.
    lr->sizeDelta = Vector2{80, 30};
    Step();
    EXPECT_EQ(cr->pivot(), (Vector2{0, 1}));
    EXPECT_EQ(cr->anchoredPosition(), (Vector2{3, -4}));
    EXPECT_EQ(cr->sizeDelta(), (Vector2{80, 30})) << "copied again at every late step";
    EXPECT_EQ(cr->localPosition(), lr->localPosition());
}

TEST_F(InputFieldExTest, CaretPlacementBlinkAndTheImeCursorsDisplay) {
    InputFieldEx* f = MakeEx(LT::SingleLine, {50, 20});  // the label spans x -25 to 25
    f->SetTextValue("0123456789", false);
    Focus(f);
    const CanvasRenderer* cr = nullptr;
    // The caret's x per character, held inside the label's right edge at the end.
    for (int32_t i = 0; i <= 10; ++i) {
        f->caretPosition(i);
        // The short step brings the mesh up to date while the caret is still in the visible half
        // of its blink.
        Step(0.01);
        ASSERT_NE(f->caretGraphic(), nullptr);
        cr = f->caretGraphic()->canvasRenderer();
        ASSERT_EQ(cr->vertices().size(), 4u) << i;
        // Characters are 5 wide: caret 3 is at -25 + 15 = -10. Caret 10 would be at 25, the
        // label's edge, and is held at 24 so that it stays inside.
        EXPECT_FLOAT_EQ(cr->vertices()[0].position.x, i < 10 ? -25.0f + 5.0f * float(i) : 24.0f) << i;
    }
    // Blinking: off in the second half of each 1 / rate period; a rate of 0 keeps it on.
    struct Blink {
        float rate;
        std::vector<size_t> verts;  // after 0.2 s steps
    } blinks[] = {{0.85f, {4, 4, 0, 0, 0, 4}}, {0.0f, {4, 4, 4, 4, 4, 4}}};
    // At 0.85 the period is about 1.18 s and the caret goes off after about 0.59 s. Read every 0.2
    // s, it is on at 0.2 and 0.4, off at 0.6, 0.8 and 1.0, and on again at 1.2. Four vertices are
    // the caret's quad, none means it is off.
    for (const Blink& b : blinks) {
        f->caretBlinkRate(b.rate);
        f->caretPosition(3);
        Step(0.01);
        for (size_t k = 0; k < b.verts.size(); ++k) {
            Step(0.2);
            EXPECT_EQ(cr->vertices().size(), b.verts[k]) << b.rate << " step " << k;
        }
    }
    // The IME cursor's y counts from the top of the display the canvas draws to.
    const int32_t second = Display::Add(300, 500);
    ASSERT_EQ(second, 1);
    struct Ime {
        int32_t display;
        float height;
    } imes[] = {{0, 64}, {1, 500}, {7, 64} /* no such display: the screen */, {-1, 64}};
    float top = 0;
    for (const Ime& r : imes) {
        canvas->targetDisplay(r.display);
        f->caretPosition(2);
        Step(0.01);
        const Vector2 at = Input::compositionCursorPos();
        // The first row measures how far the cursor is below the top of the 64-high screen; the
        // others must keep that distance from their own display's top. So the row for display 0
        // has to come first.
        if (r.display == 0) top = r.height - at.y;
        EXPECT_FLOAT_EQ(at.y, r.height - top) << r.display;
        // Caret 2 is at -25 + 2 * 5 = -15, whatever the display.
        EXPECT_FLOAT_EQ(at.x, -15) << r.display;
    }
}

TEST_F(InputFieldExTest, OneHighlightQuadPerSelectedLineSegment) {
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 40});  // x from -50, lines 10 high
    f->SetTextValue("abcd\nef\nghij", false);
    Focus(f);
    f->selectionAnchorPosition(2);
    f->selectionFocusPosition(10);
    Step(0.01);
    ASSERT_NE(f->caretGraphic(), nullptr);
    const auto& v = f->caretGraphic()->canvasRenderer()->vertices();
    ASSERT_EQ(v.size(), 12u) << "three lines hold the selection";
    struct Quad {
        float x0, x1;
    } quads[] = {{-40, -30}, {-50, -40}, {-50, -40}};  // "cd", "ef", "gh"
    for (size_t q = 0; q < 3; ++q) {
        // The extents are taken over all four corners, so the test does not depend on the order of
        // a quad's vertices.
        float lo = v[q * 4].position.x, hi = lo, bottom = v[q * 4].position.y, top = bottom;
        for (size_t k = 0; k < 4; ++k) {
            lo = std::min(lo, v[q * 4 + k].position.x), hi = std::max(hi, v[q * 4 + k].position.x);
            bottom = std::min(bottom, v[q * 4 + k].position.y), top = std::max(top, v[q * 4 + k].position.y);
        }
        EXPECT_FLOAT_EQ(lo, quads[q].x0) << q;
        EXPECT_FLOAT_EQ(hi, quads[q].x1) << q;
        EXPECT_FLOAT_EQ(top - bottom, 10) << q;
        if (q > 0) {
            // This compares the first vertex of two neighbouring quads, which works as long as
            // quads start at the same corner; y grows upwards, so a lower line has the smaller
            // value.
            EXPECT_FLOAT_EQ(v[(q - 1) * 4].position.y - v[q * 4].position.y, 10) << q << ": a line lower";
        }
    }
}

TEST_F(InputFieldExTest, DrawWindowScrollsBothWays) {
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 20});  // two lines high
    f->SetTextValue("0\n1\n2\n3\n4", false);
    Focus(f);
    struct Row {
        std::function<void()> keys;
        const char* shown;
    } rows[] = {
        {[] { Key(KeyCode::End); }, "3\n4"},
        {[] { Key(KeyCode::UpArrow); }, "3\n4"},
        {[] { Key(KeyCode::UpArrow); }, "2\n3\n"},
        {[] { Key(KeyCode::Home); }, "0\n1\n"},
        {[] { Key(KeyCode::DownArrow), Key(KeyCode::DownArrow); }, "1\n2\n"},
    };
    for (const Row& r : rows) {
        r.keys();
        Step();
        EXPECT_EQ(label->GetText(), r.shown) << f->selectionFocusPosition();
    }
    system->SetSelectedGameObject(nullptr);
    EXPECT_EQ(label->GetText(), "0\n1\n2\n3\n4") << "not focused: the whole text";
    Reset(f);

    f = MakeEx(LT::SingleLine, {50, 20});  // ten characters wide
    f->SetTextValue("0123456789abcdefghij", false);
    Focus(f);
    // The same rule sideways: Left from the end stays within the shown ten characters. Ten more
    // Rights from caret 1 lead to 11, so characters 1 to 10 are shown and the caret stands at
    // their right end.
    struct Single {
        std::function<void()> keys;
        const char* shown;
    } singles[] = {
        {[] { Key(KeyCode::End); }, "abcdefghij"},
        {[] { Key(KeyCode::LeftArrow); }, "abcdefghij"},
        {[] { Key(KeyCode::Home), Key(KeyCode::RightArrow); }, "0123456789"},
        {[] {
             for (int i = 0; i < 10; ++i) Key(KeyCode::RightArrow);
         },
         "123456789a"},
    };
    for (const Single& r : singles) {
        r.keys();
        Step();
        EXPECT_EQ(label->GetText(), r.shown) << f->selectionFocusPosition();
    }
}

TEST_F(InputFieldExTest, PointsInTheLineSpacingAndBelowAllLines) {
    // Lines 20 apart: tops at screen y 62, 42 and 22, each 10 high.
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 60});
    label->SetLineSpacing(2);
    f->SetTextValue("ab\ncd\nef", false);
    // This click gives the field its focus; the caret positions are read from the clicks that
    // follow.
    Click({100, 32});
    ASSERT_TRUE(f->isFocused());
    // The first line covers y 52 to 62 and the second 32 to 42, so the middle of the spacing is
    // 47: 50 belongs to the first line, 44 to the second. The second line starts at 3, hence 3 + 1
    // = 4. Below the lines the column no longer counts and the caret goes to 8, the end.
    struct Row {
        float y;
        int32_t caret;
    } rows[] = {
        {57, 1},  // inside the first line
        {50, 1},  // in the spacing, nearer the first line
        {44, 4},  // in the spacing, nearer the second line
        {5, 8},   // below all lines: the end
    };
    for (const Row& r : rows) {
        // The label begins at x 50; one character of 5 and one more pixel put the click just past
        // the first character, so at column 1.
        Click({50 + 5 + 1, r.y});
        EXPECT_EQ(f->selectionFocusPosition(), r.caret) << r.y;
    }
}

TEST_F(InputFieldExTest, PictureOfTheCaretAndTheSelection) {
    // The field's white image is the ground; the label draws nothing (clear),
    // so only the caret and the highlight colour the field's pixels. The field
    // spans screen x 50-149, y 22-41; its one line is the top 10 rows.
    InputFieldEx* f = MakeEx();
    f->transition(Selectable::Transition::None);  // no tint on the field's image
    label->color(Color(0, 0, 0, 0));
    f->customCaretColor(true);
    f->caretColor(Color(0, 0, 0, 1));
    f->SetTextValue("abcdefgh", false);
    Focus(f);
    // The scan covers the full height of the field and not just the text line, so a caret or
    // highlight that is too tall changes the count.
    auto count = [](auto match, int x0, int x1) {
        int n = 0;
        for (int y = 22; y < 42; ++y)
            for (int x = x0; x < x1; ++x)
                if (match(ScreenPixel(x, y))) ++n;
        return n;
    };
    const auto black = [](Color32 c) { return c.r == 0 && c.g == 0 && c.b == 0; };
    f->caretPosition(2);
    Step(0.01);
    EXPECT_EQ(ScreenPixel(140, 37), Color32(255, 255, 255, 255)) << "the white ground";
    // Caret 2 is at 50 + 2 * 5 = 60: one column wide and 10 rows high gives 10 pixels.
    EXPECT_EQ(count(black, 60, 61), 10) << "the caret column, one line high";
    EXPECT_EQ(count(black, 50, 150), 10) << "and nothing else";

    // (168, 206, 255) at 192/255 over white.
    const auto highlight = [](Color32 c) {
        // Red comes to 168 * 192/255 + 63, about 189.5, and green to 206 * 192/255 + 63, about
        // 218.1; the tolerance of 1 allows for rounding either way.
        return std::abs(int(c.r) - 189) <= 1 && std::abs(int(c.g) - 218) <= 1 && c.b == 255;
    };
    f->selectionAnchorPosition(2);
    f->selectionFocusPosition(6);
    Step(0.01);
    EXPECT_EQ(count(highlight, 60, 80), 4 * 5 * 10) << "characters 2 to 5, one line high";
    EXPECT_EQ(count(highlight, 50, 150), 4 * 5 * 10) << "and nowhere else";
    EXPECT_EQ(count(black, 50, 150), 0) << "no caret with a selection";
}

TEST_F(InputFieldExTest, LabelDestroyedInsideTheFieldsOwnEvents) {
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 20});
    f->SetTextValue("0\n1\n2\n3", false);
    Focus(f);
    Key(KeyCode::End);
    Step();
    f->onValueChanged().AddListener([this](const std::string&) {
        // The first notification destroys the label while the field is still handling its keys.
        // Clearing the test's pointer keeps later notifications from destroying it a second time.
        if (label) Object::DestroyImmediate(label->sceneObject());
        label = nullptr;
    });
    Type("ab");
    Step();
    EXPECT_EQ(f->text(), "0\n1\n2\n3a") << "without a label no font has the second character";
    // Keys that need the lines of the label, and then a drag that ends below the field, are run
    // without one. The resulting text is left open; what must hold is that the stored length still
    // matches the text.
    Key(KeyCode::UpArrow);
    Key(KeyCode::Backspace);
    MouseAt({60, 30});
    Step();
    Press();
    Step();
    MouseAt({60, 2});
    Step();
    Release();
    Step();
    EXPECT_EQ(f->TextParserCharacterLength(), Count(f->text()));
}

// The platform and the phone profile are set in the constructor, before a test body makes its
// field, so focusing opens the on-screen keyboard. Deriving shares the recorders and helpers; the
// tests of the base fixture are not run again.
class PhoneExTest : public InputFieldExTest {
protected:
    PhoneExTest() {
        Application::platform(RuntimePlatform::Android);
        InputSource::PhoneProfile(true);
    }
};

TEST_F(PhoneExTest, KeyboardTextIsCutFilteredAndWrittenBack) {
    InputFieldEx* f = MakeEx();
    f->TextParserCharacterLimit(6);
    f->SetTextValue("hi", false);
    // The type is set before Focus(), which opens the keyboard with it.
    f->keyboardType(TouchScreenKeyboardType::EmailAddress);
    Focus(f);
    auto k = TouchScreenKeyboard::current();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->text(), "hi");
    EXPECT_EQ(k->type(), TouchScreenKeyboardType::EmailAddress);
    EXPECT_FALSE(k->multiline());
    EXPECT_FALSE(k->secure());

    TouchScreenKeyboardUser::Type("<sprite n=x>");
    Step();
    EXPECT_EQ(f->text(), "hispri") << "the markup characters are gone, the rest cut to the limit";
    // Keyboard and field must agree after filtering: with the old text left in the keyboard, its
    // next report would bring the removed characters back.
    EXPECT_EQ(k->text(), "hispri");
    EXPECT_EQ(f->TextParserCharacterLength(), 6);

    // Here the selection travels from the keyboard to the field, as the text did before.
    TouchScreenKeyboardUser::Select(0, 2);
    Step();
    EXPECT_EQ(f->selectionAnchorPosition(), 0);
    EXPECT_EQ(f->selectionFocusPosition(), 2);

    TouchScreenKeyboardUser::Cancel();
    Step();
    EXPECT_FALSE(f->isFocused());
    EXPECT_TRUE(f->wasCanceled());
    // Cancelling drops the accepted "spri" as well and goes back to the text the edit began with,
    // as Escape does.
    EXPECT_EQ(f->text(), "hi");
}

TEST_F(PhoneExTest, ARefusedKeyboardTextLeavesTheFieldWorking) {
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 60});
    f->TextParserCharacterLimit(10);
    f->SetTextValue("a", false);
    Focus(f);
    auto k = TouchScreenKeyboard::current();
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->multiline());
    // This text is turned down as a whole, not trimmed to something acceptable, so the field stays
    // at "a". The second step gives a repeated attempt the chance to show up as a second error.
    TouchScreenKeyboardUser::Type("\n\nb");
    Step();
    Step();
    EXPECT_EQ(f->text(), "a");
    EXPECT_EQ(k->text(), "a") << "the keyboard gets the field's text back";
    EXPECT_EQ(log.Errors("InputFieldEx"), 1u) << "logged once, not every frame";
    EXPECT_TRUE(f->isFocused());
    TouchScreenKeyboardUser::Type("c");
    Step();
    // "c" is added to what the keyboard holds, so "ac" shows that the refused text was really
    // replaced there.
    EXPECT_EQ(f->text(), "ac");
}

TEST_F(PhoneExTest, KeyboardLostOrFieldDestroyedMidEdit) {
    InputFieldEx* f = MakeEx();
    f->SetTextValue("ab", false);
    Focus(f);
    ASSERT_TRUE(TouchScreenKeyboard::current());
    TouchScreenKeyboardUser::Type("c");
    // The text and the loss of focus arrive in the same frame; the edit must end once, with a
    // single end event, and not again at the next step.
    TouchScreenKeyboardUser::LoseFocus();
    Step();
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ends.size(), 1u);
    Step();
    Focus(f);
    EXPECT_TRUE(f->isFocused()) << "a lost keyboard leaves the field working";

    // A listener destroying the field while the keyboard's text is applied.
    f->onValueChanged().AddListener([f](const std::string&) { Object::DestroyImmediate(f->sceneObject()); });
    // Applying this text destroys the field from inside its own notification, so f must not be
    // used afterwards.
    TouchScreenKeyboardUser::Type("d");
    Step();
    Step();
    // The total covers all callbacks, so 0 also means that this field's was the last one
    // registered.
    EXPECT_EQ(BF::TimerMgrObj::Instance()->TotalCount(), 0) << "its late callback went with it";
}

}  // namespace
}  // namespace uitest
