#pragma once
// Fonts as assets: a name and the font file's bytes (TrueType or OpenType),
// or a custom (bitmap) font's definition. Metrics come later, with the text
// layout; this is what a bundle delivers.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/objects/Object.h"

namespace engine {

class Font final : public Object {
public:
    // A font from its file bytes; `name` is its object name (the file name
    // without extension, for bundle assets).
    static Font* Create(std::string name, std::vector<uint8_t> bytes, bool custom = false);

    const std::vector<uint8_t>& bytes() const noexcept { return bytes_; }
    // A custom font: bytes hold its definition, not a font file.
    bool isCustom() const noexcept { return custom_; }
    // Whether the bytes start like a TrueType, OpenType or TrueType-collection file.
    bool isFontFile() const noexcept;

private:
    Font(std::string name, std::vector<uint8_t> bytes, bool custom)
        : Object(std::move(name)), bytes_(std::move(bytes)), custom_(custom) {}
    std::vector<uint8_t> bytes_;
    bool custom_;
};

}  // namespace engine
