#pragma once
// Materials: a shader and named properties (colours, floats, vectors, textures).
//
// A material asset is JSON:
//   {"shader": "Unlit/Transparent", "renderQueue": 3000,
//    "colors": {"_Color": {"r": 1, "g": 1, "b": 1, "a": 1}},
//    "floats": {"_Cutoff": 0.5},
//    "vectors": {"_Offset": {"x": 0, "y": 0, "z": 0, "w": 0}},
//    "textures": {"_MainTex": {"asset": "Assets/Art/a.png"}}}
// The shader is found by name among the built-in shaders, then among the
// shaders of open bundles; textures are resolved like the asset references
// of documents (the same bundle first, then the asset resolver).
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

class Material final : public Object {
public:
    static Material* Create(Shader* shader, std::string name = {});
    // A copy of another material's shader and properties.
    static Material* Create(const Material* source);
    // Reads the JSON form; parts that cannot be read are reported naming
    // `file` and skipped. Null when the text is no JSON object. `findShader`
    // is asked for a shader name that is not built in (bundles pass their
    // shaders' lookup).
    using ShaderLookup = std::function<Shader*(std::string_view name)>;
    static Material* FromJson(std::string_view text, std::string_view file, std::string name = {},
                              const ShaderLookup& findShader = {});

    Shader* shader() const noexcept { return shader_.get(); }
    void shader(Shader* s) { shader_ = s; }
    // The shader's name as read, also when no shader of that name was found.
    const std::string& shaderName() const noexcept { return shaderName_; }
    int32_t renderQueue() const noexcept { return renderQueue_; }
    void renderQueue(int32_t q) noexcept { renderQueue_ = q; }

    bool HasProperty(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, Color c);
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float v);
    Vector4 GetVector(std::string_view name) const;
    void SetVector(std::string_view name, Vector4 v);
    Texture* GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, Texture* t);

    // "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void color(Color c) { SetColor("_Color", c); }
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void mainTexture(Texture* t) { SetTexture("_MainTex", t); }

private:
    Material(std::string name) : Object(std::move(name)) {}
    Handle<Shader> shader_;
    std::string shaderName_;
    int32_t renderQueue_ = -1;  // -1: the shader's
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Vector4, std::less<>> vectors_;
    std::map<std::string, Handle<Texture>, std::less<>> textures_;
};

}  // namespace engine
