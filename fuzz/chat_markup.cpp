// A chat message's body comes from other players: any bytes read as markup
// either read whole or show as written, never longer than the entry's limit,
// and a read body's text holds none of its tags.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "demo/modules/Logic/ChatMarkup.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const TQ::ChatView v = TQ::ReadChatMarkup(body);
    Check(v.text.size() <= TQ::kChatBodyLimit);
    Check(v.cut == (size > TQ::kChatBodyLimit));
    if (v.broken) {
        Check(v.text == TQ::CutUtf8(body, TQ::kChatBodyLimit));
        Check(v.emote.empty() && v.link.empty() && !v.bold && !v.hasColour);
    } else {
        Check(v.text.find('<') == std::string::npos);
        Check(v.emote.size() <= 128 && v.link.size() <= 128);
    }
    return 0;
}
