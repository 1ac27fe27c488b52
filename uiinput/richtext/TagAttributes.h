#pragma once
// The name=value attributes of one markup tag. Pairs are separated by single
// spaces, so values hold no spaces. Slots are reused between tags: a warm
// parse allocates nothing here.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"

namespace ZEL {

class TagAttributes {
public:
    // Parses a list of pairs; a space with no open name logs "error param!"
    // and stops, keeping the pairs read so far.
    void Add(std::string_view text);
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    bool exists(std::string_view name) const { return find(name) != nullptr; }
    int getCount() const { return static_cast<int>(count_); }
    void Release() { count_ = 0; }
    std::string ToString() const;

    // The value, or null.
    const std::string* getValue(std::string_view name) const { return find(name); }
    std::string getValueAsString(std::string_view name) const;
    std::string getValueAsString(std::string_view name, std::string_view def) const;
    // `def` when absent or unparsable (also NaN, infinite or out of range).
    int getValueAsInteger(std::string_view name, int def) const;
    float getValueAsFloat(std::string_view name, float def) const;
    // "true"/"false" in any case, else an integer (non-zero is true), else `def`.
    bool getValueAsBool(std::string_view name, bool def) const;
    // `def` when absent, else hexadecimal RRGGBB or RRGGBBAA (white when it fails).
    engine::Color getValueAsColor(std::string_view name, const engine::Color& def) const;

    struct Pair {
        std::string name, value;
    };
    // The pairs in order of first appearance.
    const Pair* begin() const { return slots_.data(); }
    const Pair* end() const { return slots_.data() + count_; }

private:
    const std::string* find(std::string_view name) const;
    std::vector<Pair> slots_;
    size_t count_ = 0;
};

}  // namespace ZEL
