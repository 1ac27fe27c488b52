/*
 * Turns inline markup into a list of nodes for a rich-text view: "#" escapes and "<...>" tags
 * change the style or insert pictures, links and spaces, and the rest is text. TextParser walks
 * the UTF-16 source with d_curPos and gathers plain text in d_text. save() makes that text a node
 * styled by currentConfig, so a style change normally has to flush first; startConfig stays as the
 * state to go back to. HyConfig runs a smaller escape language over a hyperlink's shown text. The
 * character-limit operations at the end measure or cut a string by parsing it with one shared
 * parser.
 */
#include "uiinput/richtext/TextParser.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "engine/log/EngineLog.h"
#include "engine/text/Font.h"
#include "runtime/Utf16.h"
#include "uiinput/richtext/ColorConst.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/SpaceNodes.h"
#include "uiinput/richtext/TextNode.h"
#include "uiinput/richtext/TextTools.h"

namespace ZEL {

// Replaces `out`, keeping its capacity. Code points from 0x10000 up become a surrogate pair: for
// 0x1F600 the remainder is 0xF600, whose high ten bits 0x3D give 0xD83D and whose low ten bits
// 0x200 give 0xDE00.
void AssignUtf16(std::u16string& out, std::string_view utf8) {
    out.clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = rt::NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

namespace {

// A float that fits an int field, truncated; `def` otherwise.
int ToIntField(float v, int def) {
    // The bounds are plus and minus 2^31, which a float holds exactly, while the largest int has
    // no exact float. Converting a NaN or a value out of range to int is undefined, so the test
    // must come before the cast.
    if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return def;
    return static_cast<int>(v);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Calls a provider, logging what it throws as none.
template <class F>
auto Guarded(F&& f) -> decltype(f()) {
    // F has to return a type whose empty value means "none", such as a pointer or a shared_ptr,
    // because a failed call returns `{}`. Callers then treat a throwing provider like one that
    // found nothing.
    try {
        return f();
    } catch (const std::exception& e) {
        engine::EngineLog::LogException(e);
    } catch (...) {
        engine::EngineLog::LogError("TextParser: a provider threw a non-standard exception");
    }
    return {};
}

// Sizes of a picture tag: w and h default to the picture's own; t = 1 keeps
// the ratio from the width, t = 2 from the height (a side of 0 has no ratio).
float SizeAttribute(const TagAttributes& a, std::string_view name, float def) {
    const float v = a.getValueAsFloat(name, def);
    return v >= 2147483648.0f || v < -2147483648.0f ? def : v;
}

// With t set, the other side is computed and its own attribute is ignored. For a 40 by 20 picture
// with w=80 and t=1, h becomes 80 * 20 / 40 = 40.
void TagSize(const TagAttributes& a, float ownW, float ownH, float& w, float& h) {
    w = SizeAttribute(a, "w", ownW);
    h = SizeAttribute(a, "h", ownH);
    const int t = a.getValueAsInteger("t", 0);
    if (t == 1 && ownW != 0)
        h = w * ownH / ownW;
    else if (t == 2 && ownH != 0)
        w = h * ownW / ownH;
}

// b, c, x and y of picture tags.
void CommonAttributes(const TagAttributes& a, NodeBase& node) {
    // Each attribute falls back on what the node already holds, so SetConfig has to run before
    // this.
    node.d_bBlink = a.getValueAsBool("b", node.d_bBlink);
    if (const std::string* c = a.getValue("c"))
        node.d_color = TextParser::ParserColorName(*c, 0, node.d_color);
    const int x = a.getValueAsInteger("x", 0);
    const int y = a.getValueAsInteger("y", 0);
    // x and y are full extents centred on zero, halved as integers: x=5 gives -2 to 2. An axis
    // that is not given keeps the range the node had from its config, or zero if it had no offset.
    if (x >= 1 || y >= 1) {
        engine::Rect r = node.d_bOffset ? node.d_rectOffset : engine::Rect();
        float xMin = r.xMin(), xMax = r.xMax(), yMin = r.yMin(), yMax = r.yMax();
        if (x >= 1) xMin = float(-(x / 2)), xMax = float(x / 2);
        if (y >= 1) yMin = float(-(y / 2)), yMax = float(y / 2);
        node.d_bOffset = true;
        node.d_rectOffset = engine::Rect::MinMaxRect(xMin, yMin, xMax, yMax);
    }
}

}  // namespace

// ---- HyConfig

HyConfig::HyConfig() {
    // The table is indexed by the character after "#". A handler is entered with startPos on its
    // letter and must move past it, or BeginParser would call it again for ever.
    for (char c : std::string_view("RGBKYWP")) OnFunHys[static_cast<size_t>(c)] = &HyConfig::Colour;
    OnFunHys['c'] = &HyConfig::ColourC;
    OnFunHys['n'] = &HyConfig::Start;
    OnFunHys['s'] = &HyConfig::Size;
    OnFunHys['f'] = &HyConfig::FontName;
    OnFunHys['u'] = &HyConfig::Underline;
    OnFunHys['e'] = &HyConfig::Strike;
    OnFunHys['#'] = &HyConfig::Hash;
}

// A null `parser` also marks the shared instance as free for OnHyperlink, so this has to run when
// a link is done. SIZE_MAX in bracketFrom_ means that no "]" has been looked up yet.
void HyConfig::Clear() {
    text = {};
    node = nullptr;
    startPos = 0;
    lenght = 0;
    sb = nullptr;
    parser = nullptr;
    bracketFrom_ = SIZE_MAX;
}

// text and node must be set first. Plain characters go to `out`, while escapes change the one
// node, so a style covers the whole link wherever it stands and the last one wins: "a#Rb" gives
// "ab", all red. A letter without a handler is shown without its "#".
void HyConfig::BeginParser(std::u16string& out) {
    sb = &out;
    lenght = text.size();
    startPos = 0;
    bracketFrom_ = SIZE_MAX;
    while (startPos < lenght) {
        const char16_t c = text[startPos];
        if (c != u'#') {
            sb->push_back(c);
            ++startPos;
            continue;
        }
        ++startPos;  // onto the letter; a "#" at the end is dropped
        if (startPos >= lenght) break;
        const char16_t letter = text[startPos];
        if (letter < 128 && OnFunHys[letter]) {
            (this->*OnFunHys[letter])();
        } else {
            sb->push_back(letter);
            ++startPos;
        }
    }
}

void HyConfig::Colour() {
    node->d_color = TextParser::GetColour(text[startPos]);
    ++startPos;
}

void HyConfig::ColourC() {
    size_t p = startPos;
    size_t close = std::u16string_view::npos;
    if (p + 2 <= text.size() && text[p + 1] == u'[') {
        const size_t from = p + 2;
        // The last lookup still holds if it began at or before `from` and found its "]" at or
        // after it, or found none at all. Only otherwise is the text searched again, so a run of
        // "#c[" without a "]" does not rescan the rest each time.
        if (bracketFrom_ == SIZE_MAX || from < bracketFrom_ ||
            (bracketAt_ != std::u16string_view::npos && bracketAt_ < from)) {
            bracketFrom_ = from;
            bracketAt_ = text.find(u']', from);
        }
        close = bracketAt_;
    }
    node->d_color = TextTools::ParserColorName(text, p, node->d_color, close);
    // If the colour parser consumed nothing, the "c" is skipped so that the loop still advances.
    startPos = p > startPos ? p : startPos + 1;
}

// Gives the node the config the whole parse began with, not the one in force where the link
// stands.
void HyConfig::Start() {
    if (parser) node->SetConfig(parser->startConfig);
    ++startPos;
}

void HyConfig::Size() {
    float v = 0;
    // Reads up to three digits, where the "#s" of ordinary text reads two. Without a number only
    // the "s" is dropped and what follows is shown.
    if (TextParser::ParserFloat(startPos, text, v, 3))
        node->d_fontSize = ToIntField(v, node->d_fontSize);
    else
        ++startPos;
}

void HyConfig::FontName() {
    // The name starts after the "f". startPos moves only when a font is found; otherwise just the
    // "f" is dropped and the name shows as text.
    size_t p = startPos + 1;
    engine::Font* font = Guarded([&] { return TextTools::ParserFontName(text, p); });
    if (font) {
        node->d_font = font;
        startPos = p;
    } else {
        ++startPos;
    }
}

void HyConfig::Underline() {
    node->d_bUnderline = !node->d_bUnderline;
    ++startPos;
}

void HyConfig::Strike() {
    node->d_bStrickout = !node->d_bStrickout;
    ++startPos;
}

void HyConfig::Hash() {
    sb->push_back(u'#');
    ++startPos;
}

// ---- statics

TagAttributes& TextParser::s_TagAttributes() {
    // Allocated once and never deleted, so no destructor runs at exit while other static objects
    // might still use it. hyConfig(), emptyOwner() and Limits() follow the same pattern.
    static TagAttributes* attrs = new TagAttributes;
    return *attrs;
}

HyConfig& TextParser::hyConfig() {
    static HyConfig* hy = new HyConfig;
    return *hy;
}

EmptyOwner& TextParser::emptyOwner() {
    static EmptyOwner* owner = new EmptyOwner;
    return *owner;
}

// Counts per UTF-16 unit: ASCII is 1 and anything else 2, so "a" followed by one accented letter
// is 3, and a character stored as a surrogate pair is 4.
int TextParser::GetSize(std::u16string_view text) noexcept {
    int n = 0;
    for (char16_t c : text) n += c <= 127 ? 1 : 2;
    return n;
}

engine::Color TextParser::GetColour(char16_t letter) noexcept {
    switch (letter) {
        case u'R':
            return {1, 0, 0, 1};
        case u'G':
            return {0, 1, 0, 1};
        case u'B':
            return {0, 0, 1, 1};
        case u'K':
            return {0, 0, 0, 1};
        case u'Y':
            return {1, 0.92156863f, 0.015686275f, 1};
        // "W" and the "P" of hyperlinks end up here, as does any unknown letter.
        default:
            return engine::Color::white();
    }
}

// A leading "#" means a written colour value, anything else a name looked up in ColorConst. Empty,
// unknown or malformed input gives `def`, so callers pass the colour they want to keep.
engine::Color TextParser::ParserColorName(std::string_view name, size_t startpos, const engine::Color& def) {
    if (name.empty() || startpos >= name.size()) return def;
    if (name[startpos] == '#') {
        engine::Color c;
        return TextTools::ParseColor(name, startpos + 1, c) ? c : def;
    }
    return ColorConst::Get(name.substr(startpos), def);
}

// `pos` stands on the escape letter and the digits start one further on. For "l120x" with pos 0,
// value becomes 120 and pos 4. On failure neither is touched, which lets the caller leave the
// letter to be shown as text.
bool TextParser::ParserInt(size_t& pos, std::u16string_view text, int& value, int num) {
    size_t p = pos + 1;
    const size_t start = p;
    while (p < text.size() && p - start < static_cast<size_t>(num) && IsDigit(text[p])) ++p;
    if (p == start) return false;
    // At most 9 digits are ever asked for, so the value fits.
    int64_t v = 0;
    for (size_t i = start; i < p; ++i) v = v * 10 + (text[i] - u'0');
    value = v <= std::numeric_limits<int>::max() ? static_cast<int>(v) : -1;
    pos = p;
    return true;
}

// `num` limits the digits, and the first dot extends the limit by one. With num 3, "x12.5" reads
// 12.5. With num 2, "s1.25" reads 1.2, while "s12.5" stops at 12 because the limit is reached
// before the dot. No sign is accepted, so the result is not negative.
bool TextParser::ParserFloat(size_t& pos, std::u16string_view text, float& value, int num) {
    size_t p = pos + 1;
    const size_t start = p;
    size_t limit = static_cast<size_t>(num);
    bool dot = false, digit = false;
    while (p < text.size() && p - start < limit) {
        const char16_t c = text[p];
        if (IsDigit(c)) {
            digit = true;
        } else if (c == u'.' && !dot) {
            dot = true;
            ++limit;
        } else {
            break;
        }
        ++p;
    }
    // A lone "." is not a number.
    if (!digit) return false;
    std::string run;
    for (size_t i = start; i < p; ++i) run.push_back(static_cast<char>(text[i]));
    value = TextTools::stringToFloat(run, 0.0f);
    pos = p;
    return true;
}

// ---- set-up

TextParser::TextParser() {
    RegisterEscapes();
    RegisterTags();
}

// run() calls a handler with d_curPos on the letter after "#". A handler that accepts moves
// d_curPos past what it used; one that returns without moving it leaves the letter to be read
// again as ordinary text. A character registered here can't start an emoticon name, because run()
// tries the table first.
void TextParser::RegisterEscapes() {
    for (char c : std::string_view("RGBKYW")) OnFuns[static_cast<size_t>(c)] = &TextParser::OnColourLetter;
    OnFuns['#'] = &TextParser::OnHash;
    OnFuns['<'] = &TextParser::OnLess;
    OnFuns['['] = &TextParser::OnNamedColour;
    OnFuns['c'] = &TextParser::OnColour;
    OnFuns['b'] = &TextParser::OnBlink;
    OnFuns['d'] = &TextParser::OnStyle;
    OnFuns['e'] = &TextParser::OnStrike;
    OnFuns['m'] = &TextParser::OnDynStrike;
    OnFuns['u'] = &TextParser::OnUnderline;
    OnFuns['t'] = &TextParser::OnDynUnderline;
    OnFuns['f'] = &TextParser::OnFont;
    OnFuns['n'] = &TextParser::OnRestoreColour;
    OnFuns['g'] = &TextParser::OnRestoreAll;
    OnFuns['r'] = &TextParser::OnLine;
    OnFuns['s'] = &TextParser::OnSize;
    OnFuns['l'] = &TextParser::OnDynSpeed;
    OnFuns['&'] = &TextParser::OnNextLineX;
    OnFuns['w'] = &TextParser::OnAnchor;
    OnFuns['a'] = &TextParser::OnLineAlignment;
    OnFuns['x'] = &TextParser::OnXSpace;
    OnFuns['y'] = &TextParser::OnYSpace;
    OnFuns['z'] = &TextParser::OnZSpace;
    OnFuns['h'] = &TextParser::OnHyperlink;
}

// A key includes the space or "=" that ended it, so "b" and "size=" are complete keys. The length
// test turns away long unknown tags without comparing them with each entry.
const TextParser::TagFun* TextParser::GetTagAction(std::u16string_view tag) const {
    if (tag.size() > maxKeyLength_) return nullptr;
    for (const TagEntry& e : TagFuns)
        if (e.key == tag) return &e.fun;
    return nullptr;
}

// Registers a tag whose parameter is a list of attributes. The stored wrapper fills the attribute
// set, runs the action and empties the set again, so an action must not keep a reference to it.
// Registering a key a second time replaces its handler.
void TextParser::Reg(std::u16string_view type, TagAction action) {
    auto shared = std::make_shared<TagAction>(std::move(action));
    TagFun fun = [shared](TextParser& p, std::u16string_view key, std::u16string_view param) {
        // The shared set, unless a provider asked by a tag being read parses
        // markup itself: that inner tag reads into a set of its own.
        static bool sharedInUse = false;
        const bool nested = sharedInUse;
        TagAttributes own;
        TagAttributes& attrs = nested ? own : s_TagAttributes();
        // Clears the flag on every way out of the wrapper. A nested call holds an inactive guard,
        // so it can't mark the set as free while the outer tag is still reading it.
        struct InUse {
            bool active;
            explicit InUse(bool a) : active(a) {
                if (active) sharedInUse = true;
            }
            ~InUse() {
                if (active) sharedInUse = false;
            }
        } inUse(!nested);
        attrs.Release();
        AssignUtf8(p.scratch_, param);
        attrs.Add(p.scratch_);
        // A throwing action costs only its own tag: TryTag still moves past it and the parse goes
        // on. Nodes or config changes made before the throw remain.
        try {
            (*shared)(p, key, attrs);
        } catch (const std::exception& e) {
            engine::EngineLog::LogException(e);
        } catch (...) {
            engine::EngineLog::LogError("TextParser: a tag handler threw a non-standard exception");
        }
        attrs.Release();
    };
    for (TagEntry& e : TagFuns)
        if (e.key == type) {
            e.fun = std::move(fun);
            return;
        }
    TagFuns.push_back({std::u16string(type), std::move(fun)});
    if (type.size() > maxKeyLength_) maxKeyLength_ = type.size();
}

void TextParser::RegisterTags() {
    // Registers a handler that gets its parameter exactly as written, such as the "20" of
    // "<size=20>". It does not look for an existing key, and GetTagAction returns the first match,
    // so each key must be used once.
    auto raw = [this](std::u16string_view key, TagFun fun) {
        TagFuns.push_back({std::u16string(key), std::move(fun)});
        if (key.size() > maxKeyLength_) maxKeyLength_ = key.size();
    };

    Reg(u"sprite ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        const std::string name = a.getValueAsString("n");
        std::shared_ptr<ISprite> sprite = Tools::GetSprite(name);
        if (!sprite) {
            engine::EngineLog::LogFormat(engine::LogType::Error, "not find sprite:{0}!", name);
            return;
        }
        auto node = p.CreateNode<SpriteNode>();
        // The config comes first so that the tag's own size, colour and offset, read below,
        // override it. The other node tags keep the same order.
        node->SetConfig(p.currentConfig);
        node->SetSprite(sprite);
        TagSize(a, float(sprite->width()), float(sprite->height()), node->width, node->height);
        CommonAttributes(a, *node);
        p.Append(std::move(node));
    });
    Reg(u"face ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        const std::string name = a.getValueAsString("n");
        std::shared_ptr<BF::Cartoon> cartoon = p.FindCartoon(name);
        // An unknown name drops the tag without a log entry. FindCartoon asks the owner first, if
        // there is one.
        if (!cartoon) return;
        auto node = p.CreateNode<CartoonNode>();
        node->SetConfig(p.currentConfig);
        node->SetCartoon(cartoon, p.currentConfig);
        TagSize(a, float(cartoon->width), float(cartoon->height), node->width, node->height);
        CommonAttributes(a, *node);
        p.Append(std::move(node));
    });
    Reg(u"RectSprite ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        const std::string name = a.getValueAsString("n");
        std::shared_ptr<ISprite> sprite = Tools::GetSprite(name);
        if (!sprite) {
            engine::EngineLog::LogFormat(engine::LogType::Error, "not find sprite:{0}!", name);
            return;
        }
        auto node = p.CreateNode<RectSpriteNode>();
        node->SetConfig(p.currentConfig);
        node->SetSprite(sprite);
        float w = 0, h = 0;
        TagSize(a, float(sprite->width()), float(sprite->height()), w, h);
        // The size goes into the rectangle, with px and py as its position, rather than into the
        // node's width and height as for a sprite tag.
        node->rect = engine::Rect(a.getValueAsFloat("px", 0), a.getValueAsFloat("py", 0), w, h);
        CommonAttributes(a, *node);
        // Has to follow CommonAttributes, which may have replaced d_color from the "c" attribute.
        node->color = node->d_color;
        p.Append(std::move(node));
    });
    Reg(u"pos ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        auto node = p.CreateNode<SetPosNode>();
        node->SetConfig(p.currentConfig);
        node->d_value = a.getValueAsFloat("v", 0);
        const int t = a.getValueAsInteger("t", 0);
        // A type outside 0 to 2 is read as Absolute instead of being cast to a value the enum may
        // not have.
        node->type = t >= 0 && t <= 2 ? static_cast<TypePosition>(t) : TypePosition::Absolute;
        p.Append(std::move(node));
    });
    Reg(u"hy ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        auto node = p.CreateNode<HyperlinkNode>();
        node->SetConfig(p.currentConfig);
        if (const std::string* t = a.getValue("t")) AssignUtf16(node->d_text, *t);
        if (const std::string* l = a.getValue("l")) node->d_link = *l;
        node->d_fontSize = a.getValueAsInteger("fs", node->d_fontSize);
        const int ft = a.getValueAsInteger("ft", static_cast<int>(node->d_fontStyle));
        if (ft >= 0 && ft <= 3) node->d_fontStyle = static_cast<engine::FontStyle>(ft);
        if (const std::string* fn = a.getValue("fn"))
            if (engine::Font* font = Guarded([&] { return Tools::GetFont(*fn); })) node->d_font = font;
        if (const std::string* fc = a.getValue("fc")) node->d_color = ParserColorName(*fc, 0, node->d_color);
        const std::string* fhc = a.getValue("fhc");
        // Read after "fc" because the hover colour defaults to the link's final colour; without
        // "fhc" hovering changes nothing.
        node->hoveColor = fhc ? ParserColorName(*fhc, 0, node->d_color) : node->d_color;
        node->d_bUnderline = a.getValueAsBool("ul", node->d_bUnderline);
        node->d_bStrickout = a.getValueAsBool("so", node->d_bStrickout);
        p.Append(std::move(node));
    });
    Reg(u"external ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        if (!p.getExternalNode) {
            engine::EngineLog::LogError("external node but getExternalNode is null!");
            return;
        }
        // The supplier belongs to the current parse and is dropped by clear(). Returning null
        // leaves the tag out silently.
        std::shared_ptr<IExternalNode> inner = p.getExternalNode(a);
        if (!inner) return;
        auto node = p.CreateNode<ExternalNode>();
        node->SetConfig(p.currentConfig);
        node->node = std::move(inner);
        p.Append(std::move(node));
    });
    // Builds the action for one effect type. It adds no node, only changing the config for the
    // text that follows: "<so x=2>" gives a black shadow at distance (2, 1).
    auto effect = [](EffectType type) {
        return [type](TextParser& p, std::u16string_view, TagAttributes& a) {
            Config& c = p.currentConfig;
            const std::string* col = a.getValue("c");
            c.effectType = type;
            c.effectColor = col ? ParserColorName(*col, 0, engine::Color::black()) : engine::Color::black();
            c.effectDistance = engine::Vector2(a.getValueAsFloat("x", 1), a.getValueAsFloat("y", 1));
        };
    };
    Reg(u"ol ", effect(EffectType::Outline));
    Reg(u"so ", effect(EffectType::Shadow));
    Reg(u"offset ", [](TextParser& p, std::u16string_view, TagAttributes& a) {
        const float x = a.getValueAsFloat("x", 0), y = a.getValueAsFloat("y", 0);
        if (x > 0 || y > 0) {
            p.currentConfig.isOffset = true;
            // The values are full extents centred on zero: x=10 and y=4 give -5 to 5 by -2 to 2.
            p.currentConfig.offsetRect = engine::Rect::MinMaxRect(-x / 2, -y / 2, x / 2, y / 2);
        }
    });

    raw(u"color=", [](TextParser& p, std::u16string_view, std::u16string_view param) {
        if (param.empty()) return;
        AssignUtf8(p.scratch_, param);
        p.currentConfig.fontColor = ParserColorName(p.scratch_, 0, p.currentConfig.fontColor);
    });
    // Goes back to the colour the parse began with. Colours are not stacked, so closing an inner
    // tag does not bring back the colour of an outer one; "/size" works the same way.
    raw(u"/color", [](TextParser& p, std::u16string_view, std::u16string_view) {
        p.currentConfig.fontColor = p.startConfig.fontColor;
    });
    // Bold is bit 1 and italic bit 2, so they combine: "<b><i>" takes a normal style from 0 to 1
    // to 3, and "</b>" then leaves 2.
    auto styleBit = [](int bit, bool on) {
        return [bit, on](TextParser& p, std::u16string_view, std::u16string_view) {
            int s = static_cast<int>(p.currentConfig.fontStyle);
            s = on ? (s | bit) : (s & ~bit);
            p.currentConfig.fontStyle = static_cast<engine::FontStyle>(s);
        };
    };
    raw(u"b", styleBit(1, true));
    raw(u"/b", styleBit(1, false));
    raw(u"i", styleBit(2, true));
    raw(u"/i", styleBit(2, false));
    raw(u"size=", [](TextParser& p, std::u16string_view, std::u16string_view param) {
        AssignUtf8(p.scratch_, param);
        float v = 0;
        // Text that is not a number, or a number too large for an int, leaves the size as it was.
        if (TextTools::TryFloat(p.scratch_, v))
            p.currentConfig.fontSize = ToIntField(v, p.currentConfig.fontSize);
    });
    raw(u"/size", [](TextParser& p, std::u16string_view, std::u16string_view) {
        p.currentConfig.fontSize = p.startConfig.fontSize;
    });
    auto noEffect = [](TextParser& p, std::u16string_view, std::u16string_view) {
        // Only the type is reset; the colour and distance stay but are overwritten by the next
        // effect tag.
        p.currentConfig.effectType = EffectType::Null;
    };
    raw(u"/ol", noEffect);
    raw(u"/so", noEffect);
}

// ---- the parse

void TextParser::clear() {
    d_curPos = 0;
    startConfig.Clear();
    currentConfig.Clear();
    d_text.clear();
    d_bBegin = false;
    mOwner = nullptr;
    d_nodeList = nullptr;
    getExternalNode = nullptr;
    src_ = {};
    nextClose_.Clear();
    nextKeyEnd_.Clear();
    nextBracket_.Clear();
    nextLink_.Clear();
}

void TextParser::parser(Owner* owner, std::string_view text, const Config& config, NodeList& vList,
                        ExternalSupplier supplier) {
    if (text.empty()) return;
    if (!config.font) {
        engine::EngineLog::LogError("TextParser pFont == null");
        return;
    }
    // Converted into a kept buffer: a warm parse allocates nothing here.
    std::u16string units = std::move(converted_);
    // The buffer is moved into a local for the length of the parse, since src_ is a view of it,
    // and handed back afterwards. If the parse throws, only the kept capacity is lost.
    AssignUtf16(units, text);
    parser(owner, std::u16string_view(units), config, vList, std::move(supplier));
    converted_ = std::move(units);
}

// Appends to vList without clearing it. If the list already holds nodes, a line feed at the very
// start of the text can therefore mark the caller's last node as a line end. Empty text or a
// missing font adds nothing.
void TextParser::parser(Owner* owner, std::u16string_view text, const Config& config, NodeList& vList,
                        ExternalSupplier supplier) {
    if (text.empty()) return;
    if (!config.font) {
        engine::EngineLog::LogError("TextParser pFont == null");
        return;
    }
    clear();
    mOwner = owner;
    d_nodeList = &vList;
    getExternalNode = std::move(supplier);
    startConfig = config;
    currentConfig = config;
    src_ = text;
    run();
    // Text after the last escape, tag or line feed is still pending here and would be lost without
    // this flush.
    if (!d_text.empty()) save(false);
    clear();
}

void TextParser::run() {
    const std::u16string_view s = src_;
    while (d_curPos < s.size()) {
        const char16_t c = s[d_curPos];
        if (d_bBegin) {
            // Cleared before the handler runs, so that a handler which declines by not moving
            // d_curPos gets its letter read as an ordinary character in the next round. A "#" at
            // the very end of the text just sets the flag and shows nothing.
            d_bBegin = false;
            if (c < 128 && OnFuns[c]) {
                (this->*OnFuns[c])();
            } else if (!TryCartoon()) {
                d_text.push_back(c);
                ++d_curPos;
            }
            continue;
        }
        if (c == u'\n') {
            save(true);
            ++d_curPos;
        } else if (c == u'<') {
            if (!TryTag()) {
                d_text.push_back(c);
                ++d_curPos;
            }
        } else if (c == u'#') {
            d_bBegin = true;
            ++d_curPos;
        } else {
            d_text.push_back(c);
            ++d_curPos;
        }
    }
}

// Reads "<size=20>" as key "size=" and param "20", and "<b>" as key "b" with an empty param.
// Returning false without moving makes run() show the "<" as text; this covers a missing ">" and
// an unknown key.
bool TextParser::TryTag() {
    const std::u16string_view s = src_;
    const size_t open = d_curPos;
    const size_t close =
        nextClose_.Find(s, open + 1, [](std::u16string_view t, size_t i) { return t[i] == u'>'; });
    if (close == std::u16string_view::npos) return false;
    const size_t keyEnd = nextKeyEnd_.Find(
        s, open + 1, [](std::u16string_view t, size_t i) { return t[i] == u' ' || t[i] == u'='; });
    std::u16string_view key, param;
    // A space or "=" beyond the ">" belongs to later text and does not split the key.
    if (keyEnd != std::u16string_view::npos && keyEnd < close) {
        key = s.substr(open + 1, keyEnd - open);
        param = s.substr(keyEnd + 1, close - keyEnd - 1);
    } else {
        key = s.substr(open + 1, close - open - 1);
    }
    const TagFun* fun = GetTagAction(key);
    if (!fun) return false;
    // The pending text was written before the tag, so it must become a node before the handler
    // changes currentConfig or appends a node of its own.
    if (!d_text.empty()) save(false);
    (*fun)(*this, key, param);
    d_curPos = close + 1;
    return true;
}

std::shared_ptr<BF::Cartoon> Owner::GetCartoon(const std::string& name) {
    return Tools::GetCartoon(name);
}

std::shared_ptr<BF::Cartoon> TextParser::FindCartoon(const std::string& name) {
    return mOwner ? mOwner->GetCartoon(name) : Tools::GetCartoon(name);
}

// Tries the longest possible name first, so that with emoticons "1" and "12", "#123" gives "12"
// followed by the text "3". On failure nothing has moved and run() shows the character as text.
bool TextParser::TryCartoon() {
    const std::u16string_view s = src_;
    std::string name;
    for (size_t len = max_cartoon_length; len >= 1; --len) {
        if (d_curPos + len > s.size()) continue;
        AssignUtf8(name, s.substr(d_curPos, len));
        std::shared_ptr<BF::Cartoon> cartoon = Guarded([&] { return FindCartoon(name); });
        if (!cartoon) continue;
        d_curPos += len;
        save(false);
        auto node = CreateNode<CartoonNode>();
        node->SetConfig(currentConfig);
        node->SetCartoon(std::move(cartoon), currentConfig);
        // Set after SetConfig so that the text colour does not tint the emoticon. A "<face >" tag
        // does not do this and keeps the colour its config gives it.
        node->d_color = engine::Color::white();
        Append(std::move(node));
        return true;
    }
    return false;
}

// Turns pending text into a node, or records a line end when there is none. "a\n\nb" shows each
// case: the first feed makes "a" a node that ends its line, the second finds that mark already set
// and adds a LineNode for the empty line, and "b" is flushed at the end.
void TextParser::save(bool isNewLine) {
    if (!d_text.empty()) {
        auto node = CreateNode<TextNode>();
        node->d_text.assign(d_text);
        node->SetConfig(currentConfig);
        node->setNewLine(isNewLine);
        Append(std::move(node));
        d_text.clear();
        return;
    }
    if (!isNewLine) return;
    // A last node that does not yet end its line, such as a picture, takes the mark itself, so no
    // empty line appears.
    if (!d_nodeList->empty() && !d_nodeList->back()->isNewLine()) {
        d_nodeList->back()->setNewLine(true);
        return;
    }
    auto node = CreateNode<LineNode>();
    node->SetConfig(currentConfig);
    // An empty line has no text to measure, so the node carries the font, size and style itself.
    node->font = currentConfig.font;
    node->fontSize = currentConfig.fontSize;
    node->fs = currentConfig.fontStyle;
    node->setNewLine(true);
    Append(std::move(node));
}

void TextParser::saveX(float v) {
    auto node = CreateNode<XSpaceNode>();
    node->SetConfig(currentConfig);
    node->d_offset = v;
    Append(std::move(node));
}

// Ends the line before it and marks itself as a line end, so the space stands on a line of its
// own. saveZ adds the same kind of node without either break.
void TextParser::saveY(float v) {
    if (!d_nodeList->empty()) d_nodeList->back()->setNewLine(true);
    auto node = CreateNode<YSpaceNode>();
    node->SetConfig(currentConfig);
    node->d_offset = v;
    node->setNewLine(true);
    Append(std::move(node));
}

void TextParser::saveZ(float v) {
    auto node = CreateNode<YSpaceNode>();
    node->SetConfig(currentConfig);
    node->d_offset = v;
    Append(std::move(node));
}

// save() styles the pending text with currentConfig, so the flush has to come before the
// assignment. An unchanged colour returns early and does not split the run into two nodes.
void TextParser::SetColor(const engine::Color& c) {
    if (SameColor(c, currentConfig.fontColor)) return;
    save(false);
    currentConfig.fontColor = c;
}

void TextParser::SetStyle(engine::FontStyle s) {
    if (s == currentConfig.fontStyle) return;
    save(false);
    currentConfig.fontStyle = s;
}

// Handles the on/off escapes through a pointer to the Config member. Each use flips the flag, so
// the same escape both opens and closes, and the text before it keeps the old value.
void TextParser::Toggle(bool Config::*flag) {
    save(false);
    currentConfig.*flag = !(currentConfig.*flag);
    ++d_curPos;
}

// ---- escapes

void TextParser::OnColourLetter() {
    SetColor(GetColour(src_[d_curPos]));
    ++d_curPos;
}

void TextParser::OnHash() {
    d_text.push_back(u'#');
    ++d_curPos;
}

void TextParser::OnLess() {
    // "#<" is a "<" that never opens a tag (the form a cut writes it in).
    d_text.push_back(u'<');
    ++d_curPos;
}

void TextParser::OnNamedColour() {
    const size_t close =
        nextBracket_.Find(src_, d_curPos + 1, [](std::u16string_view t, size_t i) { return t[i] == u']'; });
    if (close == std::u16string_view::npos) return;  // the "[" shows as text
    AssignUtf8(scratch_, src_.substr(d_curPos + 1, close - d_curPos - 1));
    // The brackets are consumed even when the name turns out to be unknown, in which case the
    // colour stays as it is.
    d_curPos = close + 1;
    engine::Color c;
    if (ColorConst::Get(scratch_, c)) SetColor(c);
}

void TextParser::OnColour() {
    size_t p = d_curPos;
    size_t close = std::u16string_view::npos;
    // For the "#c[" form the closing bracket is looked up here and handed on, npos standing for
    // none.
    if (p + 1 < src_.size() && src_[p + 1] == u'[')
        close = nextBracket_.Find(src_, p + 2, [](std::u16string_view t, size_t i) { return t[i] == u']'; });
    const engine::Color c = TextTools::ParserColorName(src_, p, currentConfig.fontColor, close);
    d_curPos = p;
    SetColor(c);
}

void TextParser::OnBlink() {
    Toggle(&Config::isBlink);
}
void TextParser::OnStrike() {
    Toggle(&Config::isStrickout);
}
void TextParser::OnDynStrike() {
    Toggle(&Config::isDyncStrickout);
}
void TextParser::OnUnderline() {
    Toggle(&Config::isUnderline);
}
void TextParser::OnDynUnderline() {
    Toggle(&Config::isDyncUnderline);
}

void TextParser::OnStyle() {
    const size_t next = d_curPos + 1;
    // Digits 1 to 4 map to style values 0 to 3, so "#d1" is normal and "#d4" is bold with italic.
    // Without such a digit only the "d" is dropped.
    if (next < src_.size() && src_[next] >= u'1' && src_[next] <= u'4') {
        SetStyle(static_cast<engine::FontStyle>(src_[next] - u'1'));
        d_curPos = next + 1;
    } else {
        ++d_curPos;
    }
}

void TextParser::OnFont() {
    size_t p = d_curPos + 1;
    engine::Font* font = Guarded([&] { return TextTools::ParserFontName(src_, p); });
    if (!font) return;  // "f" and what follows show as text
    d_curPos = p;
    if (font == currentConfig.font.get()) return;
    save(false);
    currentConfig.font = font;
}

void TextParser::OnRestoreColour() {
    ++d_curPos;
    if (SameColor(currentConfig.fontColor, startConfig.fontColor)) return;
    save(false);
    currentConfig = startConfig;
}

void TextParser::OnRestoreAll() {
    // Moves first, because the early return below must still consume the letter.
    ++d_curPos;
    if (currentConfig.isSame(startConfig)) return;
    save(false);
    currentConfig = startConfig;
}

void TextParser::OnLine() {
    save(true);
    ++d_curPos;
}

void TextParser::OnSize() {
    float v = 0;
    // At most two digits are read: "#s120" sets size 12 and shows "0". Without a number, the "s"
    // itself is shown.
    if (!ParserFloat(d_curPos, src_, v, 2)) return;
    save(false);
    currentConfig.fontSize = ToIntField(v, currentConfig.fontSize);
}

void TextParser::OnDynSpeed() {
    int v = 0;
    if (!ParserInt(d_curPos, src_, v, 5)) return;
    // The digits are consumed by now, so a zero or unchanged speed vanishes from the text without
    // effect. OnNextLineX differs in that it accepts zero.
    if (v <= 0 || v == currentConfig.dyncSpeed) return;
    save(false);
    currentConfig.dyncSpeed = v;
}

void TextParser::OnNextLineX() {
    int v = 0;
    if (!ParserInt(d_curPos, src_, v, 5)) return;
    if (v == currentConfig.nextLineX) return;
    save(false);
    currentConfig.nextLineX = v;
}

void TextParser::OnAnchor() {
    const size_t next = d_curPos + 1;
    if (next < src_.size() && src_[next] >= u'1' && src_[next] <= u'3') {
        // Digits 1 to 3 count up from MiddleLeft, which relies on the three middle anchors being
        // consecutive in the enum.
        const Anchor a = static_cast<Anchor>(static_cast<int>(Anchor::MiddleLeft) + (src_[next] - u'1'));
        d_curPos = next + 1;
        if (a == currentConfig.anchor) return;
        // Set before the flush: the pending text takes the new anchor too.
        currentConfig.anchor = a;
        save(false);
    } else {
        ++d_curPos;
    }
}

void TextParser::OnLineAlignment() {
    const size_t next = d_curPos + 1;
    if (next < src_.size() && src_[next] >= u'1' && src_[next] <= u'3') {
        const LineAlignment a = static_cast<LineAlignment>(src_[next] - u'1');
        d_curPos = next + 1;
        if (a == currentConfig.lineAlignment) return;
        // As with the anchor, this is set before the flush, so the pending text takes the new
        // alignment.
        currentConfig.lineAlignment = a;
        save(false);
    } else {
        ++d_curPos;
    }
}

void TextParser::OnXSpace() {
    float v = 0;
    // A zero space is consumed but adds no node.
    if (!ParserFloat(d_curPos, src_, v, 3) || v == 0) return;
    save(false);
    saveX(v);
}

void TextParser::OnYSpace() {
    float v = 0;
    if (!ParserFloat(d_curPos, src_, v, 3) || v == 0) return;
    // The pending text has to end its line before the space. OnZSpace flushes without a line end,
    // so its space stays on the current line.
    if (!d_text.empty()) save(true);
    saveY(v);
}

void TextParser::OnZSpace() {
    float v = 0;
    if (!ParserFloat(d_curPos, src_, v, 3) || v == 0) return;
    if (!d_text.empty()) save(false);
    saveZ(v);
}

// Reads "#h", the shown text, an optional "{link}" and a closing "#h". In "#hShop{open 5}#h" the
// inner part is "Shop{open 5}", with the brace at 4, so the link is the 6 units from 5, "open 5",
// and "Shop" is shown.
void TextParser::OnHyperlink() {
    const std::u16string_view s = src_;
    const size_t from = d_curPos + 1;
    const size_t close = nextLink_.Find(s, from, [](std::u16string_view t, size_t i) {
        return t[i] == u'#' && i + 1 < t.size() && t[i + 1] == u'h';
    });
    if (close == std::u16string_view::npos) return;  // "h" and the rest show as text
    if (!d_text.empty()) save(false);
    std::u16string_view inner = s.substr(from, close - from);
    d_curPos = close + 2;
    auto node = CreateNode<HyperlinkNode>();
    node->SetConfig(currentConfig);
    std::u16string_view shown = inner;
    // The braces count as a link only if "}" is the last character. The first "{" opens it, so the
    // link text may hold further braces.
    if (!inner.empty() && inner.back() == u'}') {
        const size_t brace = inner.find(u'{');
        if (brace != std::u16string_view::npos) {
            AssignUtf8(node->d_link, inner.substr(brace + 1, inner.size() - brace - 2));
            shown = inner.substr(0, brace);
        }
    }
    // The shared sub-parser is taken while it fills a link (a font provider
    // it asks may parse markup itself): a link met meanwhile gets its own.
    HyConfig& sharedHy = hyConfig();
    std::optional<HyConfig> ownHy;
    // A set `parser` is the sign that the shared instance is in use, so it must stay set until the
    // Clear() after BeginParser.
    HyConfig& hy = sharedHy.parser ? ownHy.emplace() : sharedHy;
    hy.Clear();
    hy.text = shown;
    hy.node = node.get();
    hy.parser = this;
    node->d_text.clear();
    hy.BeginParser(node->d_text);
    hy.Clear();
    // Copied after the sub-parser ran, since it may have changed the colour. Hovering such a link
    // therefore does not change its colour.
    node->hoveColor = node->d_color;
    Append(std::move(node));
}

// ---- character limits

namespace {
struct LimitParser {
    TextParser parser;
    NodeList list;
    Config config;
    bool busy = false;
};
LimitParser& Limits() {
    static LimitParser* p = new LimitParser;
    return *p;
}
// Holds the shared parser for one operation: its parse and the walk over
// the nodes (a provider asked during either may not start another).
class LimitUse {
public:
    explicit LimitUse(LimitParser& lp) : lp_(lp), ok_(!lp.busy) {
        if (!ok_) {
            engine::EngineLog::LogError(
                "TextParser: a character-limit operation was asked for inside another");
            return;
        }
        lp_.busy = true;
    }
    // Only the use that took the parser releases it; a refused one must leave the outer
    // operation's nodes and flag alone.
    ~LimitUse() {
        if (!ok_) return;
        lp_.list.clear();
        lp_.busy = false;
    }
    LimitUse(const LimitUse&) = delete;
    LimitUse& operator=(const LimitUse&) = delete;
    bool ok() const { return ok_; }
    void Parse(std::string_view text) {
        // parser() refuses a config without a font, so the built-in one is filled in on first use
        // and kept in the shared config.
        if (!lp_.config.font) lp_.config.font = engine::Font::GetBuiltin();
        lp_.list.clear();
        lp_.parser.parser(&TextParser::emptyOwner(), text, lp_.config, lp_.list);
    }

private:
    LimitParser& lp_;
    bool ok_;
};
}  // namespace

// Counts what is shown rather than the markup. Text and hyperlinks count by GetSize, any other
// node as 1. A line feed after text is only a mark on that node and costs nothing, but an empty
// line is a node: "ab\n\n" gives 3. A call made inside another limit operation gives 0.
int TextParser::ParserValidTextLength(std::string_view text) {
    LimitParser& lp = Limits();
    LimitUse use(lp);
    if (!use.ok()) return 0;
    use.Parse(text);
    int n = 0;
    for (const NodePtr& node : lp.list) {
        if (const auto* t = dynamic_cast<const TextNode*>(node.get()))
            n += GetSize(t->d_text);
        else
            ++n;
    }
    lp.list.clear();
    return n;
}

namespace {
// Shown text written so that it parses back as exactly that text. A line
// feed (only a hyperlink's shown text can hold one) would read back as a
// line end, and two as an empty line: it is left out.
void AppendShown(std::u16string& out, std::u16string_view text) {
    for (char16_t c : text) {
        if (c == u'\n') continue;
        // "#" and "<" would start an escape or a tag, so each gets a "#" in front: "a<b#" is
        // written as "a#<b##".
        if (c == u'#' || c == u'<') out.push_back(u'#');
        out.push_back(c);
    }
}
}  // namespace

namespace {
// The emoticon of a name, read as the parser reads it (a provider's
// exception counts as none).
std::shared_ptr<BF::Cartoon> SharedCartoon(std::u16string_view name) {
    std::string utf8;
    AssignUtf8(utf8, name);
    return Guarded([&] { return Tools::GetCartoon(utf8); });
}
}  // namespace

// Tells whether "#" followed by this name leads back to the same emoticon. The checks mirror the
// parser: the length TryCartoon can match, and the escape table that run() consults first.
bool TextParser::EmoticonReadsBack(std::u16string_view name) const {
    if (name.empty() || name.size() > static_cast<size_t>(max_cartoon_length)) return false;
    if (name[0] < 128 && OnFuns[name[0]]) return false;  // "#" and the name read as an escape
    auto cartoon = SharedCartoon(name);
    if (!cartoon) return false;
    std::u16string own;
    AssignUtf16(own, cartoon->name);
    // A provider may answer to a name other than the emoticon's own, so finding something is not
    // enough.
    return own == name;
}

// Keeps the first `length` units of shown text, an emoticon counting as one, and writes them as
// markup again. Styles and link targets are not written. A length below 1 gives an empty string;
// nullopt means that the parser was busy or that a node within the limit can't be written back.
std::optional<std::string> TextParser::SubValidTextString(std::string_view text, int length) {
    LimitParser& lp = Limits();
    LimitUse use(lp);
    if (!use.ok()) return std::nullopt;
    use.Parse(text);
    std::u16string out, chunk;
    // Where the name of an emoticon just written starts, and its length.
    size_t nameAt = std::u16string::npos, nameLength = 0;
    // Appends a written piece. Right after an emoticon, a longer emoticon
    // name could be read across both: a "#n" between them (a no-op in a cut,
    // whose colour never changes) keeps them apart.
    auto emit = [&](std::u16string_view piece) {
        // True only if nothing has been written since the emoticon's name.
        if (nameAt != std::u16string::npos && out.size() == nameAt + nameLength && !piece.empty()) {
            std::u16string joined = out.substr(nameAt);
            joined.append(piece.substr(0, static_cast<size_t>(max_cartoon_length)));
            // With emoticons "1" and "12", writing "2" after "#1" would read back as "12". The
            // joined text "12" is found here, so "#1#n2" is written. Only lengths beyond the name
            // itself matter, as the parser prefers the longest match.
            for (size_t len = std::min<size_t>(max_cartoon_length, joined.size()); len > nameLength; --len)
                if (SharedCartoon(std::u16string_view(joined).substr(0, len))) {
                    out += u"#n";
                    break;
                }
        }
        out += piece;
    };
    int budget = length;
    for (const NodePtr& node : lp.list) {
        // Stops before looking at the node, so one that can't be written back does no harm beyond
        // the limit.
        if (budget < 1) break;
        if (const auto* t = dynamic_cast<const TextNode*>(node.get())) {
            const std::u16string_view units = t->d_text;
            chunk.clear();
            if (units.size() <= static_cast<size_t>(budget)) {
                AppendShown(chunk, units);
                emit(chunk);
                // The budget is charged for the shown units, not for the "#" added in front of
                // some of them: "a<b" costs 3 though 4 units are written.
                budget -= static_cast<int>(units.size());
                continue;
            }
            size_t cut = static_cast<size_t>(budget);
            // Never half a character: the cut ends before a pair it would split.
            if (IsHighSurrogate(units[cut - 1])) --cut;
            AppendShown(chunk, units.substr(0, cut));
            emit(chunk);
            break;
        }
        if (const auto* c = dynamic_cast<const CartoonNode*>(node.get()); c && c->cartoon) {
            std::u16string name;
            AssignUtf16(name, c->cartoon->name);
            // Only an emoticon that "#" and its name read back as can be kept.
            if (lp.parser.EmoticonReadsBack(name)) {
                chunk.clear();
                chunk.push_back(u'#');
                chunk.append(name.data(), name.size());
                emit(chunk);
                // Measured back from the end, because emit() may have put "#n" in front of the
                // piece.
                nameAt = out.size() - name.size();
                nameLength = name.size();
                budget -= 1;
                continue;
            }
        }
        // Any other node, such as a picture, a space or an empty line, makes the whole cut fail,
        // and what was written so far is discarded.
        lp.list.clear();
        engine::EngineLog::LogError(kCutError);
        return std::nullopt;
    }
    lp.list.clear();
    std::string result;
    AssignUtf8(result, out);
    return result;
}

}  // namespace ZEL
