#pragma once
// TextParser: rich-text markup to a flat list of layout nodes.
//
// Markup mixes "#" escapes (colours, styles, lines, spaces, hyperlinks,
// emoticons) and tags in angle brackets (sprites, emoticons, hyperlinks,
// positions, colour, size, bold, italic, outline, shadow, jitter, external
// nodes). It walks UTF-16 code units; the text is converted once per parse
// (invalid UTF-8 reads as U+FFFD). Malformed markup never fails a parse: it
// shows as text. Every search for a closing character remembers where the
// next one lies, so a parse stays linear in the text.
//
// A parser is reusable but not re-entrant; the attribute set, the hyperlink
// sub-parser and the character-limit parser are shared. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uiinput/richtext/Config.h"
#include "uiinput/richtext/ExternalNode.h"
#include "uiinput/richtext/NodeBase.h"
#include "uiinput/richtext/NodePools.h"
#include "uiinput/richtext/Owner.h"
#include "uiinput/richtext/TagAttributes.h"

namespace ZEL {

class HyperlinkNode;
class TextParser;

// The hyperlink sub-parser: copies a hyperlink's shown text, applying the few
// escapes a hyperlink takes to its node. One shared instance.
class HyConfig {
public:
    using Handler = void (HyConfig::*)();

    std::u16string_view text;
    HyperlinkNode* node = nullptr;
    size_t startPos = 0;
    size_t lenght = 0;
    std::u16string* sb = nullptr;
    TextParser* parser = nullptr;
    std::array<Handler, 128> OnFunHys{};

    HyConfig();
    void BeginParser(std::u16string& out);
    void Clear();

private:
    void Colour();
    void ColourC();
    void Start();
    void Size();
    void FontName();
    void Underline();
    void Strike();
    void Hash();

    // The next "]" at or after the position it was looked for from, so the
    // "#c[" escapes of one hyperlink scan its text once.
    size_t bracketFrom_ = SIZE_MAX;
    size_t bracketAt_ = 0;
};

class TextParser {
public:
    using ExternalSupplier = std::function<std::shared_ptr<IExternalNode>(const TagAttributes&)>;
    // A tag's handler, given (key, parameter).
    using TagFun = std::function<void(TextParser&, std::u16string_view key, std::u16string_view param)>;
    // An attribute tag's action, given (key, attributes).
    using TagAction = std::function<void(TextParser&, std::u16string_view key, TagAttributes& attrs)>;

    static constexpr int max_cartoon_length = 5;
    // A tag key ends at the first of these.
    static constexpr std::u16string_view s_tag_key = u" =";
    static constexpr std::string_view kCutError = "文本格式非法，无法解析非文本和非表情节点";

    TextParser();
    TextParser(const TextParser&) = delete;
    TextParser& operator=(const TextParser&) = delete;

    // Parses `text` with `config` as the start style and appends the nodes to `vList`.
    void parser(Owner* owner, std::string_view text, const Config& config, NodeList& vList,
                ExternalSupplier getExternalNode = {});
    void parser(Owner* owner, std::u16string_view text, const Config& config, NodeList& vList,
                ExternalSupplier getExternalNode = {});

    // The handler of a tag key, or null.
    const TagFun* GetTagAction(std::u16string_view tag) const;
    // Registers (or replaces) an attribute tag; its action runs inside a catch-all.
    void Reg(std::u16string_view type, TagAction action);

    // The markup's length as the input field counts it: per text node 1 for
    // each unit up to 127 and 2 for each other, 1 for every other node.
    static int ParserValidTextLength(std::string_view text);
    // The text and emoticons of the markup, cut to `length` units; none (and
    // the error logged) when it holds any other node. Shown "#" comes back as
    // "##" and "<" as "#<", so the cut reads back as exactly what it kept.
    static std::optional<std::string> SubValidTextString(std::string_view text, int length);
    static int GetSize(std::u16string_view text) noexcept;
    // Whether "#" and this name read back as the emoticon of that name.
    bool EmoticonReadsBack(std::u16string_view name) const;
    // R red, G green, B blue, K black, Y yellow, every other letter white.
    static engine::Color GetColour(char16_t letter) noexcept;

    // An attribute colour: "#" and hexadecimal digits (others count as F) or a name.
    static engine::Color ParserColorName(std::string_view name, size_t startpos, const engine::Color& def);
    // From the escape letter at `pos`: up to `num` digits (a float: one "."
    // more). False, with `pos` on the letter, without a digit.
    static bool ParserInt(size_t& pos, std::u16string_view text, int& value, int num);
    static bool ParserFloat(size_t& pos, std::u16string_view text, float& value, int num);

    // A node of kind T from its pool, reset for this parse's owner.
    template <class T>
    NodeHandle<T> CreateNode() {
        T* node = NodePools<T>::Get();
        node->Reset(mOwner, currentConfig.anchor);
        return NodeHandle<T>(node);
    }
    template <class T>
    static void FreeNode(T* node) {
        NodePools<T>::Free(node);
    }

    static TagAttributes& s_TagAttributes();
    static HyConfig& hyConfig();
    static EmptyOwner& emptyOwner();

    // State of the parse in progress.
    Owner* mOwner = nullptr;
    ExternalSupplier getExternalNode;
    size_t d_curPos = 0;
    Config startConfig;
    Config currentConfig;
    NodeList* d_nodeList = nullptr;
    std::u16string d_text;
    bool d_bBegin = false;

private:
    using EscapeFun = void (TextParser::*)();

    // The first position at or after `from` that matches, remembered so that
    // repeated searches from growing positions scan each unit once.
    struct NextFinder {
        size_t searchedFrom = SIZE_MAX;
        size_t found = 0;
        template <class Match>
        size_t Find(std::u16string_view s, size_t from, Match match) {
            if (searchedFrom != SIZE_MAX && from >= searchedFrom &&
                (found == std::u16string_view::npos || found >= from))
                return found;
            searchedFrom = from;
            for (size_t i = from; i < s.size(); ++i)
                if (match(s, i)) return found = i;
            return found = std::u16string_view::npos;
        }
        void Clear() { searchedFrom = SIZE_MAX; }
    };

    void clear();
    void run();
    bool TryTag();
    bool TryCartoon();
    // The emoticon of a name: the owner's (Owner::GetCartoon), else the
    // shared provider's.
    std::shared_ptr<BF::Cartoon> FindCartoon(const std::string& name);
    void save(bool isNewLine);
    void saveX(float v);
    void saveY(float v);
    void saveZ(float v);
    template <class T>
    void Append(NodeHandle<T> node) {
        d_nodeList->push_back(NodePtr(node.release()));
    }
    void SetColor(const engine::Color& c);
    void SetStyle(engine::FontStyle s);
    void Toggle(bool Config::*flag);
    void RegisterEscapes();
    void RegisterTags();

    // Escape handlers; `d_curPos` is on the letter after "#".
    void OnColourLetter();
    void OnHash();
    void OnLess();
    void OnNamedColour();
    void OnColour();
    void OnBlink();
    void OnStyle();
    void OnStrike();
    void OnDynStrike();
    void OnUnderline();
    void OnDynUnderline();
    void OnFont();
    void OnRestoreColour();
    void OnRestoreAll();
    void OnLine();
    void OnSize();
    void OnDynSpeed();
    void OnNextLineX();
    void OnAnchor();
    void OnLineAlignment();
    void OnXSpace();
    void OnYSpace();
    void OnZSpace();
    void OnHyperlink();

    struct TagEntry {
        std::u16string key;
        TagFun fun;
    };

    std::array<EscapeFun, 128> OnFuns{};
    std::vector<TagEntry> TagFuns;
    size_t maxKeyLength_ = 0;
    std::u16string_view src_;
    std::u16string converted_;
    std::string scratch_;
    NextFinder nextClose_, nextKeyEnd_, nextBracket_, nextLink_;
    friend class HyConfig;
};

// Appends the UTF-16 form of UTF-8 bytes to `out` (cleared first); bytes
// that are no UTF-8 read as U+FFFD.
void AssignUtf16(std::u16string& out, std::string_view utf8);

}  // namespace ZEL
