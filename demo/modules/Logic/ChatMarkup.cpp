/*
 * Reads chat text with a small markup for bold, colour, links and emoticons, and writes it again
 * as the label's rich text. ReadChatMarkup drives it: Clean repairs the text where needed,
 * ReadSpans splits it into styled spans, the spans are cut to the limit, and WriteRich prints what
 * is left. Broken markup is not repaired but shown whole as plain text. The spans only point into
 * the body, so the body must outlive their use. SeedChat makes up sample messages in the same
 * markup from a seed.
 */
#include "ChatMarkup.h"

#include <algorithm>
#include <cstdio>

namespace TQ {

namespace {

// The length of the valid UTF-8 sequence at `at` with its code point, or 0.
size_t Sequence(std::string_view t, size_t at, uint32_t& cp) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
    const unsigned char c = b(at);
    if (c < 0x80) return cp = c, 1;
    size_t n = 0;
    uint32_t min = 0;
    // The lead byte gives the length and the first bits of the code point. min is the smallest
    // code point that needs that length.
    if ((c & 0xE0) == 0xC0)
        n = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        n = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        n = 4, cp = c & 0x07, min = 0x10000;
    else
        return 0;
    // Must come before the loop, which reads the following bytes without checking the end.
    if (at + n > t.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    // Refuses forms longer than needed (C0 80 would give 0), values past the Unicode range, and
    // surrogates, which are not characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Valid UTF-8 (U+FFFD for each byte that is not), control characters as spaces.
std::string Clean(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (size_t at = 0; at < t.size();) {
        uint32_t cp = 0;
        const size_t n = Sequence(t, at, cp);
        // Only one byte is skipped, so a good character right after a bad byte is kept: E2 41
        // becomes U+FFFD and "A". The output can grow past the reserved size, as one bad byte
        // turns into three.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else if (cp < 0x20 || cp == 0x7F) {
            out += ' ';
            ++at;
        } else {
            out.append(t.substr(at, n));
            at += n;
        }
    }
    return out;
}

// What a character counts against the limit: 1 for ASCII, 4 for a four-byte sequence, 2 for the
// rest. It is a count and not a byte length; a three-byte character costs 2.
size_t CharCost(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : 2;
}

// The length is taken from the lead byte alone, so this holds only for text that is valid UTF-8
// and at the start of a character.
size_t CharBytes(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

enum class Tag { Bold, Colour, Link };
// A tag that waits for its closing tag. colour has meaning only for Tag::Colour and link only for
// Tag::Link.
struct Open {
    Tag tag;
    std::array<uint8_t, 3> colour{};
    std::string_view link;
};

// Takes exactly "#RRGGBB" in either case: "#FF8000" gives 255, 128, 0. On false, out may already
// hold the first parts, so the caller must not use it.
bool HexColour(std::string_view v, std::array<uint8_t, 3>& out) {
    if (v.size() != 7 || v[0] != '#') return false;
    for (size_t i = 0; i < 3; ++i) {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = v[1 + i * 2 + k];
            unsigned d = 0;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = unsigned(c - 'A' + 10);
            else
                return false;
            // Two digits make one byte: "80" gives 8, then 8 * 16 + 0 = 128.
            value = value * 16 + d;
        }
        out[i] = uint8_t(value);
    }
    return true;
}

// A name of emoticons and link targets: letters, digits, '_', '-', '/', '.'.
bool PlainName(std::string_view v) {
    // WriteRich puts these names into the rich text as they are, so characters that mean something
    // there, such as "#", "{", "}", ">" and the space, must stay out of this set.
    if (v.empty() || v.size() > 128) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '/' || c == '.'))
            return false;
    return true;
}

// A span over the read body (the public ChatSpan owns its strings).
struct Span {
    // A span is either text or an emoticon: with emote set, text is empty.
    std::string_view text, emote, link;
    bool bold = false;
    bool hasColour = false;
    std::array<uint8_t, 3> colour{255, 255, 255};
};

// An emoticon never matches, so it always stays a span of its own. The colour counts only when
// both spans have one.
bool SameStyle(const Span& a, const Span& b) {
    return a.emote.empty() && b.emote.empty() && a.link == b.link && a.bold == b.bold &&
           a.hasColour == b.hasColour && (!a.hasColour || a.colour == b.colour);
}

// Reads `body` (clean UTF-8) into spans; false when its markup is broken.
bool ReadSpans(std::string_view body, std::vector<Span>& spans, std::vector<Open>& open) {
    // Works out the style from the tags open right now, outermost first, so the innermost colour
    // wins. When that tag closes, the outer colour applies again.
    const auto style = [&] {
        Span s;
        for (const Open& o : open) {
            if (o.tag == Tag::Bold) s.bold = true;
            if (o.tag == Tag::Colour) s.hasColour = true, s.colour = o.colour;
            if (o.tag == Tag::Link) s.link = o.link;
        }
        return s;
    };
    const auto text = [&](std::string_view t) {
        if (t.empty()) return true;
        Span s = style();
        // A link's text must not hold what the label's link markup reads.
        if (!s.link.empty() && t.find_first_of("#{}") != std::string_view::npos) return false;
        // Adjacent in the body (nothing but text between): one span.
        if (!spans.empty() && SameStyle(spans.back(), s) &&
            spans.back().text.data() + spans.back().text.size() == t.data()) {
            spans.back().text =
                std::string_view(spans.back().text.data(), spans.back().text.size() + t.size());
        } else {
            s.text = t;
            spans.push_back(s);
        }
        return true;
    };
    size_t at = 0;
    while (at < body.size()) {
        const size_t lt = body.find('<', at);
        // No tag is left, so the rest is text; the markup is whole only if nothing is still open.
        if (lt == std::string_view::npos) return text(body.substr(at)) && open.empty();
        if (!text(body.substr(at, lt - at))) return false;
        const size_t gt = body.find('>', lt);
        if (gt == std::string_view::npos) return false;
        // The tag without its brackets: in "a<b>c", lt is 1 and gt is 3, which leaves "b".
        const std::string_view tag = body.substr(lt + 1, gt - lt - 1);
        at = gt + 1;
        if (tag == "b") {
            open.push_back({Tag::Bold, {}, {}});
        } else if (tag.starts_with("color=")) {
            Open o{Tag::Colour, {}, {}};
            if (!HexColour(tag.substr(6), o.colour)) return false;
            open.push_back(o);
        } else if (tag.starts_with("link=")) {
            const std::string_view target = tag.substr(5);
            if (!PlainName(target)) return false;
            // Links do not nest, not even with other tags in between.
            for (const Open& o : open)
                if (o.tag == Tag::Link) return false;
            open.push_back({Tag::Link, {}, target});
        } else if (tag.starts_with("emote=") && tag.ends_with("/")) {
            // Drops the "emote=" in front and the "/" at the end: "emote=smile/" has 12
            // characters, so 5 are taken. The shortest text to get here, "emote=/", gives an empty
            // name, which PlainName refuses.
            const std::string_view name = tag.substr(6, tag.size() - 7);
            if (!PlainName(name)) return false;
            // An emoticon has no closing tag; it takes the style of the tags around it and leaves
            // the open list alone.
            Span s = style();
            s.emote = name;
            spans.push_back(s);
        } else if (tag == "/b" || tag == "/color" || tag == "/link") {
            const Tag want = tag == "/b" ? Tag::Bold : tag == "/color" ? Tag::Colour : Tag::Link;
            // Tags must close in reverse order, so "<b><link=x></b>" counts as broken.
            if (open.empty() || open.back().tag != want) return false;
            open.pop_back();
        } else {
            return false;
        }
    }
    return open.empty();
}

void Hex(std::string& out, const std::array<uint8_t, 3>& c) {
    static const char* const digits = "0123456789ABCDEF";
    out += '#';
    // High half first: 209 is written as "D1".
    for (uint8_t v : c) out += digits[v >> 4], out += digits[v & 15];
}

// Whether `t` needs no cleaning: printable ASCII only.
bool PlainAscii(std::string_view t) {
    // When this holds, ReadChatMarkup works on the markup itself and makes no copy. The casts
    // matter because char may be signed, which would make bytes from 0x80 up negative.
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

// Each span opens and closes its own tags, so the output stays balanced wherever the list of spans
// was cut.
void WriteRich(std::string& out, const std::vector<Span>& spans) {
    size_t size = 0;
    // 48 is a rough allowance for the marks around a span. Text that needs more only costs another
    // allocation.
    for (const Span& s : spans) size += s.text.size() + s.link.size() + 48;
    out.reserve(size);
    for (const Span& s : spans) {
        // An emoticon inside a link is written as a face without the link. A link without a colour
        // of its own gets kChatLinkColour.
        const bool link = !s.link.empty() && s.emote.empty();
        const bool colour = s.hasColour || link;
        if (colour) {
            out += "<color=";
            if (s.hasColour)
                Hex(out, s.colour);
            else
                out += kChatLinkColour;
            out += '>';
        }
        if (s.bold) out += "<b>";
        if (!s.emote.empty()) {
            static const std::string size = std::to_string(kChatEmoteSize);
            out.append("<face n=")
                .append(s.emote)
                .append(" w=")
                .append(size)
                .append(" h=")
                .append(size)
                .append(">");
        } else if (link) {
            // The link's text holds no "#", "{" or "}" (ReadSpans).
            out.append("#u#h").append(s.text).append("{").append(s.link).append("}#h#u");
        } else {
            // "#" and "<" stay text.
            size_t from = 0;
            // Puts a "#" before each "#" and "<" and copies the stretches between in one piece:
            // "a#1" becomes "a##1". A "<" gets this far when broken markup is shown as text.
            for (size_t i = 0; i < s.text.size(); ++i) {
                const char c = s.text[i];
                if (c != '#' && c != '<') continue;
                out.append(s.text.substr(from, i - from));
                out += '#';
                out += c;
                from = i + 1;
            }
            out.append(s.text.substr(from));
        }
        if (s.bold) out += "</b>";
        if (colour) out += "</color>";
    }
}

}  // namespace

// Counts lead bytes and skips the bytes that follow them. An ASCII letter, a two-byte and a
// four-byte character together give 1 + 2 + 4 = 7. Tags are not recognised here, so the caller
// passes text without them.
size_t RichTextLength(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) n += CharCost(c);
    return n;
}

// limit is counted as in RichTextLength, with 1 for an emoticon. keep may be null; otherwise the
// spans are added to what it already holds.
ChatView ReadChatMarkup(std::string_view markup, size_t limit, std::vector<ChatSpan>* keep) {
    ChatView view;
    std::string cleaned;
    std::string_view body = markup;
    // cleaned is declared outside the if because body, and later the spans, point into it.
    if (!PlainAscii(markup)) body = cleaned = Clean(markup);
    // Scratch lists, kept for their capacity (main thread only).
    static thread_local std::vector<Span> spans;
    static thread_local std::vector<Open> open;
    // What the last call left here points into text that may be gone, so both lists are emptied
    // before anything reads them.
    spans.clear();
    open.clear();
    if (!ReadSpans(body, spans, open)) {
        // ReadSpans may have stored spans before it met the error. They are dropped, and the whole
        // body becomes one span without style, its tags showing as typed.
        spans.clear();
        Span whole;
        whole.text = body;
        if (!body.empty()) spans.push_back(whole);
        view.broken = true;
    }
    // The cut, in the rich text's count.
    for (const Span& s : spans) view.length += s.emote.empty() ? RichTextLength(s.text) : 1;
    // length keeps the full count even when the text is cut below.
    view.cut = view.length > limit;
    if (view.cut) {
        // used counts against the limit and kept counts the spans that stay.
        size_t used = 0, kept = 0;
        for (Span& s : spans) {
            if (!s.emote.empty()) {
                if (used + 1 > limit) break;
                ++used, ++kept;
                continue;
            }
            size_t at = 0;
            while (at < s.text.size()) {
                const auto lead = static_cast<unsigned char>(s.text[at]);
                // A character goes in whole or not at all. With limit 5, "abc" and two characters
                // of cost 2 reach 3, then 5; the second would make 7, so the cut falls before it.
                if (used + CharCost(lead) > limit) break;
                used += CharCost(lead);
                at += CharBytes(lead);
            }
            // The cut fell inside this span: it keeps its first part, or is dropped if not even
            // one character fitted. Later spans go too, even if a short one would still fit.
            if (at < s.text.size()) {
                s.text = s.text.substr(0, at);
                kept += s.text.empty() ? 0 : 1;
                break;
            }
            ++kept;
        }
        spans.resize(kept);
    }
    // Runs after the cut, so a style, link or emoticon that was cut off does not show up in the
    // view. The view takes the first colour, emoticon and link it meets, and is bold if any span
    // is.
    for (const Span& s : spans) {
        view.text.append(s.text);
        view.bold = view.bold || s.bold;
        if (s.hasColour && !view.hasColour) view.hasColour = true, view.colour = s.colour;
        if (!s.emote.empty()) {
            if (view.emote.empty()) view.emote = std::string(s.emote);
            if (std::find(view.emotes.begin(), view.emotes.end(), s.emote) == view.emotes.end())
                view.emotes.emplace_back(s.emote);
        }
        if (view.link.empty() && !s.link.empty()) view.link = std::string(s.link);
        if (keep)
            keep->push_back({std::string(s.text), std::string(s.emote), std::string(s.link), s.bold,
                             s.hasColour, s.colour});
    }
    WriteRich(view.rich, spans);
    return view;
}

// SeedChat picks from this list by index, so changing its length or order changes the messages a
// seed gives. Names must pass PlainName or the emote tag is refused.
const std::vector<std::string>& ChatEmoteNames() {
    static const std::vector<std::string> names{"smile", "laugh", "wink", "heart", "star", "sad"};
    return names;
}

std::vector<ChatMessage> SeedChat(uint32_t seed, size_t count) {
    static const char* const kNames[] = {"Ann", "Bram", "Cleo", "Dov", "Eda", "Fynn", "Gus", "Hana"};
    static const char* const kWords[] = {"hello", "market", "gate", "mill", "harvest", "tonight",
                                         "inn",   "quest",  "road", "barn", "wall",    "trade"};
    static const char* const kColours[] = {"#FFD166", "#06D6A0", "#EF476F", "#8AC6FF", "#F4F1DE", "#C3A6FF"};
    // A seed of 0 acts as 1.
    uint32_t s = seed ? seed : 1;
    auto next = [&s] {
        // Unsigned arithmetic wraps at 32 bits, as this kind of generator needs. The low bits of
        // such a sequence repeat quickly, so they are shifted out before the remainder is taken.
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    std::vector<ChatMessage> out;
    out.reserve(count);
    const auto& emotes = ChatEmoteNames();
    for (size_t i = 0; i < count; ++i) {
        ChatMessage m;
        m.name = kNames[next() % std::size(kNames)];
        const char* colour = kColours[next() % std::size(kColours)];
        std::string body = "<emote=" + emotes[next() % emotes.size()] + "/> <color=" + colour + "><b>" +
                           kWords[next() % std::size(kWords)] + "</b>";
        // Two to six words. An extra call to next() anywhere in this loop shifts all later picks.
        const size_t words = 2 + next() % 5;
        for (size_t w = 0; w < words; ++w) body += std::string(" ") + kWords[next() % std::size(kWords)];
        body += "</color>";
        // Messages 49, 99, 149 and so on carry a link, so fewer than 50 messages have none. It
        // comes after the closing colour tag and therefore gets the link colour.
        if (i % 50 == 49)
            body += " <link=notice/" + std::to_string(i) + ">see notice " + std::to_string(i) + "</link>";
        m.markup = std::move(body);
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace TQ
