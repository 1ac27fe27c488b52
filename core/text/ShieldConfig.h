#pragma once
// ShieldConfig: the process-wide blocked-word filter. Matches fold the case of
// ASCII letters; a blocked word becomes one asterisk per character, at most
// ten. A text holding CJK ideographs is first checked on its ideographs alone,
// so a word split by spaces, punctuation or Latin letters is still caught.
// Before the first AddList there is no filter: nothing matches. Texts are
// UTF-8; lengths count UTF-16 code units. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/ParserSymbol.h"

class ShieldConfig {
public:
    // Replaces the word list; earlier words are gone (an empty list blocks nothing).
    static void AddList(const std::vector<std::string>& keys);
    static bool isMatch(std::string_view text);
    static bool isMatch(std::string_view text, std::string& newText);
    static std::string Check(std::string_view text);
    // n asterisks for a match of n code units, n clamped to 1..10.
    static std::u16string SwitchKey(std::u16string_view key, const rt::Object& obj);

    static bool isWildcard(char16_t c) noexcept;
    // The current matcher; null before the first AddList.
    static const ParserSymbol* symbol() noexcept;
    // Drops the filter (as before the first AddList).
    static void Release();

private:
    static bool isMatch16(std::u16string_view text, std::u16string& newText);
};
