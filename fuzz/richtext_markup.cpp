// Rich-text markup: arbitrary bytes through the parser and both
// character-limit operations, with fake sprite, emoticon and font
// providers. A cut of limit n counts at most 2n and reads back as text and
// emoticons only, showing a prefix of what the input shows; the nodes stay
// bounded by the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "anim/Cartoon.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/text/Font.h"
#include "resources/assets/ZELTools.h"
#include "runtime/Utf16.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/TextNode.h"
#include "uiinput/richtext/TextParser.h"

using fuzz::Check;

namespace {

class Sprite final : public ZEL::ISprite {
public:
    explicit Sprite(int w, int h) : w_(w), h_(h) {}
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    engine::Sprite* Get() const override { return nullptr; }
    long refs = 0;

private:
    int w_, h_;
};

struct Fakes {
    // Fonts are engine objects: they need a world to be found by their handles.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::Font* font = engine::Font::CreateFixed("Fixed");
    engine::Font* other = engine::Font::CreateFixed("Other");
    std::shared_ptr<Sprite> gold = std::make_shared<Sprite>(48, 32);
    std::shared_ptr<Sprite> flat = std::make_shared<Sprite>(0, 0);
    std::shared_ptr<BF::Cartoon> face = Cartoon("01", 48, 32);
    std::shared_ptr<BF::Cartoon> flatFace = Cartoon("9Z", 20, 0);
    // A name that extends "01", and one only the face tag reaches.
    std::shared_ptr<BF::Cartoon> longFace = Cartoon("012", 10, 10);
    std::shared_ptr<BF::Cartoon> escapeFace = Cartoon("R1", 10, 10);

    static std::shared_ptr<BF::Cartoon> Cartoon(const char* name, int w, int h) {
        auto c = std::make_shared<BF::Cartoon>();
        c->name = name;
        c->width = static_cast<int16_t>(w);
        c->height = static_cast<int16_t>(h);
        return c;
    }
    Fakes() {
        engine::EngineLog::SetConsole(false);
        ZEL::Tools::s_get_sprite = [this](const std::string& n) -> std::shared_ptr<ZEL::ISprite> {
            if (n == "gold") return gold;
            if (n == "flat") return flat;
            return nullptr;
        };
        ZEL::Tools::s_get_cartoon = [this](const std::string& n) -> std::shared_ptr<BF::Cartoon> {
            if (n == "01") return face;
            if (n == "9Z") return flatFace;
            if (n == "012") return longFace;
            if (n == "R1") return escapeFace;
            return nullptr;
        };
        ZEL::Tools::s_get_font = [this](const std::string& n) -> engine::Font* {
            return n == "Other" ? other : nullptr;
        };
    }
};

// An emoticon as its name between U+E000 and U+E001.
void AppendFace(std::u16string& out, const BF::Cartoon& c) {
    out += u'\uE000';
    for (char ch : c.name) out += static_cast<char16_t>(ch);
    out += u'\uE001';
}

// Text units and emoticons up to the first other node; false when there is
// another node (an emoticon whose "#" and name would not read back counts as one).
bool Shown(ZEL::TextParser& parser, const Fakes& f, std::string_view markup, std::u16string& out) {
    ZEL::NodeList list;
    ZEL::Config config;
    config.font = f.font;
    config.fontSize = 20;
    ZEL::EmptyOwner owner;
    parser.parser(&owner, markup, config, list);
    Check(list.size() <= rt::Utf16Length(markup) + 1);
    out.clear();
    for (const auto& n : list) {
        Check(n != nullptr);
        if (auto* t = dynamic_cast<const ZEL::TextNode*>(n.get())) {
            out += t->d_text;
        } else if (auto* c = dynamic_cast<const ZEL::CartoonNode*>(n.get());
                   c && parser.EmoticonReadsBack(
                            std::u16string(c->cartoon->name.begin(), c->cartoon->name.end()))) {
            AppendFace(out, *c->cartoon);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fakes* fakes = new Fakes;
    static ZEL::TextParser* parser = new ZEL::TextParser;
    if (size < 1) return 0;
    const int limit = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::u16string full;
    const bool plain = Shown(*parser, *fakes, text, full);
    const int length = ZEL::TextParser::ParserValidTextLength(text);
    Check(length >= 0);

    const std::optional<std::string> cut = ZEL::TextParser::SubValidTextString(text, limit);
    if (plain) Check(cut.has_value());
    if (cut) {
        Check(ZEL::TextParser::ParserValidTextLength(*cut) <= 2 * limit);
        std::u16string shown;
        Check(Shown(*parser, *fakes, *cut, shown));
        // Compared with the input's shown text up to its first other node.
        std::u16string before;
        {
            ZEL::NodeList list;
            ZEL::Config config;
            config.font = fakes->font;
            config.fontSize = 20;
            ZEL::EmptyOwner owner;
            parser->parser(&owner, text, config, list);
            for (const auto& n : list) {
                if (auto* t = dynamic_cast<const ZEL::TextNode*>(n.get()))
                    before += t->d_text;
                else if (auto* c = dynamic_cast<const ZEL::CartoonNode*>(n.get());
                         c && parser->EmoticonReadsBack(
                                  std::u16string(c->cartoon->name.begin(), c->cartoon->name.end())))
                    AppendFace(before, *c->cartoon);
                else
                    break;
            }
        }
        // A line feed inside a hyperlink's shown text is not written back.
        std::erase(before, u'\n');
        Check(before.compare(0, shown.size(), shown) == 0 && shown.size() <= before.size());
    }
    // Every counted sprite reference went back with its node.
    Check(fakes->gold->refs == 0 && fakes->flat->refs == 0);
    return 0;
}
