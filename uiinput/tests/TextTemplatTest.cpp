// Text templates: the template taken once from the text, the forms of Set,
// and malformed templates that leave the text.
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Format.h"
#include "runtime/Object.h"
#include "uiinput/richtext/TextTemplat.h"

namespace {

using namespace engine;

class TextTemplatTest : public enginetest::EngineTest {
protected:
    Text* text = SceneObject::CreateUI("t")->AddComponent<Text>();
};

TEST_F(TextTemplatTest, TheTemplateIsTakenOnceAndFilledBySet) {
    text->SetText("Lv.{0}");
    BF::TextTemplat lv(text);
    lv.Set(5);
    EXPECT_EQ(text->GetText(), "Lv.5");
    EXPECT_EQ(lv.template_, "Lv.{0}");
    lv.Set(7);
    EXPECT_EQ(text->GetText(), "Lv.7");

    lv.SetTemplate("{0}/{1} {2:F2}");
    lv.Set(1, "two", 3.5);
    EXPECT_EQ(text->GetText(), "1/two 3.50");
    lv.SetTemplate("{1}-{0}");
    const rt::Object values[] = {rt::Object(int32_t(3)), rt::Object(std::string("x"))};
    lv.Set(std::span<const rt::Object>(values));
    EXPECT_EQ(text->GetText(), "x-3");
}

TEST_F(TextTemplatTest, MalformedTemplatesRaiseAndLeaveTheText) {
    struct Case {
        const char* templ;
    } cases[] = {{"Lv.{0"}, {"Lv.0}"}, {"{0} {1}"}, {"{x}"}};
    BF::TextTemplat t(text);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ);
        text->SetText("before");
        t.SetTemplate(c.templ);
        EXPECT_THROW(t.Set(1), rt::FormatError);
        EXPECT_EQ(text->GetText(), "before");
    }
    // No text: nothing to fill, nothing thrown.
    BF::TextTemplat none;
    none.SetTemplate("{0}");
    EXPECT_NO_THROW(none.Set(1));
    // A lone surrogate and a megabyte template pass through.
    t.SetTemplate("\xED\xA0\x80{0}");
    t.Set(2);
    EXPECT_EQ(text->GetText(),
              "\xED\xA0\x80"
              "2");
    t.SetTemplate(std::string(1 << 20, 'a') + "{0}");
    t.Set(3);
    EXPECT_EQ(text->GetText().size(), (1u << 20) + 1);
}

}  // namespace
