// Localised text components: what LangMono translates by entry kind, what it
// hands to its hook, and the language state switcher.
#include <memory>
#include <string>
#include <vector>

#include "StatesFixture.h"
#include "core/lang/Lang.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/Dropdown.h"
#include "engine/ui/controls/Toggle.h"
#include "engine/ui/layout/Text.h"
#include "ui/panels/UISamplePanelButton.h"
#include "ui/uiinput/LangMono.h"
#include "ui/uiinput/LanguageStateRoot.h"

namespace statestest {
namespace {

using engine::Handle;
using engine::Object;
using engine::SceneObject;

// Wraps each text in square brackets, so a result shows both that it was translated and how often:
// "hello" becomes "[hello]", and a second pass over the same text would give "[[hello]]". The
// index is the one thing that differs between instances.
class BracketLang final : public BF::ILang {
public:
    explicit BracketLang(int32_t index) : index_(index) {}
    std::string code() const override { return "bracket"; }
    std::string To(std::string_view v) override { return "[" + std::string(v) + "]"; }
    bool isDone() const override { return true; }
    void Release() override {}
    engine::SystemLanguage systemLanguage() const override { return engine::SystemLanguage::English; }
    int32_t index() const override { return index_; }

private:
    int32_t index_;
};

class LangMonoTest : public StatesTest {
protected:
    // The hook and the language are static and outlive a test. The hook captures this fixture, so
    // it must be cleared before the fixture is gone; resetting the language keeps a bracket
    // language from leaking into a test that expects the default.
    ~LangMonoTest() override {
        BF::LangMono::OnLangTo = nullptr;
        BF::Lang::SetLang(nullptr);
    }
    void UseLanguage(int32_t index) { BF::Lang::SetLang(std::make_shared<BracketLang>(index)); }
    void HookLangTo() {
        BF::LangMono::OnLangTo = rt::Delegate::FromFunction(
            [this](std::span<const rt::Object> a) {
                // Null and destroyed entries both arrive as a handle that yields null, and are
                // recorded as "null".
                Object* o = a.empty() ? nullptr : a[0].As<Handle<Object>>().get();
                handed.push_back(o ? o->name() : "null");
                // The name is recorded before the throw, so `handed` also lists the entry whose
                // call failed.
                if (o && o->name() == "Thrower") throw std::runtime_error("hook failed");
                return rt::Object();
            },
            "Test", "OnLangTo");
    }
    static engine::Text* AddText(SceneObject* parent, const char* name, const char* value) {
        auto* go = SceneObject::CreateUI(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        auto* t = go->AddComponent<engine::Text>();
        t->SetText(value);
        return t;
    }
    // A LangMono over `objs`, created (and so run) when its object activates.
    BF::LangMono* Translate(std::vector<Object*> objs) {
        auto* go = SceneObject::Create("Lang");
        // Inactive while `objs` is filled: activation runs the translation, which has to find the
        // complete array.
        go->SetActive(false);
        auto* lm = go->AddComponent<BF::LangMono>();
        lm->objs = rt::ArrayOf<Handle<Object>>::New(objs.size());
        for (size_t i = 0; i < objs.size(); ++i) lm->objs.Set(i, Handle<Object>(objs[i]));
        go->SetActive(true);
        return lm;
    }
    std::vector<std::string> handed;
};

// The null entry would reach the hook under another language, so an empty `handed` shows that the
// default language skips the hook as well as the translation.
TEST_F(LangMonoTest, TheDefaultLanguageLeavesTextsAsPlaced) {
    ASSERT_TRUE(BF::Lang::isDefault());
    HookLangTo();
    engine::Text* text = AddText(nullptr, "T", "hello");
    Translate({text, nullptr});
    EXPECT_EQ(text->GetText(), "hello");
    EXPECT_TRUE(handed.empty());
}

TEST_F(LangMonoTest, AnotherLanguageTranslatesEachKindAndHandsOverTheRest) {
    UseLanguage(1);
    HookLangTo();
    engine::Text* text = AddText(nullptr, "T", "hello");

    // Two elements with two states each give four strings, read back below element by element:
    // "on", "off", an explicitly empty one and a default entry.
    StateRoot* sr = Root({"a", "b"});
    Add(sr, Make("Text", text, {Sound("on"), Sound("off")}));
    Add(sr, Make("Text", text, {Sound(""), Entry()}));

    auto* ddGo = SceneObject::CreateUI("DD");
    ddGo->AddComponent<engine::Image>();
    auto* dd = ddGo->AddComponent<engine::Dropdown>();
    dd->m_CaptionText = Handle<engine::Text>(AddText(ddGo, "Label", ""));
    dd->AddOptions({"low", "high"});

    auto* btnGo = SceneObject::CreateUI("Btn");
    // Kept inactive until `btnName` is set, so that waking writes "OK" to the label. The assertion
    // pins that starting point; the later "[OK]" on the label can then only come from the
    // translation.
    btnGo->SetActive(false);
    engine::Text* btnLabel = AddText(btnGo, "Text", "");
    auto* btn = btnGo->AddComponent<BF::UISamplePanelButton>();
    btn->btnName = "OK";
    btnGo->SetActive(true);
    ASSERT_EQ(btnLabel->GetText(), "OK");

    SceneObject* plain = SceneObject::Create("Plain");
    SceneObject* thrower = SceneObject::Create("Thrower");
    SceneObject* gone = SceneObject::Create("Gone");
    // The handle is made while the object is alive. After the destruction the raw pointer must not
    // be used any more, whereas the handle can still be asked and yields null.
    Handle<Object> goneHandle(gone);
    Object::DestroyImmediate(gone);

    // The first four entries are translated in place; the other five go to the hook. `plain`
    // appears twice to show that duplicates are not dropped and that the walk reaches the entry
    // after the throwing one.
    Translate({text, sr, dd, btn, plain, nullptr, thrower, goneHandle.get(), plain});
    EXPECT_EQ(text->GetText(), "[hello]");
    std::vector<std::string> values;
    for (size_t e = 0; e < sr->elements.Count(); ++e)
        for (size_t s = 0; s < sr->elements[e]->stateData.Count(); ++s)
            values.push_back(sr->elements[e]->stateData[s]->strValue);
    EXPECT_EQ(values, (std::vector<std::string>{"[on]", "[off]", "", ""}));  // empty texts stay empty
    std::vector<std::string> options;
    for (const auto& o : dd->options()) options.push_back(o.text);
    EXPECT_EQ(options, (std::vector<std::string>{"[low]", "[high]"}));
    EXPECT_EQ(dd->m_CaptionText->GetText(), "[low]");  // the caption refreshed
    EXPECT_EQ(btn->btnName, "[OK]");
    EXPECT_EQ(btnLabel->GetText(), "[OK]");
    // Other kinds, empty and destroyed entries go to the hook, in order; a
    // hook that throws is logged and the walk goes on.
    EXPECT_EQ(handed, (std::vector<std::string>{"Plain", "null", "Thrower", "null", "Plain"}));
    EXPECT_EQ(log.Errors("hook failed"), 1u);

    // Without a hook they are skipped.
    BF::LangMono::OnLangTo = nullptr;
    // Still holds the five names from the walk above.
    handed.clear();
    Translate({plain, nullptr});
    EXPECT_TRUE(handed.empty());
}

// Lengths are compared for the big text: 1 << 20 is 1048576 characters, and the two brackets make
// 1048578, so any cut on the way would show.
TEST_F(LangMonoTest, LongAndIllFormedTextsAreTranslatedWhole) {
    UseLanguage(1);
    const std::string big(1 << 20, 'z');
    // Not valid UTF-8. Validating or re-encoding the text would change these bytes, yet they are
    // expected back unchanged between the brackets.
    const std::string lone = "\xED\xA0\x80";
    engine::Text* text = AddText(nullptr, "T", big.c_str());
    auto* ddGo = SceneObject::CreateUI("DD");
    auto* dd = ddGo->AddComponent<engine::Dropdown>();
    dd->m_CaptionText = Handle<engine::Text>(AddText(ddGo, "Label", ""));
    dd->AddOptions({lone, big});
    Translate({text, dd});
    EXPECT_EQ(text->GetText().size(), big.size() + 2);
    EXPECT_EQ(dd->m_CaptionText->GetText(), "[" + lone + "]");
    EXPECT_EQ(dd->options()[1].text.size(), big.size() + 2);
}

// Each case wakes a fresh switcher under one language. With three states the indices 0 to 2 are
// valid, so language 2 selects state 2, while 7 is out of range, leaves state 0 and logs one
// error.
TEST_F(LangMonoTest, TheLanguageSwitcherFollowsTheLanguageIndex) {
    struct Case {
        int32_t language;
        int32_t state;
        size_t errors;
    } cases[] = {{1, 1, 0}, {2, 2, 0}, {0, 0, 0}, {7, 0, 1}};  // 7: the switcher's own bad-index error
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        UseLanguage(c.language);
        auto* go = SceneObject::Create("LangRoot");
        // States, elements and the flag must be in place before the activation that reads them.
        go->SetActive(false);
        auto* sr = go->AddComponent<BF::LanguageStateRoot>();
        sr->States = rt::ArrayOf<rt::Ref<StateConfig>>::New(3);
        for (size_t i = 0; i < 3; ++i) sr->States.Set(i, rt::New<StateConfig>());
        sr->elements = rt::ListOf<rt::Ref<Element>>::New();
        // Activation consumes this flag; it is expected to be false afterwards.
        sr->isSetStart = true;
        // The log keeps growing over the loop, so only the errors added by this activation are
        // counted.
        const size_t before = log.Errors("StateRoot:");
        go->SetActive(true);
        EXPECT_FALSE(sr->isSetStart);
        EXPECT_EQ(sr->StateIndex, c.state);
        EXPECT_EQ(log.Errors("StateRoot:") - before, c.errors);
        // Enabled again after a change of language: the new index.
        sr->enabled(false);
        // Changed while the switcher is disabled, so the new index has to be picked up by
        // enabling. In the first case the language was 1 already and the state simply stays.
        UseLanguage(1);
        sr->enabled(true);
        EXPECT_EQ(sr->StateIndex, 1);
        Object::DestroyImmediate(go);
    }
}

}  // namespace
}  // namespace statestest
