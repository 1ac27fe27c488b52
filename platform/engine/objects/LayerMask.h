#pragma once
// The engine's 32 named layers. Index 0 is "Default"; unnamed layers have an
// empty name. Names are project settings, so they can be set at start-up.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    // -1 for a name that no layer has (the empty name included).
    static int32_t NameToLayer(std::string_view name);
    // Empty for an unnamed layer or an index outside [0, 31].
    static std::string LayerToName(int32_t layer);
    static void SetLayerName(int32_t layer, std::string name);
    // The mask with the bit of every named layer; unknown names add nothing.
    static int32_t GetMask(std::initializer_list<std::string_view> names);
    // Back to the built-in table.
    static void ResetNames();
};

}  // namespace engine
