#include "ChatMarkup.h"

#include <cstdio>

namespace TQ {

std::string_view CutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back off continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

namespace {

enum class Tag { Bold, Colour, Link };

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
            value = value * 16 + d;
        }
        out[i] = uint8_t(value);
    }
    return true;
}

// A name of emoticons and link targets: letters, digits, '_', '-', '/', '.'.
bool PlainName(std::string_view v) {
    if (v.empty() || v.size() > 128) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '/' || c == '.'))
            return false;
    return true;
}

}  // namespace

ChatView ReadChatMarkup(std::string_view markup) {
    ChatView view;
    const std::string_view body = CutUtf8(markup, kChatBodyLimit);
    view.cut = body.size() < markup.size();
    auto broken = [&] {
        ChatView b;
        b.text = std::string(body);
        b.broken = true;
        b.cut = view.cut;
        return b;
    };
    std::vector<Tag> open;
    size_t at = 0;
    while (at < body.size()) {
        const size_t lt = body.find('<', at);
        if (lt == std::string_view::npos) {
            view.text.append(body.substr(at));
            break;
        }
        view.text.append(body.substr(at, lt - at));
        const size_t gt = body.find('>', lt);
        if (gt == std::string_view::npos) return broken();
        const std::string_view tag = body.substr(lt + 1, gt - lt - 1);
        at = gt + 1;
        if (tag == "b") {
            open.push_back(Tag::Bold);
            view.bold = true;
        } else if (tag.starts_with("color=")) {
            std::array<uint8_t, 3> c{};
            if (!HexColour(tag.substr(6), c)) return broken();
            if (!view.hasColour) {
                view.hasColour = true;
                view.colour = c;
            }
            open.push_back(Tag::Colour);
        } else if (tag.starts_with("link=")) {
            const std::string_view target = tag.substr(5);
            if (!PlainName(target)) return broken();
            if (view.link.empty()) view.link = std::string(target);
            open.push_back(Tag::Link);
        } else if (tag.starts_with("emote=") && tag.ends_with("/")) {
            const std::string_view name = tag.substr(6, tag.size() - 7);
            if (!PlainName(name)) return broken();
            if (view.emote.empty()) view.emote = std::string(name);
        } else if (tag == "/b" || tag == "/color" || tag == "/link") {
            const Tag want = tag == "/b" ? Tag::Bold : tag == "/color" ? Tag::Colour : Tag::Link;
            if (open.empty() || open.back() != want) return broken();
            open.pop_back();
        } else {
            return broken();
        }
    }
    if (!open.empty()) return broken();
    return view;
}

const std::vector<std::string>& ChatEmoteNames() {
    static const std::vector<std::string> names{"smile", "laugh", "wink", "heart", "star", "sad"};
    return names;
}

std::vector<ChatMessage> SeedChat(uint32_t seed, size_t count) {
    static const char* const kNames[] = {"Ann", "Bram", "Cleo", "Dov", "Eda", "Fynn", "Gus", "Hana"};
    static const char* const kWords[] = {"hello", "market", "gate", "mill", "harvest", "tonight",
                                         "inn",   "quest",  "road", "barn", "wall",    "trade"};
    static const char* const kColours[] = {"#FFD166", "#06D6A0", "#EF476F", "#8AC6FF", "#F4F1DE", "#C3A6FF"};
    uint32_t s = seed ? seed : 1;
    auto next = [&s] {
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
        const size_t words = 2 + next() % 5;
        for (size_t w = 0; w < words; ++w) body += std::string(" ") + kWords[next() % std::size(kWords)];
        body += "</color>";
        if (i % 50 == 49)
            body += " <link=notice/" + std::to_string(i) + ">see notice " + std::to_string(i) + "</link>";
        m.markup = std::move(body);
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace TQ
