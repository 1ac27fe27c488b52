#include "core/lang/Lang.h"

#include <algorithm>
#include <array>

#include "core/util/ResourceFiles.h"
#include "runtime/Utf16.h"

namespace BF {

namespace {

struct State {
    std::shared_ptr<ILang> defaultLang = std::make_shared<CNLang>();
    std::shared_ptr<ILang> current = defaultLang;
};

// The languages are made on first use and the bundle loader is told after
// that, so a loader that asks Lang from inside the call finds them ready.
State& S() {
    static State state;
    static bool told = false;
    if (!told) {
        told = true;
        ResourceFiles::SetLang();
    }
    return state;
}

// Punctuation above 127 that does not make a text count as a translatable one.
constexpr std::array<char16_t, 24> kMarks = {
    0x00B7, 0x00D7, 0x00F7, 0x2014, 0x201C, 0x201D, 0x2026, 0x2605, 0x3000, 0x3001, 0x3002, 0x3007,
    0x3010, 0x3011, 0xFE3B, 0xFE3C, 0xFF01, 0xFF08, 0xFF09, 0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF5E,
};

}  // namespace

const std::shared_ptr<ILang>& Lang::defaultLang() { return S().defaultLang; }

void Lang::defaultLang(std::shared_ptr<ILang> lang) {
    if (lang) S().defaultLang = std::move(lang);
}

const std::shared_ptr<ILang>& Lang::current() { return S().current; }

void Lang::current(std::shared_ptr<ILang> lang) { SetLang(std::move(lang)); }

bool Lang::isDefault() {
    State& s = S();
    return s.current == s.defaultLang;
}

void Lang::SetLang(std::shared_ptr<ILang> lang) {
    State& s = S();
    if (!lang) lang = s.defaultLang;
    // The previous language is released only when it is replaced.
    if (s.current && s.current != s.defaultLang && s.current != lang) s.current->Release();
    s.current = std::move(lang);
    ResourceFiles::SetLang();
}

std::string Lang::To(std::string_view value) {
    if (value.empty()) return {};
    const auto& current = S().current;
    return current ? current->To(value) : std::string(value);
}

std::string Lang::To(std::string_view format, rt::FormatArgs objs) { return rt::FormatArray(To(format), objs); }

int32_t Lang::FirstCN(std::string_view text) {
    const std::u16string u = rt::Utf8ToUtf16(text);
    for (size_t i = 0; i < u.size(); ++i)
        if (u[i] > 127 && std::find(kMarks.begin(), kMarks.end(), u[i]) == kMarks.end()) return int32_t(i);
    return -1;
}

}  // namespace BF
