#pragma once
// The record of a large terrain image that the terrain grids cut into tiles:
// its resource name (with extension) and its size in pixels.
#include <cstdint>
#include <string>

namespace BF {

struct TextureData {
    std::string resName;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace BF
