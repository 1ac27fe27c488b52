/*
 * Holds a tag's pairs in the first count_ slots of a vector; slots past that are spare and must
 * not be read. Parsing cuts the text into pairs and stores them one at a time, overwriting the
 * value when a name comes again. The typed getters search by name and convert the stored text anew
 * on each call.
 */
#include "uiinput/richtext/TagAttributes.h"

#include <algorithm>
#include <cctype>

#include "engine/log/EngineLog.h"
#include "runtime/Format.h"
#include "uiinput/richtext/TextTools.h"

namespace ZEL {

// The pointer returned is good only until the pairs next change, since adding can move the slots
// and removing reorders them.
const std::string* TagAttributes::find(std::string_view name) const {
    for (size_t i = 0; i < count_; ++i)
        if (slots_[i].name == name) return &slots_[i].value;
    return nullptr;
}

void TagAttributes::add(std::string_view name, std::string_view value) {
    for (size_t i = 0; i < count_; ++i)
        if (slots_[i].name == name) {
            slots_[i].value.assign(value);
            return;
        }
    // The vector grows only when no spare slot is left; otherwise the assignments below reuse the
    // strings of an earlier tag.
    if (count_ == slots_.size()) slots_.emplace_back();
    slots_[count_].name.assign(name);
    slots_[count_].value.assign(value);
    ++count_;
}

void TagAttributes::remove(std::string_view name) {
    for (size_t i = 0; i < count_; ++i)
        if (slots_[i].name == name) {
            // Keeps the order; the slot moves to the unused end with its buffers.
            std::rotate(slots_.begin() + static_cast<ptrdiff_t>(i),
                        slots_.begin() + static_cast<ptrdiff_t>(i) + 1,
                        slots_.begin() + static_cast<ptrdiff_t>(count_));
            --count_;
            return;
        }
}

void TagAttributes::Add(std::string_view text) {
    size_t start = 0;
    bool open = false;
    std::string_view key;
    // For "a=1 b=2" the first '=' sets the key to "a" and start to 2, the space stores "1" and
    // moves start to 4, and the last pair waits for the end of the text.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            key = text.substr(start, i - start);
            open = true;
            start = i + 1;
        } else if (c == ' ') {
            // Reached by a leading space or by the second of two spaces in a row.
            if (!open) {
                engine::EngineLog::LogError("error param!");
                return;
            }
            add(key, text.substr(start, i - start));
            open = false;
            start = i + 1;
        }
    }
    // The last pair has no space after it. "a=" stores an empty value, and text without any '=' or
    // space stores nothing.
    if (open) add(key, text.substr(start));
}

std::string TagAttributes::ToString() const {
    std::string out = rt::Format("count:{0}", static_cast<int>(count_));
    for (size_t i = 0; i < count_; ++i) {
        out += '\n';
        out += rt::Format("key:{0} value:{1}", slots_[i].name, slots_[i].value);
    }
    return out;
}

std::string TagAttributes::getValueAsString(std::string_view name) const {
    const std::string* v = find(name);
    return v ? *v : std::string();
}

std::string TagAttributes::getValueAsString(std::string_view name, std::string_view def) const {
    const std::string* v = find(name);
    return v ? *v : std::string(def);
}

int TagAttributes::getValueAsInteger(std::string_view name, int def) const {
    const std::string* v = find(name);
    return v ? TextTools::stringToInt(*v, def) : def;
}

float TagAttributes::getValueAsFloat(std::string_view name, float def) const {
    const std::string* v = find(name);
    return v ? TextTools::stringToFloat(*v, def) : def;
}

bool TagAttributes::getValueAsBool(std::string_view name, bool def) const {
    const std::string* v = find(name);
    if (!v) return def;
    // Only the first argument is lowered, so the second must be given in lower case.
    auto equalsNoCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == y;
               });
    };
    if (equalsNoCase(*v, "true")) return true;
    if (equalsNoCase(*v, "false")) return false;
    int n = 0;
    if (TextTools::TryInt(*v, n)) return n != 0;
    return def;
}

engine::Color TagAttributes::getValueAsColor(std::string_view name, const engine::Color& def) const {
    const std::string* v = find(name);
    if (!v) return def;
    engine::Color c;
    TextTools::ParseColor(*v, 0, c);
    return c;
}

}  // namespace ZEL
