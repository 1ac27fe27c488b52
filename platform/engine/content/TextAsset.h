#pragma once
// A file's bytes as an asset (".txt", ".bytes", ".json" and any kind a
// bundle has no loader for).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/Object.h"

namespace engine {

class TextAsset final : public Object {
public:
    static TextAsset* Create(std::string name, std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& bytes() const noexcept { return bytes_; }
    std::string_view text() const noexcept {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

private:
    TextAsset(std::string name, std::vector<uint8_t> bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}
    std::vector<uint8_t> bytes_;
};

}  // namespace engine
