// A chat message's body comes from other players: any bytes read as markup
// either read whole or show as written, never longer than the entry's limit
// in the rich text's count, and a read body's text holds none of its tags.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "demo/modules/Logic/ChatMarkup.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::vector<TQ::ChatSpan> spans;
    const TQ::ChatView v = TQ::ReadChatMarkup(body, TQ::kChatLengthLimit, &spans);
    // Never longer than the limit in the rich text's count; cut exactly when longer.
    size_t shown = 0;
    for (const TQ::ChatSpan& s : spans) shown += s.emote.empty() ? TQ::RichTextLength(s.text) : 1;
    Check(shown <= TQ::kChatLengthLimit && shown <= v.length);
    Check(v.cut == (v.length > TQ::kChatLengthLimit));
    if (v.broken) {
        Check(v.emote.empty() && v.link.empty() && !v.bold && !v.hasColour);
    } else {
        Check(v.text.find('<') == std::string::npos);
        Check(v.emote.size() <= 128 && v.link.size() <= 128);
    }
    // The label's markup holds the text as text: no tag but the ones written for spans.
    for (const TQ::ChatSpan& s : spans)
        if (!s.link.empty() && s.emote.empty()) Check(s.text.find_first_of("#{}") == std::string::npos);
    return 0;
}
