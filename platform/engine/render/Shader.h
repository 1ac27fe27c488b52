#pragma once
// Shaders by name. The engine has a few built-in shaders; Find looks them up
// by name ("Unlit/Texture", "Unlit/Transparent", "Sprites/Default",
// "UI/Default", ...). Shaders loaded from bundles are assets of their own
// (name and source text) and are not found by Find: whoever loads them keeps
// them (the framework's shader table does).
//
// A shader names the drawing program that the rasteriser runs for it
// (programName, Raster.h) and carries a render queue. The built-in ones take
// theirs from BuiltinShaderPrograms(): "Unlit/Texture" Opaque 2000,
// "Unlit/Transparent" Transparent 3000, "Sprites/Default" Sprite 3000,
// "UI/Default" UI 3000, ...
// A shader asset's source names its program and queue:
//   Shader "Custom/Glow" { Program "Transparent" Tags { "Queue"="Transparent+1" } ... }
// The queue tag takes a number or Background (1000), Geometry (2000),
// AlphaTest (2450), Transparent (3000), Overlay (4000), each with +N or -N;
// without one the queue is 2000. Without a program the shader draws magenta.
//
// Global values and keywords (SetGlobalFloat, EnableKeyword, ...) are seen
// by every material that does not set the value itself. Property ids come
// from PropertyToID, one id per name for the life of the process.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {
class Texture;
}

namespace engine {

class Shader final : public Object {
public:
    // A built-in shader by name; null when the engine has none of that name.
    static Shader* Find(std::string_view name);
    // The names Find knows, in a fixed order.
    static const std::vector<std::string>& BuiltinNames();

    // A shader asset from its source: the name is the text in quotes after
    // the leading word "Shader" (Shader "Unlit/TransparentEx" { ... }).
    // Null (reported, naming `file`) when the source names none.
    static Shader* FromSource(std::string_view source, std::string_view file);
    // The name a source declares; empty when none.
    static std::string NameInSource(std::string_view source);

    // The queue a source's "Queue" tag asks for (2000 without one); false for
    // a tag that cannot be read.
    static bool QueueInSource(std::string_view source, int32_t& queue);
    // The program a source's Program "name" declares; empty when none.
    static std::string ProgramInSource(std::string_view source);
    // A queue name with an optional +N / -N ("Transparent+1"), or a number.
    static bool ParseQueue(std::string_view text, int32_t& queue);

    const std::string& source() const noexcept { return source_; }
    bool isBuiltin() const noexcept { return builtin_; }
    bool isSupported() const noexcept { return true; }
    int32_t renderQueue() const noexcept { return renderQueue_; }
    // The rasteriser's program this shader draws with ("" draws magenta).
    const std::string& programName() const noexcept { return program_; }

    // ---- property ids and global values ----
    static int32_t PropertyToID(std::string_view name);
    // The name of an id made by PropertyToID; empty for an unknown id.
    static const std::string& IDToProperty(int32_t id);

    static void SetGlobalFloat(std::string_view name, float value);
    static void SetGlobalFloat(int32_t id, float value) { SetGlobalFloat(IDToProperty(id), value); }
    static void SetGlobalColor(std::string_view name, Color value);
    static void SetGlobalColor(int32_t id, Color value) { SetGlobalColor(IDToProperty(id), value); }
    static void SetGlobalVector(std::string_view name, Vector4 value);
    static void SetGlobalVector(int32_t id, Vector4 value) { SetGlobalVector(IDToProperty(id), value); }
    static void SetGlobalTexture(std::string_view name, Texture* value);
    static void SetGlobalTexture(int32_t id, Texture* value) { SetGlobalTexture(IDToProperty(id), value); }
    // The global value, or the type's default (0, clear, zero, null) when unset.
    static float GetGlobalFloat(std::string_view name);
    static Color GetGlobalColor(std::string_view name);
    static Vector4 GetGlobalVector(std::string_view name);
    static Texture* GetGlobalTexture(std::string_view name);
    // The same, false when no global of that name and kind was set.
    static bool TryGetGlobalFloat(std::string_view name, float& out);
    static bool TryGetGlobalColor(std::string_view name, Color& out);
    static bool TryGetGlobalVector(std::string_view name, Vector4& out);
    static bool TryGetGlobalTexture(std::string_view name, Texture*& out);

    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    // The enabled global keywords, sorted.
    static std::vector<std::string> enabledGlobalKeywords();

    // Forgets every global value and keyword (tests, a new world).
    static void ResetGlobals();

private:
    Shader(std::string name, std::string source, bool builtin, int32_t queue, std::string program)
        : Object(std::move(name)), source_(std::move(source)), builtin_(builtin), renderQueue_(queue),
          program_(std::move(program)) {}
    std::string source_;
    bool builtin_;
    int32_t renderQueue_;
    std::string program_;
};

}  // namespace engine
