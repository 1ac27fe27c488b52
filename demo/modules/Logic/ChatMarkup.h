#pragma once
// The chat's messages: their markup read into what a chat entry shows, and
// the seeded history the chat page opens with. Pure functions, no engine.
//
// Markup of a message body:
//   <b>TEXT</b>               bold
//   <color=#RRGGBB>TEXT</color>
//   <emote=NAME/>             an emoticon of the chat's atlas
//   <link=TARGET>TEXT</link>  a link; a click on it opens TARGET
// Tags nest; anything else in angle brackets, a tag left open or closed out
// of order makes the body broken: it is then shown as its own text, tags
// included, and nothing of its markup applies.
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

// What an entry shows of a message. An entry is drawn with one colour and
// one style: the first colour span's colour, bold when any span is bold.
struct ChatView {
    std::string text;  // the body without its tags
    bool bold = false;
    bool hasColour = false;
    std::array<uint8_t, 3> colour{255, 255, 255};
    std::string emote;    // the first emoticon's name, empty for none
    std::string link;     // the first link's target, empty for none
    bool broken = false;  // the markup did not read: `text` is the body as written
    bool cut = false;     // the body was longer than kChatBodyLimit
};

// The longest body an entry reads, in bytes; a longer one is cut at this
// length (on a character boundary) before it is read.
inline constexpr size_t kChatBodyLimit = 2000;

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character.
std::string_view CutUtf8(std::string_view text, size_t limit);

ChatView ReadChatMarkup(std::string_view markup);

// `count` messages from `seed`, the same for the same arguments: a name, a
// body with a colour, a bold word and an emoticon; every 50th (index 49, 99,
// ...) also holds a link to "notice/<index>".
std::vector<ChatMessage> SeedChat(uint32_t seed, size_t count);

// The names of the chat atlas's emoticons, in the order the seeded messages use.
const std::vector<std::string>& ChatEmoteNames();

}  // namespace TQ
