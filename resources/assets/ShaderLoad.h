#pragma once
// The shader table: the shaders of the bundle "allshader.ab" by name, read
// once at start-up; lookups prefer the engine's own shaders. Then the
// shadow pairs and the graphics-tier replacements are set up through two
// slots, which their owners fill (empty slots are skipped). Main thread only.
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/objects/Object.h"

namespace engine {
class Shader;
}

namespace BF {

class ShaderLoad {
public:
    static inline std::unordered_map<std::string, engine::Handle<engine::Shader>> Shaders;

    // ShadowUpdate.Init and ShaderLevelReplace.Init; both look shaders up through Find.
    static inline std::function<void()> ShadowUpdateInit;
    static inline std::function<void()> ShaderLevelReplaceInit;

    // Opens "allshader.ab" (its count is never given back), keeps its
    // shaders (a later one of a name replaces an earlier one), runs the two
    // slots, then `action`.
    static void LoadAllShader(std::function<void()> action);
    // The engine's shader of that name, else the table's, else null.
    static engine::Shader* Find(const std::string& name);
};

// Four shaders that code-built meshes and overlays use, looked up through
// ShaderLoad::Find and cached while the shader object lives; a failed
// lookup is tried again on the next read.
class ShaderUtils {
public:
    static engine::Shader* DiamondEdgeShader();  // "Unlit/Vertex TransparentEx"
    static engine::Shader* DiamondShader();      // "Unlit/TransparentEx"
    static engine::Shader* Unlit_Texture();      // "Unlit/Texture"
    static engine::Shader* Unlit_Transparent();  // "Unlit/Transparent"
};

}  // namespace BF
