#pragma once
// The chat's messages: their markup read into spans and written as the
// rich-text label's own markup, and the seeded history the chat page opens
// with. Pure functions, no engine.
//
// Markup of a message body:
//   <b>TEXT</b>               bold
//   <color=#RRGGBB>TEXT</color>
//   <emote=NAME/>             an emoticon of the chat's atlas
//   <link=TARGET>TEXT</link>  a link; a click on it opens TARGET
// Tags nest; anything else in angle brackets, a tag left open or closed out
// of order, a link inside a link or a link's text holding "#", "{" or "}"
// makes the body broken: it is then shown as its own text, tags included,
// and nothing of its markup applies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TQ {

struct ChatMessage {
    std::string name;    // who sent it
    std::string markup;  // its body
};

// One piece of a body in one style: text, or an emoticon (`emote` set, no text).
struct ChatSpan {
    std::string text;
    std::string emote;
    std::string link;  // the target of a link's text
    bool bold = false;
    bool hasColour = false;
    std::array<uint8_t, 3> colour{255, 255, 255};
};

// What an entry shows of a message.
struct ChatView {
    std::string text;        // the shown text, without tags or emoticons
    std::string rich;        // the spans as the rich-text label's markup
    bool bold = false;       // any span is bold
    bool hasColour = false;  // the first colour span's colour
    std::array<uint8_t, 3> colour{255, 255, 255};
    std::string emote;                // the first emoticon's name, empty for none
    std::vector<std::string> emotes;  // every emoticon's name, each once, in order
    std::string link;                 // the first link's target, empty for none
    bool broken = false;              // the markup did not read: the body shows as written
    bool cut = false;                 // the body was longer than the limit
    size_t length = 0;                // the body's length before the cut (RichTextLength)
};

// The longest body an entry shows, counted as the rich text counts a text's
// length (its character-limit operations): a character up to U+007F counts
// 1, another of the basic plane 2, one beyond it 4, an emoticon 1.
inline constexpr size_t kChatLengthLimit = 200;

// The rich text's count of a UTF-8 text (as above; it must be valid UTF-8).
size_t RichTextLength(std::string_view utf8);

// Reads a body and cuts it at `limit` (in RichTextLength's count) without
// splitting a character. Bytes that are not UTF-8 read as U+FFFD; control
// characters (line feeds included) show as spaces. The view's `rich` is the
// label's markup of what is kept: text escaped so that it stays text, each
// span's colour and bold, links underlined (in the link colour when the span
// has none), emoticons as kChatEmoteSize squares. `spans`, when given, gets
// the kept spans. Main thread only (scratch lists are shared).
ChatView ReadChatMarkup(std::string_view markup, size_t limit = kChatLengthLimit,
                        std::vector<ChatSpan>* spans = nullptr);

// The side of an emoticon in an entry, and a link's colour without one of its own.
inline constexpr int kChatEmoteSize = 24;
inline constexpr const char* kChatLinkColour = "#8AC6FF";

// `count` messages from `seed`, the same for the same arguments: a name, a
// body with a colour, a bold word and an emoticon; every 50th (index 49, 99,
// ...) also holds a link to "notice/<index>".
std::vector<ChatMessage> SeedChat(uint32_t seed, size_t count);

// The names of the chat atlas's emoticons, in the order the seeded messages use.
const std::vector<std::string>& ChatEmoteNames();

}  // namespace TQ
