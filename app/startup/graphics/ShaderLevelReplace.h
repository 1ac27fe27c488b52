#pragma once
// Low-cost replacement shaders. Pairs (low variant, normal shader) are
// registered once the shader bundle is loaded; while IsLowShader is on,
// materials are given the low variants. Changing IsLowShader changes no
// material by itself: owners of materials react through OnLowShaderChange
// or call AlterMaterial. Main thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace BF {

class ShaderLevelReplace {
public:
    using ShaderMap = std::unordered_map<int32_t, engine::Handle<engine::Shader>>;  // by the key shader's id

    // low variant -> normal shader, and normal shader -> low variant.
    static ShaderMap& LowToShader();
    static ShaderMap& ShaderToLow();

    static bool IsLowShader() noexcept { return sIsLowShader; }
    static void IsLowShader(bool value);
    // Told the new value after each change.
    static inline std::function<void(bool)> OnLowShaderChange;

    // Registers ("CharacterToon_Low", "CharacterToon") and
    // ("CharacterToonShadow_Low", "CharacterToonShadow"), each shader looked
    // up by name through `find`. A missing shader is logged and its pair
    // skipped; a pair registered again (a restart loads the shader bundle
    // anew) replaces the earlier shaders, and pairs whose shaders are gone
    // are dropped.
    using ShaderFinder = std::function<engine::Shader*(std::string_view name)>;
    static void Init(const ShaderFinder& find);
    // The same through `finder` (the shader table's lookup once it is wired;
    // the engine's built-in shaders until then).
    static void Init();
    static inline ShaderFinder finder;

    static void AddShader(engine::Shader* low, engine::Shader* normal);
    // While low shading is on, gives the material its shader's low variant.
    // Never switches back.
    static void AlterMaterial(engine::Material* mat);
    // While low shading is on, each material gets its low variant; while it
    // is off, each material on a low variant gets its normal shader back.
    static void AlterMaterial(std::span<engine::Material* const> mats);

    // Forgets the pairs and turns low shading off without telling anyone (tests).
    static void Reset();

private:
    static inline bool sIsLowShader = false;
};

}  // namespace BF
