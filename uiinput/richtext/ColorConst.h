#pragma once
// Named colours of the markup: names registered at run time first, then the
// fixed, case-sensitive list. Main thread only.
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/math/Color.h"

namespace ZEL {

class ColorConst {
public:
    // Registers (or replaces) a name.
    static void Set(const std::string& name, const engine::Color& color);
    // The named colour and true, else white and false.
    static bool Get(std::string_view name, engine::Color& color);
    static engine::Color Get(std::string_view name, const engine::Color& def);
    // Drops every name registered by Set.
    static void ClearRegistered();

    static std::unordered_map<std::string, engine::Color>& NameToColors();
};

}  // namespace ZEL
