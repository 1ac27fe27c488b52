#pragma once
// Fills a UI text from a template with {0}-style placeholders. The template
// is set, or taken once from the text's current text on the first Set.
//
//   TextTemplat lv(text);   // text shows "Lv.{0}"
//   lv.Set(5);              // "Lv.5"; the template stays "Lv.{0}"
//
// A malformed template (unmatched braces, a placeholder without a value)
// raises rt::FormatError to the caller and leaves the text as it was.
#include <span>
#include <string>
#include <vector>

#include "engine/objects/Object.h"
#include "runtime/Format.h"
#include "runtime/Object.h"

namespace engine {
class Text;
}

namespace BF {

class TextTemplat {
public:
    TextTemplat() = default;
    explicit TextTemplat(engine::Text* t);

    engine::Handle<engine::Text> text;
    std::string template_;  // stored as "template"

    void SetTemplate(std::string t) { template_ = std::move(t); }
    // Takes the text's current text as the template when none is set.
    void Init();
    template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= 3) void Set(const A&... a) {
        const rt::FormatArg args[] = {rt::FormatArg(a)...};
        SetArgs(rt::FormatArgs(args));
    }
    void Set(std::span<const rt::Object> values);
    void SetArgs(rt::FormatArgs args);
};

}  // namespace BF
