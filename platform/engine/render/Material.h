#pragma once
// Materials: a shader and named properties (colours, floats, vectors, textures).
//
// A material asset is JSON:
//   {"shader": "Unlit/Transparent", "renderQueue": 3000,
//    "colors": {"_Color": {"r": 1, "g": 1, "b": 1, "a": 1}},
//    "floats": {"_Cutoff": 0.5},
//    "vectors": {"_Offset": {"x": 0, "y": 0, "z": 0, "w": 0}},
//    "textures": {"_MainTex": {"asset": "Assets/Art/a.png"}},
//    "keywords": ["_GREY"]}
// The shader is found by name among the built-in shaders, then among the
// shaders of open bundles; textures are resolved like the asset references
// of documents (the same bundle first, then the asset resolver).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    // Another shader also puts the render queue back to -1 (the shader's).
    void shader(Shader* s);
    // The shader's name as read, also when no shader of that name was found.
    const std::string& shaderName() const noexcept { return shaderName_; }
    // The queue the material draws in: its own, or the shader's while it has
    // none (-1); 2000 without a shader.
    int32_t renderQueue() const noexcept;
    // -1 to draw in the shader's queue; otherwise 0..5000 (others are refused).
    void renderQueue(int32_t q);
    // The queue as set: -1 while the shader's is used.
    int32_t rawRenderQueue() const noexcept { return renderQueue_; }
    int32_t passCount() const noexcept { return 1; }

    // Keywords of this material (the "_GREY" program switch and others).
    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    // Sorted.
    std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }
    void shaderKeywords(const std::vector<std::string>& keywords) { keywords_ = {keywords.begin(), keywords.end()}; }

    // Takes every property and keyword of `source` (the shader and queue stay).
    void CopyPropertiesFromMaterial(const Material* source);

    bool HasProperty(std::string_view name) const;
    Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, Color c);
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float v);
    Vector4 GetVector(std::string_view name) const;
    void SetVector(std::string_view name, Vector4 v);
    Texture* GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, Texture* t);
    // Whether a value of that kind was set on the material.
    bool HasColor(std::string_view name) const { return colors_.count(name) != 0; }
    bool HasFloat(std::string_view name) const { return floats_.count(name) != 0; }
    bool HasVector(std::string_view name) const { return vectors_.count(name) != 0; }
    bool HasTexture(std::string_view name) const { return textures_.count(name) != 0; }

    // The same by property id (Shader::PropertyToID).
    bool HasProperty(int32_t id) const { return HasProperty(Shader::IDToProperty(id)); }
    Color GetColor(int32_t id) const { return GetColor(Shader::IDToProperty(id)); }
    void SetColor(int32_t id, Color c) { SetColor(Shader::IDToProperty(id), c); }
    float GetFloat(int32_t id) const { return GetFloat(Shader::IDToProperty(id)); }
    void SetFloat(int32_t id, float v) { SetFloat(Shader::IDToProperty(id), v); }
    Vector4 GetVector(int32_t id) const { return GetVector(Shader::IDToProperty(id)); }
    void SetVector(int32_t id, Vector4 v) { SetVector(Shader::IDToProperty(id), v); }
    Texture* GetTexture(int32_t id) const { return GetTexture(Shader::IDToProperty(id)); }
    void SetTexture(int32_t id, Texture* t) { SetTexture(Shader::IDToProperty(id), t); }

    // A texture property's scale and offset (1, 1 and 0, 0 until set); the
    // rasteriser samples "_MainTex" at uv * scale + offset. Values that are
    // no numbers are refused (logged).
    Vector2 GetTextureScale(std::string_view name) const;
    void SetTextureScale(std::string_view name, Vector2 scale);
    Vector2 GetTextureOffset(std::string_view name) const;
    void SetTextureOffset(std::string_view name, Vector2 offset);
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void mainTextureScale(Vector2 v) { SetTextureScale("_MainTex", v); }
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void mainTextureOffset(Vector2 v) { SetTextureOffset("_MainTex", v); }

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
    struct ScaleOffset {
        Vector2 scale{1, 1}, offset{0, 0};
    };
    std::map<std::string, ScaleOffset, std::less<>> textureST_;
    std::set<std::string, std::less<>> keywords_;
};

// Values that one renderer draws with over its material's: a block set on a
// renderer wins over the material, and the material over the global values.
// A plain value, copied by SetPropertyBlock / GetPropertyBlock.
class MaterialPropertyBlock {
public:
    bool isEmpty() const noexcept {
        return colors_.empty() && floats_.empty() && vectors_.empty() && textures_.empty();
    }
    void Clear() { *this = MaterialPropertyBlock(); }

    void SetColor(std::string_view name, Color c) { colors_[std::string(name)] = c; }
    void SetFloat(std::string_view name, float v) { floats_[std::string(name)] = v; }
    void SetVector(std::string_view name, Vector4 v) { vectors_[std::string(name)] = v; }
    void SetTexture(std::string_view name, Texture* t) { textures_[std::string(name)] = t; }
    void SetColor(int32_t id, Color c) { SetColor(Shader::IDToProperty(id), c); }
    void SetFloat(int32_t id, float v) { SetFloat(Shader::IDToProperty(id), v); }
    void SetVector(int32_t id, Vector4 v) { SetVector(Shader::IDToProperty(id), v); }
    void SetTexture(int32_t id, Texture* t) { SetTexture(Shader::IDToProperty(id), t); }

    // The value set here, or the type's default (white, 0, zero, null).
    Color GetColor(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    Vector4 GetVector(std::string_view name) const;
    Texture* GetTexture(std::string_view name) const;
    Color GetColor(int32_t id) const { return GetColor(Shader::IDToProperty(id)); }
    float GetFloat(int32_t id) const { return GetFloat(Shader::IDToProperty(id)); }
    Vector4 GetVector(int32_t id) const { return GetVector(Shader::IDToProperty(id)); }
    Texture* GetTexture(int32_t id) const { return GetTexture(Shader::IDToProperty(id)); }

    // Whether a value of that kind was set here (a texture set to null counts).
    bool TryGetColor(std::string_view name, Color& out) const;
    bool TryGetFloat(std::string_view name, float& out) const;
    bool TryGetVector(std::string_view name, Vector4& out) const;
    bool TryGetTexture(std::string_view name, Texture*& out) const;
    bool HasTexture(std::string_view name) const { return textures_.count(name) != 0; }

private:
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Vector4, std::less<>> vectors_;
    std::map<std::string, Handle<Texture>, std::less<>> textures_;
};

// Where a draw takes its values: the renderer's block, then the material,
// then the global values of Shader.
struct MaterialValues {
    const Material* material = nullptr;
    const MaterialPropertyBlock* block = nullptr;

    Color GetColor(std::string_view name, Color fallback = Color(1, 1, 1, 1)) const;
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    Vector4 GetVector(std::string_view name, Vector4 fallback = {}) const;
    Texture* GetTexture(std::string_view name) const;
    // The material's scale and offset of a texture property ((1, 1), (0, 0) without one).
    Vector2 GetTextureScale(std::string_view name) const;
    Vector2 GetTextureOffset(std::string_view name) const;
    // On the material or among the global keywords.
    bool IsKeywordEnabled(std::string_view keyword) const;
};

}  // namespace engine
