/*
 * Keeps one table of 32 layer names for the whole program and turns names into indices and bit
 * masks. The table is filled with the built-in names on first use; SetLayerName and ResetNames
 * change what later lookups find.
 */
#include "engine/objects/LayerMask.h"

#include <array>

#include "engine/log/Report.h"

namespace engine {
namespace {

std::array<std::string, 32> Builtin() {
    std::array<std::string, 32> names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, 32>& Names() {
    static std::array<std::string, 32> names = Builtin();
    return names;
}

}  // namespace

int32_t LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold an empty string, so without this check an empty name would match layer 3
    // of the built-in table.
    if (name.empty()) return -1;
    const auto& names = Names();
    for (int32_t i = 0; i < 32; ++i)
        if (names[i] == name) return i;
    // When layers share a name, the lowest index has already won.
    return -1;
}

std::string LayerMask::LayerToName(int32_t layer) {
    if (layer < 0 || layer > 31) return {};
    return Names()[layer];
}

void LayerMask::SetLayerName(int32_t layer, std::string name) {
    if (layer < 0 || layer > 31) {
        ReportError("SetLayerName: layer {0} is outside [0, 31]", layer);
        return;
    }
    Names()[layer] = std::move(name);
}

int32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names) {
        int32_t l = NameToLayer(n);
        // With the built-in names, "Default" and "UI" give 1 | 32 = 33.
        if (l >= 0) mask |= 1u << l;
    }
    return static_cast<int32_t>(mask);
}

void LayerMask::ResetNames() { Names() = Builtin(); }

}  // namespace engine
