#pragma once
// The current language and the translation of texts through it. Texts are
// written in the default language; `To` gives them in the current one.
// Main thread only (a translation table reads its file lazily).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/lang/ILang.h"
#include "runtime/Format.h"

namespace BF {

class Lang {
public:
    // Both are one CNLang on first use; the bundle loader is told then.
    static const std::shared_ptr<ILang>& defaultLang();
    static void defaultLang(std::shared_ptr<ILang> lang);  // null keeps the current one
    static const std::shared_ptr<ILang>& current();
    static void current(std::shared_ptr<ILang> lang);  // as SetLang
    // `current` is the default language object itself.
    static bool isDefault();

    // Releases the current language unless it is the default, makes `lang`
    // (the default for null) current and tells the bundle loader to choose
    // its language folder again.
    static void SetLang(std::shared_ptr<ILang> lang);

    // The translation by the current language; an empty text (also an
    // absent one) comes back unchanged without a lookup.
    static std::string To(std::string_view value);
    static std::string To(const char* value) { return To(value ? std::string_view(value) : std::string_view()); }
    static std::string To(const std::string& value) { return To(std::string_view(value)); }
    // The translated format, composed with the arguments ("{0}"); a
    // malformed translation raises rt::FormatError as any format does.
    template <class A0, class... A>
    static std::string To(std::string_view format, const A0& a0, const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a0), rt::FormatArg(a)...};
        return To(format, rt::FormatArgs(args));
    }
    static std::string To(std::string_view format, rt::FormatArgs objs);

    // The UTF-16 index of the first character above 127 that is not one of
    // the common punctuation marks; -1 when there is none.
    static int32_t FirstCN(std::string_view text);
};

}  // namespace BF
