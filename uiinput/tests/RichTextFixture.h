/*
 * Lets a test hand markup to the parser and compare the resulting nodes as plain strings. The
 * fixture swaps the global lookup functions in ZEL::Tools for lambdas that read its own maps, so a
 * test changes what a name resolves to by editing a map. Parse fills the shared node list from the
 * start config, and Rows turns each entry into one string through Row and ColourName. The swap is
 * process-wide, so the constructor saves the former functions and the destructor puts them back.
 * Changes to start or the maps must be made before Parse is called.
 */
#pragma once
// Rich-text tests: fake sprite, emoticon and font providers, the engine's
// fixed-metrics font, the engine log's lines, and node lists dumped as rows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "anim/Cartoon.h"
#include "engine/log/EngineLog.h"
#include "engine/text/Font.h"
#include "resources/assets/ZELTools.h"
#include "runtime/Format.h"
#include "uiinput/richtext/ColorConst.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/SpaceNodes.h"
#include "uiinput/richtext/TextNode.h"
#include "uiinput/richtext/TextParser.h"
#include "uiinput/richtext/TextTools.h"

namespace richtext {

// A counted sprite of a given size.
class FakeSprite final : public ZEL::ISprite {
public:
    FakeSprite(int w, int h) : w_(w), h_(h) {}
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    // Counts only. Reaching zero frees nothing because the object belongs to a shared_ptr, so a
    // test can still read refs after the last node has let go.
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    engine::Sprite* Get() const override { return nullptr; }
    int refs = 0;

private:
    int w_, h_;
};

// Engine log lines at error and exception level.
class EngineLines {
public:
    // The callback keeps a raw this pointer, so the object must stay at one address until the
    // destructor unsubscribes; that is why copying is deleted.
    EngineLines() {
        engine::EngineLog::SetConsole(false);
        token_ =
            engine::EngineLog::Subscribe([this](const std::string& c, const std::string&, engine::LogType t) {
                if (t == engine::LogType::Error || t == engine::LogType::Exception) lines.push_back(c);
            });
    }
    ~EngineLines() {
        engine::EngineLog::Unsubscribe(token_);
        // The console is switched on whatever its state was before, so nested instances would turn
        // it back on early.
        engine::EngineLog::SetConsole(true);
    }
    EngineLines(const EngineLines&) = delete;
    EngineLines& operator=(const EngineLines&) = delete;
    // Counts matching lines, not occurrences: a line holding the part twice adds one, and an empty
    // part matches every line.
    size_t Count(std::string_view part) const {
        size_t n = 0;
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    std::vector<std::string> lines;

private:
    engine::EngineLog::Token token_;
};

// Known colours get a name so that expected rows stay readable; others become RRGGBBAA hex with
// alpha last.
inline std::string ColourName(const engine::Color& c) {
    static const std::pair<const char*, engine::Color> known[] = {
        {"white", {1, 1, 1, 1}}, {"red", {1, 0, 0, 1}},   {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},  {"black", {0, 0, 0, 1}}, {"yellow", {1, 0.92156863f, 0.015686275f, 1}}};
    for (const auto& [n, k] : known)
        if (ZEL::SameColor(c, k)) return n;
    // Adding 0.5 rounds to the nearest byte instead of cutting off: 0.5 gives 127.5 + 0.5 = 128,
    // hex 80. Values outside 0 to 1 are not clamped.
    auto b = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
    return rt::Format("{0:X2}{1:X2}{2:X2}{3:X2}", b(c.r), b(c.g), b(c.b), b(c.a));
}

// One row per node: kind|text|colour|size|style|flags|link|end, where
// flags are u (underline), s (strike-out), b (blink), U and S (dynamic lines).
inline std::string Row(const ZEL::NodeBase& n) {
    using namespace ZEL;
    // Fields that a kind does not set stay empty but keep their separators, so a 32x32 emoticon
    // reads "face|01|white|32x32||||". A node type outside the chain below yields an empty kind.
    std::string kind, text, size, style, flags, link;
    if (auto* t = dynamic_cast<const TextNode*>(&n)) {
        kind = t->IsHyText() ? "link" : "text";
        text = t->text();
        size = std::to_string(t->d_fontSize);
        style = std::to_string(static_cast<int>(t->d_fontStyle));
        if (t->d_bUnderline) flags += 'u';
        if (t->d_bStrickout) flags += 's';
        if (t->d_bDynUnderline) flags += 'U';
        if (t->d_bDynStrickout) flags += 'S';
        // The link is taken from the node's type while the kind comes from IsHyText(), so the two
        // fields are independent checks.
        if (auto* h = dynamic_cast<const HyperlinkNode*>(t)) link = h->d_link;
    } else if (auto* s = dynamic_cast<const SpriteNode*>(&n)) {
        kind = "sprite";
        size = rt::Format("{0}x{1}", s->width, s->height);
    } else if (auto* c = dynamic_cast<const CartoonNode*>(&n)) {
        kind = "face";
        text = c->cartoon ? c->cartoon->name : "";
        size = rt::Format("{0}x{1}", c->width, c->height);
    } else if (auto* r = dynamic_cast<const RectSpriteNode*>(&n)) {
        kind = "rect";
        size = rt::Format("{0},{1},{2}x{3}", r->rect.x, r->rect.y, r->rect.width, r->rect.height);
    } else if (dynamic_cast<const LineNode*>(&n)) {
        kind = "line";
    } else if (auto* x = dynamic_cast<const XSpaceNode*>(&n)) {
        kind = "x";
        size = rt::ToString(x->d_offset);
    } else if (auto* y = dynamic_cast<const YSpaceNode*>(&n)) {
        kind = "y";
        size = rt::ToString(y->d_offset);
    } else if (auto* p = dynamic_cast<const SetPosNode*>(&n)) {
        kind = "pos";
        size = rt::Format("{0}:{1}", static_cast<int>(p->type), p->d_value);
    } else if (dynamic_cast<const ExternalNode*>(&n)) {
        kind = "external";
    }
    // Blink belongs to the base node, so it is added for any kind and comes after the line flags:
    // a text node with everything set shows "usUSb".
    if (n.d_bBlink) flags += 'b';
    return kind + "|" + text + "|" + ColourName(n.d_color) + "|" + size + "|" + style + "|" + flags + "|" +
           link + "|" + (n.isNewLine() ? "end" : "");
}

inline std::vector<std::string> Rows(const ZEL::NodeList& list) {
    std::vector<std::string> rows;
    for (const auto& n : list) rows.push_back(n ? Row(*n) : "null");
    return rows;
}

// Sizes are narrowed to 16 bits, so w and h must fit in int16_t.
inline std::shared_ptr<BF::Cartoon> MakeCartoon(const std::string& name, int w, int h, float space = 2) {
    auto c = std::make_shared<BF::Cartoon>();
    c->name = name;
    c->width = static_cast<int16_t>(w);
    c->height = static_cast<int16_t>(h);
    c->space = space;
    return c;
}

// A world, the fixed font as start font (size 20), and fake providers.
class RichTextTest : public enginetest::EngineTest {
protected:
    RichTextTest() {
        font = engine::Font::CreateFixed("Fixed");
        other = engine::Font::CreateFixed("Other");
        // The providers return these same objects, so a test can read refs on the map entry after
        // parsing.
        sprites["gold"] = std::make_shared<FakeSprite>(48, 32);
        sprites["flat"] = std::make_shared<FakeSprite>(0, 0);
        cartoons["01"] = MakeCartoon("01", 48, 32);
        cartoons["12345"] = MakeCartoon("12345", 30, 30);
        // "1" is also the start of "12345", so the two names can tell a short match from a long
        // one.
        cartoons["1"] = MakeCartoon("1", 10, 10);
        // A name that is present but has no cartoon; the lookup gives null just as for a missing
        // name.
        cartoons["q"] = nullptr;
        fonts["Other"] = other;
        // Must run before the assignments below, or the fakes themselves would be saved. The
        // values follow the field order of Saved.
        saved_ = {ZEL::Tools::s_get_sprite, ZEL::Tools::s_get_cartoon, ZEL::Tools::s_get_cartoons,
                  ZEL::Tools::s_get_font};
        ZEL::Tools::s_get_sprite = [this](const std::string& n) -> std::shared_ptr<ZEL::ISprite> {
            auto it = sprites.find(n);
            return it == sprites.end() ? nullptr : it->second;
        };
        ZEL::Tools::s_get_cartoon = [this](const std::string& n) -> std::shared_ptr<BF::Cartoon> {
            auto it = cartoons.find(n);
            return it == cartoons.end() ? nullptr : it->second;
        };
        ZEL::Tools::s_get_cartoons = nullptr;
        // Only "Other" is registered at the start, so looking up "Fixed" by name gives null
        // although it is the start font.
        ZEL::Tools::s_get_font = [this](const std::string& n) -> engine::Font* {
            auto it = fonts.find(n);
            return it == fonts.end() ? nullptr : it->second;
        };
        start.font = font;
        start.fontSize = 20;
    }
    ~RichTextTest() override {
        // Nodes are dropped while the fakes they refer to are still alive; the members are
        // destroyed only after this body.
        list.clear();
        // The lambdas capture this fixture, so leaving them installed would let later lookups
        // reach a destroyed object.
        ZEL::Tools::s_get_sprite = saved_.sprite;
        ZEL::Tools::s_get_cartoon = saved_.cartoon;
        ZEL::Tools::s_get_cartoons = saved_.cartoons;
        ZEL::Tools::s_get_font = saved_.font;
        // Registered colours are global too and would otherwise carry over into the next test.
        ZEL::ColorConst::ClearRegistered();
    }

    // Emptying the list first releases the previous nodes and their sprite references, so counts
    // and rows describe this text alone. The nodes stay in list for the test to inspect.
    std::vector<std::string> Parse(std::string_view text) {
        list.clear();
        parser.parser(&owner, text, start, list);
        return Rows(list);
    }

    engine::Font* font = nullptr;
    engine::Font* other = nullptr;
    std::map<std::string, std::shared_ptr<FakeSprite>> sprites;
    std::map<std::string, std::shared_ptr<BF::Cartoon>> cartoons;
    std::map<std::string, engine::Font*> fonts;
    ZEL::Config start;
    ZEL::EmptyOwner owner;
    ZEL::TextParser parser;
    ZEL::NodeList list;
    // Built before the constructor body runs, so errors logged during the fixture's own setup are
    // captured as well.
    EngineLines engineLog;

private:
    struct Saved {
        ZEL::Tools::GetSpriteFn sprite;
        ZEL::Tools::GetCartoonFn cartoon;
        ZEL::Tools::GetCartoonsFn cartoons;
        ZEL::Tools::GetFontFn font;
    } saved_;
};

}  // namespace richtext
