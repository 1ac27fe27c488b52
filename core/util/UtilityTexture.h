#pragma once
// The image side of the shared utility functions: render textures read back
// into textures, PNG bytes and files, bilinear resizing, the shared
// transparent placeholder sprite, shader variants by name suffix and debug
// names of render textures. Main thread only (they touch engine textures).
//
// "None" is an empty byte array or a null texture; every failure is logged.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace Utility {

// PNG bytes of the render texture's pixels, read back through a temporary
// texture that is destroyed at once. The render target active before the
// call is active again afterwards, whatever happens.
std::vector<uint8_t> EncodeToPNG(engine::RenderTexture* rt);
// A scale of exactly 1 is the form above. Otherwise the read-back copy is
// resized by `scale` and encoded; both copies are destroyed at once. None
// when the read-back fails or a side of the resized copy would be below 1.
std::vector<uint8_t> EncodeToPNG(engine::RenderTexture* rt, float scale);
// A new ARGB32 texture holding the render texture's pixels on the CPU side
// (not applied); null when the read-back fails.
engine::Texture2D* ToTexture2D(engine::RenderTexture* rt);
// Sides times `ratio`, each truncated toward zero, then the resize below.
engine::Texture2D* Texture2DScale(engine::Texture2D* tex, float ratio);
// A new texture of the given size in the source's format: pixel (x, y) is
// the source's CPU pixels sampled bilinearly at (x / width, y / height).
// Filled on the CPU side only (not applied). Null for a dead or unreadable
// source or a side outside 1..16384.
engine::Texture2D* Texture2DScale(engine::Texture2D* tex, int32_t width, int32_t height);

// Writes the PNG as the whole of `file` (folders before its last '/' made
// first) through a temporary file that then replaces it, so a failed write
// leaves an earlier file as it was. False when there are no bytes or the
// write fails. The path is used as given.
bool SaveToFile(engine::RenderTexture* rt, const std::string& file);
bool SaveToFile(engine::Texture2D* t2d, const std::string& file);
// Does nothing.
void SaveToPng();
// Names the render texture "{name} [{width},{height}] {format}".
void SetDebugName(engine::RenderTexture* rt, const std::string& name);

// The placeholder sprite: 8 x 8 pixels of (1, 1, 1, 0) on the 0-255 scale,
// pivot at the centre, made on first use and kept (made again only when the
// engine's objects were all destroyed).
inline engine::Handle<engine::Sprite> EmptySprite;
engine::Sprite* GetEmptySprite();

// Shaders by name for the two functions below: the engine's built-in ones,
// then this slot (the shader table's lookup, filled at start-up).
inline std::function<engine::Shader*(std::string_view name)> shaderFinder;
// Each live material whose shader's name does not end with `key` gets the
// shader named (its name + key) when there is one.
void RelpaceShader(std::span<engine::Material* const> materials, std::string_view key);
// Each live material whose shader's name ends with `key` gets the shader
// named without that ending when there is one.
void RestoreShader(std::span<engine::Material* const> materials, std::string_view key);

}  // namespace Utility
