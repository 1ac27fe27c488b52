// The framework's text input through the real key path and the phone
// keyboard: setting the text under the rich-text limit, typing, the key
// table, the keyboard's markup filter and refused texts, the dialog adapter.
#include <gtest/gtest.h>

#include <functional>

#include "InputFieldExFixture.h"
#include "LogCapture.h"
#include "RichTextFixture.h"
#include "runtime/Utf16.h"
#include "uiinput/InputFieldEx.h"
#include "uiinput/richtext/TextParser.h"

namespace uitest {
namespace {

constexpr auto kShift = EventModifiers::Shift;
constexpr auto kCtrl = EventModifiers::Control;

class InputFieldExTest : public ExFieldTest {
protected:
    richtext::EngineLines engineLog;  // the parser's own lines
    testsupport::LogCapture log;
};

TEST_F(InputFieldExTest, SetTextTable) {
    struct Row {
        const char* what;
        LT line;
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
        f->TextParserCharacterLimit(0);
        f->SetTextValue(r.start, false);
        f->TextParserCharacterLimit(r.limit);
        if (r.validate)
            f->onValidateInput = [](const std::string&, int32_t, char32_t c) -> char32_t {
                return c == 'a' ? U'A' : c == 'x' ? 0 : c;
            };
        log.Clear();
        r.set(f);
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(changes, r.changes) << r.what;
        EXPECT_EQ(f->TextParserCharacterLength(), Count(f->text())) << r.what;
        EXPECT_EQ(f->caretPosition(), int32_t(rt::Utf8ToUtf16(f->text()).size())) << r.what;
        EXPECT_EQ(log.Errors("InputFieldEx"), r.errors) << r.what;
        Reset(f);
    }
}

TEST_F(InputFieldExTest, TypingTable) {
    struct Row {
        const char* what;
        int limit;
        const char* start;
        const char* typed;
        const char* text;
        int remain;  // with the limit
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
        if (r.limit > 0) {
            EXPECT_EQ(f->TextParserRemainLength(), r.remain) << r.what;
        }
        Reset(f);
    }
}

TEST_F(InputFieldExTest, TypingCapAndValidation) {
    InputFieldEx* f = MakeEx(LT::MultiLineNewline, {100, 60});
    f->SetTextValue(std::string(InputFieldEx::kMaxTypedLength - 1, 'a'), false);
    Focus(f);
    Key(KeyCode::End);
    Type("bc");
    Step();
    EXPECT_EQ(rt::Utf8ToUtf16(f->text()).size(), size_t(InputFieldEx::kMaxTypedLength));
    EXPECT_EQ(f->text().back(), 'b');
    Reset(f);

    f = MakeEx();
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
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"12", 1}, {"1A2", 2}, {"1A2", 2}}));
}

TEST_F(InputFieldExTest, KeyTable) {
    struct Row {
        const char* what;
        const char* start;
        std::function<void()> keys;  // after the caret was put at the end
        const char* text;
        int32_t anchor, focus;
        const char* clipboard = "";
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
        Application::platform(r.platform);
        Clipboard::Reset();
        InputFieldEx* f = MakeEx(r.line, {100, 60});
        f->SetTextValue(r.start, false);
        Focus(f);
        ASSERT_TRUE(f->isFocused()) << r.what;
        Key(KeyCode::End);
        r.keys();
        Step();
        EXPECT_EQ(f->text(), r.text) << r.what;
        EXPECT_EQ(f->selectionAnchorPosition(), r.anchor) << r.what;
        EXPECT_EQ(f->selectionFocusPosition(), r.focus) << r.what;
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
    Key(KeyCode::Delete);
    Step();
    EXPECT_EQ(changes, (std::vector<std::string>{"b"}));
}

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
    EXPECT_EQ(changes, (std::vector<std::string>{"start!", "start!!", "start"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"start"}));
}

TEST_F(InputFieldExTest, BadPastesAndKeys) {
    InputFieldEx* f = MakeEx();
    Focus(f);
    Clipboard::text(
        std::string("a\x01\x7F\xED\xA0\x80"
                    "b",
                    7));  // control characters, a lone surrogate
    Ctrl(KeyCode::V);
    KeyEvent zero;
    zero.character = 0;
    InputSource::Key(zero);
    Step();
    EXPECT_EQ(f->text(), "ab");
    Reset(f);

    f = MakeEx();
    f->TextParserCharacterLimit(5);
    Focus(f);
    Clipboard::text(std::string(1 << 20, 'x'));
    Ctrl(KeyCode::V);
    Step();
    EXPECT_EQ(f->text(), "xxxxx");
    EXPECT_EQ(f->TextParserRemainLength(), 0);
    Reset(f);

    f = MakeEx();
    f->TextParserCharacterLimit(-3);
    EXPECT_EQ(f->TextParserCharacterLimit(), 0);
    EXPECT_EQ(log.Errors("refused"), 1u);
    // A listener destroying the field mid-paste ends the paste.
    f->onValueChanged().AddListener([f](const std::string&) { Object::DestroyImmediate(f->sceneObject()); });
    Focus(f);
    Clipboard::text("abc");
    Ctrl(KeyCode::V);
    Step();
    Step();
}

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
    Focus(f);
    auto k = TouchScreenKeyboard::current();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->text(), "hi");
    EXPECT_FALSE(k->multiline());
    EXPECT_FALSE(k->secure());

    TouchScreenKeyboardUser::Type("<sprite n=x>");
    Step();
    EXPECT_EQ(f->text(), "hispri") << "the markup characters are gone, the rest cut to the limit";
    EXPECT_EQ(k->text(), "hispri");
    EXPECT_EQ(f->TextParserCharacterLength(), 6);

    TouchScreenKeyboardUser::Select(0, 2);
    Step();
    EXPECT_EQ(f->selectionAnchorPosition(), 0);
    EXPECT_EQ(f->selectionFocusPosition(), 2);

    TouchScreenKeyboardUser::Cancel();
    Step();
    EXPECT_FALSE(f->isFocused());
    EXPECT_TRUE(f->wasCanceled());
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
    TouchScreenKeyboardUser::Type("\n\nb");
    Step();
    Step();
    EXPECT_EQ(f->text(), "a");
    EXPECT_EQ(k->text(), "a") << "the keyboard gets the field's text back";
    EXPECT_EQ(log.Errors("InputFieldEx"), 1u) << "logged once, not every frame";
    EXPECT_TRUE(f->isFocused());
    TouchScreenKeyboardUser::Type("c");
    Step();
    EXPECT_EQ(f->text(), "ac");
}

}  // namespace
}  // namespace uitest
