#pragma once
// Typed reads out of a text-to-text dictionary (server-info custom values,
// key:value cells). Works on any map from std::string to std::string.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/Util.h"
#include "runtime/Number.h"

namespace BF {

class StringKeyValue {
public:
    // Util::BoolParse of the value under `key` with `def`; `def` without the key.
    template <class Map>
    static bool GetBool(const Map& kv, const std::string& key, bool def) {
        const auto it = kv.find(key);
        return it == kv.end() ? def : Util::BoolParse(it->second, def);
    }
    // With the key: value = Util::BoolParse(text, value) and true; else false.
    template <class Map>
    static bool GetBoolValue(const Map& kv, const std::string& key, bool& value) {
        const auto it = kv.find(key);
        if (it == kv.end()) return false;
        value = Util::BoolParse(it->second, value);
        return true;
    }
    // True with the value when the key is present and its text is an int32;
    // otherwise value 0 and false.
    template <class Map>
    static bool TryGetIntValue(const Map& kv, const std::string& key, int32_t& value) {
        value = 0;
        const auto it = kv.find(key);
        if (it == kv.end()) return false;
        int32_t v = 0;
        if (!rt::TryParseInt32(it->second, v)) return false;
        value = v;
        return true;
    }
};

}  // namespace BF
