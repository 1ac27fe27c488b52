/*
 * Masks blocked words in a text by running a ParserSymbol whose keys share one handler, SwitchKey.
 * AddList builds the matcher, and Check, isMatch and isMatch16 form a chain that converts to
 * UTF-16, tries the ideographs alone, then the whole text. The matcher, a scratch string and the
 * asterisk strings live in one shared State.
 */
#include "core/text/ShieldConfig.h"

#include <algorithm>
#include <array>

#include "runtime/Utf16.h"

namespace {

struct State {
    std::unique_ptr<ParserSymbol> symbol;
    std::u16string sb;                      // the ideographs-only form, reused
    std::array<std::u16string, 11> replaces;  // slot n: n asterisks once used
};

State& S() {
    static State s;
    return s;
}

constexpr char16_t Wildcards[] = {u',', u'@', u'!', u' ', u'&', u'*'};

}  // namespace

bool ShieldConfig::isWildcard(char16_t c) noexcept {
    return std::find(std::begin(Wildcards), std::end(Wildcards), c) != std::end(Wildcards);
}

const ParserSymbol* ShieldConfig::symbol() noexcept { return S().symbol.get(); }

void ShieldConfig::Release() { S().symbol.reset(); }

void ShieldConfig::AddList(const std::vector<std::string>& keys) {
    auto symbol = std::make_unique<ParserSymbol>();
    for (const std::string& key : keys) symbol->AddKey(rt::Utf8ToUtf16(key), &ShieldConfig::SwitchKey);
    symbol->Sorted();
    // The new matcher is complete before it takes the old one's place, so a failure while building
    // leaves the old one in use.
    S().symbol = std::move(symbol);
}

std::u16string ShieldConfig::SwitchKey(std::u16string_view key, const rt::Object&) {
    // The range 1..10 keeps n inside the 11 slots.
    const size_t n = std::clamp<size_t>(key.size(), 1, 10);
    std::u16string& text = S().replaces[n];
    if (text.empty()) text.assign(n, u'*');
    return text;
}

bool ShieldConfig::isMatch16(std::u16string_view text, std::u16string& newText) {
    State& s = S();
    if (!s.symbol) {
        newText.assign(text);
        return false;
    }
    s.sb.clear();
    for (char16_t c : text)
        if (c >= 0x4E00 && c <= 0x9FBB && !isWildcard(c)) s.sb += c;
    if (!s.sb.empty()) {
        std::u16string masked = s.symbol->To(s.sb, true, rt::Object());
        if (masked != s.sb) {
            // Here everything but the ideographs is lost: with "坏蛋" blocked, "x坏蛋y" becomes "**".
            newText = std::move(masked);
            return true;
        }
    }
    newText = s.symbol->To(text, true, rt::Object());
    return newText != text;
}

bool ShieldConfig::isMatch(std::string_view text, std::string& newText) {
    std::u16string masked;
    const bool matched = isMatch16(rt::Utf8ToUtf16(text), masked);
    // Without a match the caller's own bytes come back, with no trip through UTF-16.
    newText = matched ? rt::Utf16ToUtf8(masked) : std::string(text);
    return matched;
}

bool ShieldConfig::isMatch(std::string_view text) {
    std::string ignored;
    return isMatch(text, ignored);
}

std::string ShieldConfig::Check(std::string_view text) {
    std::string newText;
    isMatch(text, newText);
    return newText;
}
