/*
 * Turns colour names into colours. The registered table is searched before the fixed list, so Set
 * can override a fixed name and ClearRegistered brings its fixed colour back.
 */
#include "uiinput/richtext/ColorConst.h"

#include <array>
#include <utility>

namespace ZEL {

namespace {
// Splits 0xRRGGBB into channels from 0 to 1 with full alpha: 0xFFA500 gives 1, 165/255 (about
// 0.647) and 0.
constexpr engine::Color Hex(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f,
            1.0f};
}

// 28 names for 22 colours.
constexpr std::array<std::pair<std::string_view, engine::Color>, 28> kFixed{{
    {"red", {1, 0, 0, 1}},
    {"R", {1, 0, 0, 1}},
    {"green", {0, 1, 0, 1}},
    {"G", {0, 1, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"B", {0, 0, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"K", {0, 0, 0, 1}},
    {"white", {1, 1, 1, 1}},
    {"W", {1, 1, 1, 1}},
    {"yellow", {1, 0.92156863f, 0.015686275f, 1}},
    {"Y", {1, 0.92156863f, 0.015686275f, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}},
    {"aqua", Hex(0x00FFFF)},
    {"brown", Hex(0xA52A2A)},
    {"darkblue", Hex(0x0000A0)},
    {"fuchsia", Hex(0xFF00FF)},
    {"lightblue", Hex(0xADD8E6)},
    {"lime", Hex(0x00FF00)},
    {"maroon", Hex(0x800000)},
    {"navy", Hex(0x000080)},
    {"olive", Hex(0x808000)},
    {"orange", Hex(0xFFA500)},
    {"purple", Hex(0x800080)},
    {"silver", Hex(0xC0C0C0)},
    {"teal", Hex(0x008080)},
}};
}  // namespace

// Created on first use, so it can be called during static initialisation. The reference is to the
// live table: changes made through it affect later lookups.
std::unordered_map<std::string, engine::Color>& ColorConst::NameToColors() {
    static std::unordered_map<std::string, engine::Color> names;
    return names;
}

void ColorConst::Set(const std::string& name, const engine::Color& color) {
    NameToColors()[name] = color;
}

void ColorConst::ClearRegistered() {
    NameToColors().clear();
}

// The output is written in every case. A miss gives white, just as the name "white" does, so only
// the return value tells them apart.
bool ColorConst::Get(std::string_view name, engine::Color& color) {
    auto& registered = NameToColors();
    // With nothing registered, no string key has to be built.
    if (!registered.empty()) {
        // Names of the markup are short: the key is built on the stack.
        auto it = registered.find(std::string(name));
        if (it != registered.end()) {
            color = it->second;
            return true;
        }
    }
    // Whole names are compared exactly: "R" is found, "Red" is not.
    for (const auto& [n, c] : kFixed)
        if (n == name) {
            color = c;
            return true;
        }
    color = engine::Color::white();
    return false;
}

engine::Color ColorConst::Get(std::string_view name, const engine::Color& def) {
    engine::Color c;
    return Get(name, c) ? c : def;
}

}  // namespace ZEL
