// The blocked-word lists and the symbol parser: a list of arbitrary words
// (one a line), then arbitrary texts checked against it. A match never
// makes a text longer than it was (a bad byte aside), an unmatched text
// comes back as it was, and texts that are not UTF-8 end in an answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "core/text/ParserSymbol.h"
#include "core/text/ShieldConfig.h"

namespace {
using fuzz::Check;

std::vector<std::string> Split(std::string_view s, char at) {
    std::vector<std::string> out;
    for (size_t i = 0; i <= s.size();) {
        size_t end = s.find(at, i);
        if (end == std::string_view::npos) end = s.size();
        out.emplace_back(s.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::Set(nullptr);
        return true;
    }();
    (void)quiet;
    // "words \0 text \0 text ...": the first part is the list, a word a line.
    const std::vector<std::string> parts =
        Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
    const std::vector<std::string> words = Split(parts[0], '\n');
    ShieldConfig::AddList(words);
    Check(ShieldConfig::symbol() != nullptr);
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& text = parts[i];
        std::string replaced;
        const bool matched = ShieldConfig::isMatch(text, replaced);
        Check(matched == ShieldConfig::isMatch(text));
        const std::string checked = ShieldConfig::Check(text);
        Check(checked == replaced && (matched || checked == text));
        // A match of n units becomes at most n asterisks (one for an empty
        // match); a byte that is no UTF-8 becomes a three-byte replacement.
        Check(checked.size() <= 3 * text.size() + 1);
    }

    // The parser on its own, with keys from the words and a text made of
    // the remaining parts, both ways of case.
    ParserSymbol parser;
    for (const std::string& w : words) {
        std::u16string key(w.begin(), w.end());
        parser.AddKey(key, [](std::u16string_view m, const rt::Object&) {
            return std::u16string(m.size() > 4 ? 4 : m.size(), u'#');
        });
    }
    parser.Sorted();
    std::u16string text;
    for (size_t i = 1; i < parts.size(); ++i) text.append(parts[i].begin(), parts[i].end());
    const rt::Object none;
    for (bool ignoreCase : {false, true}) {
        const std::u16string to = parser.To(text, ignoreCase, none);
        Check(to.size() <= text.size());
        size_t between = 0;
        parser.To(
            text, ignoreCase, [&](std::u16string_view part) { between += part.size(); }, none);
        Check(between <= text.size());
        (void)parser.has(text);
    }
    ShieldConfig::Release();
    return 0;
}
