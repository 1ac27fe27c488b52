/*
 * Holds a material's properties in one map per kind, keyed by name, and resolves the value a draw
 * uses. Materials are built by the Create overloads or FromJson, which fill a new object and then
 * pass it to the World through AdoptMaterial. At draw time MaterialValues asks the renderer's
 * property block, the material and the Shader globals in turn. The plain getters return a default
 * for a missing name, so code that must tell missing from set uses the Has or TryGet methods.
 */
#include "engine/render/Material.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/content/AssetResolver.h"
#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// Ownership moves to the World here, and callers get a plain pointer that they must not delete.
// The type getter is set first, so the object already knows its runtime type when it is adopted.
Material* AdoptMaterial(std::unique_ptr<Material> m) {
    m->SetRuntimeTypeGetter(&rt::TypeOf<Material>);
    return static_cast<Material*>(detail::World::Get().AdoptObject(std::move(m)));
}

// Writes out only on success, so a caller may preset a default and ignore the result for an
// optional key. Whole numbers are accepted as well as decimals.
bool Number(const Json& j, const char* key, float& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    out = it->get<float>();
    return true;
}

}  // namespace

// A null shader is allowed: the name stays empty and the queue resolves to 2000. The constructor
// is private, hence the plain new instead of make_unique.
Material* Material::Create(Shader* shader, std::string name) {
    std::unique_ptr<Material> m(new Material(std::move(name)));
    m->shader_ = shader;
    if (shader) m->shaderName_ = shader->name();
    return AdoptMaterial(std::move(m));
}

// Copies the set queue along with shader, properties, texture scales and keywords. The textures
// themselves are not duplicated; both materials refer to the same ones.
Material* Material::Create(const Material* source) {
    if (!engine::IsAlive(source)) {
        ReportError("Material: the material to copy is null or destroyed");
        return nullptr;
    }
    std::unique_ptr<Material> m(new Material(source->name()));
    m->shader_ = source->shader_;
    m->shaderName_ = source->shaderName_;
    m->renderQueue_ = source->renderQueue_;
    m->colors_ = source->colors_;
    m->floats_ = source->floats_;
    m->vectors_ = source->vectors_;
    m->textures_ = source->textures_;
    m->textureST_ = source->textureST_;
    m->keywords_ = source->keywords_;
    return AdoptMaterial(std::move(m));
}

Material* Material::FromJson(std::string_view text, std::string_view file, std::string name,
                             const ShaderLookup& findShader) {
    // With exceptions off, malformed text gives a discarded value, which is no object either, so
    // the one check below covers both cases.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) {
        ReportError("{0}: the material is not a JSON object", file);
        return nullptr;
    }
    std::unique_ptr<Material> m(new Material(std::move(name)));
    if (auto it = doc.find("shader"); it != doc.end()) {
        if (it->is_string()) {
            m->shaderName_ = it->get<std::string>();
            Shader* s = Shader::Find(m->shaderName_);
            if (!s && findShader) {
                // An exception from the caller's lookup is reported and treated as not found, so
                // the rest of the material still loads. shaderName_ keeps the name that was asked
                // for.
                try {
                    s = findShader(m->shaderName_);
                } catch (...) {
                    ReportException(std::current_exception());
                }
            }
            if (!s) ReportError("{0}: the material's shader '{1}' was not found", file, m->shaderName_);
            m->shader_ = s;
        } else {
            ReportError("{0}: the material's \"shader\" is not a text", file);
        }
    }
    if (auto it = doc.find("renderQueue"); it != doc.end()) {
        // Compared as 64 bits before narrowing: 4294967296 would otherwise wrap to 0 and be taken
        // as a queue. A decimal such as 3000.0 is not an integer to the parser and is reported,
        // leaving -1.
        if (it->is_number_integer() && it->get<int64_t>() >= -1 && it->get<int64_t>() <= 100000)
            m->renderQueue_ = it->get<int32_t>();
        else
            ReportError("{0}: the material's \"renderQueue\" is not a whole number from -1 to 100000", file);
    }
    // Walks one optional object of named values. A missing section is fine, and an entry whose
    // reader returns false is reported while the others are still read.
    auto section = [&](const char* key, auto&& read) {
        auto it = doc.find(key);
        if (it == doc.end()) return;
        if (!it->is_object()) {
            ReportError("{0}: the material's \"{1}\" is not an object", file, key);
            return;
        }
        for (auto& [prop, value] : it->items())
            if (!read(prop, value)) ReportError("{0}: the material's {1} \"{2}\" cannot be read", file, key, prop);
    };
    // r, g and b are required and alpha defaults to 1, so {"r": 1, "g": 0, "b": 0} is opaque red.
    // Nothing is stored unless all three were read.
    section("colors", [&](const std::string& prop, const Json& v) {
        Color c;
        if (!v.is_object() || !Number(v, "r", c.r) || !Number(v, "g", c.g) || !Number(v, "b", c.b)) return false;
        c.a = 1.0f;
        Number(v, "a", c.a);
        m->colors_[prop] = c;
        return true;
    });
    section("floats", [&](const std::string& prop, const Json& v) {
        if (!v.is_number()) return false;
        m->floats_[prop] = v.get<float>();
        return true;
    });
    // x and y are required; z and w keep their default when absent or not numbers.
    section("vectors", [&](const std::string& prop, const Json& v) {
        Vector4 x;
        if (!v.is_object() || !Number(v, "x", x.x) || !Number(v, "y", x.y)) return false;
        Number(v, "z", x.z);
        Number(v, "w", x.w);
        m->vectors_[prop] = x;
        return true;
    });
    section("textures", [&](const std::string& prop, const Json& v) {
        // An explicit null still makes an entry, so HasTexture is true while GetTexture returns
        // null.
        if (v.is_null()) {
            m->textures_[prop] = nullptr;
            return true;
        }
        auto a = v.is_object() ? v.find("asset") : v.end();
        if (!v.is_object() || a == v.end() || !a->is_string()) return false;
        Object* o = ResolveAsset(a->get<std::string>(), rt::TypeOf<Texture>());
        // Null both when nothing was resolved and when the asset is no Texture. The property is
        // then stored as null, and true is returned because the failure has just been reported;
        // false would report it twice.
        auto* t = dynamic_cast<Texture*>(o);
        if (!t) ReportError("{0}: the material's texture \"{1}\" ({2}) was not found", file, prop, a->get<std::string>());
        m->textures_[prop] = t;
        return true;
    });
    if (auto it = doc.find("keywords"); it != doc.end()) {
        if (it->is_array()) {
            // Duplicates collapse in the set, and an entry that is no text does not stop the rest.
            for (const Json& k : *it) {
                if (k.is_string()) m->keywords_.insert(k.get<std::string>());
                else ReportError("{0}: a material keyword is not a text", file);
            }
        } else {
            ReportError("{0}: the material's \"keywords\" is not a list", file);
        }
    }
    return AdoptMaterial(std::move(m));
}

void Material::shader(Shader* s) {
    // Must compare before the assignment below. Setting the same shader again keeps a custom
    // queue.
    if (s != shader_.get()) renderQueue_ = -1;
    shader_ = s;
    shaderName_ = s ? s->name() : std::string();
}

int32_t Material::renderQueue() const noexcept {
    // 0 counts as a queue of its own. With -1 and a shader whose queue is 3000 the result is 3000.
    if (renderQueue_ >= 0) return renderQueue_;
    Shader* s = shader_.get();
    return s ? s->renderQueue() : 2000;
}

void Material::renderQueue(int32_t q) {
    if (q < -1 || q > 5000) {
        ReportError("Material '{0}': a render queue must be -1 or in [0, 5000]; {1} was given", name(), q);
        return;
    }
    renderQueue_ = q;
}

void Material::EnableKeyword(std::string_view k) { keywords_.emplace(k); }
void Material::DisableKeyword(std::string_view k) {
    // The set finds by string_view without building a string, and erasing goes through the
    // iterator that was found.
    auto it = keywords_.find(k);
    if (it != keywords_.end()) keywords_.erase(it);
}
bool Material::IsKeywordEnabled(std::string_view k) const { return keywords_.find(k) != keywords_.end(); }

// Replaces the maps whole rather than merging them, so a property that source lacks is gone from
// this material afterwards. Texture scales and offsets are taken too.
void Material::CopyPropertiesFromMaterial(const Material* source) {
    if (!engine::IsAlive(source)) {
        ReportError("Material: the material to copy properties from is null or destroyed");
        return;
    }
    if (source == this) return;
    colors_ = source->colors_;
    floats_ = source->floats_;
    vectors_ = source->vectors_;
    textures_ = source->textures_;
    textureST_ = source->textureST_;
    keywords_ = source->keywords_;
}

// An entry made by SetTextureOffset alone holds the default scale, so the answer is (1, 1) in that
// case as well.
Vector2 Material::GetTextureScale(std::string_view name) const {
    auto it = textureST_.find(name);
    return it == textureST_.end() ? Vector2{1, 1} : it->second.scale;
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
    auto it = textureST_.find(name);
    return it == textureST_.end() ? Vector2{0, 0} : it->second.offset;
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
    if (!std::isfinite(scale.x) || !std::isfinite(scale.y)) {
        ReportError("Material '{0}': texture scale of '{1}' is not a number; kept", this->name(), name);
        return;
    }
    auto it = textureST_.find(name);
    // A new entry starts at scale (1, 1) and offset (0, 0), so setting one half leaves the other
    // neutral.
    if (it == textureST_.end()) it = textureST_.emplace(std::string(name), ScaleOffset{}).first;
    it->second.scale = scale;
}

void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
        ReportError("Material '{0}': texture offset of '{1}' is not a number; kept", this->name(), name);
        return;
    }
    auto it = textureST_.find(name);
    if (it == textureST_.end()) it = textureST_.emplace(std::string(name), ScaleOffset{}).first;
    it->second.offset = offset;
}

// Texture scale and offset do not count: after only SetTextureScale("_MainTex", ...) this is still
// false for "_MainTex".
bool Material::HasProperty(std::string_view n) const {
    return colors_.count(n) || floats_.count(n) || vectors_.count(n) || textures_.count(n);
}

// Looks up without inserting, so reading a missing name never makes HasColor true. The kinds are
// separate maps, and one name may hold both a colour and a float.
Color Material::GetColor(std::string_view n) const {
    auto it = colors_.find(n);
    return it == colors_.end() ? Color::white() : it->second;
}
void Material::SetColor(std::string_view n, Color c) { colors_[std::string(n)] = c; }
float Material::GetFloat(std::string_view n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.0f : it->second;
}
void Material::SetFloat(std::string_view n, float v) { floats_[std::string(n)] = v; }
Vector4 Material::GetVector(std::string_view n) const {
    auto it = vectors_.find(n);
    return it == vectors_.end() ? Vector4() : it->second;
}
void Material::SetVector(std::string_view n, Vector4 v) { vectors_[std::string(n)] = v; }
Texture* Material::GetTexture(std::string_view n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : it->second.get();
}
// Setting null keeps the entry rather than removing it.
void Material::SetTexture(std::string_view n, Texture* t) { textures_[std::string(n)] = t; }

// Leaves out untouched when the name is missing; the block getters below rely on this by
// presetting their default. Textures do not use it, since their maps hold handles that must be
// turned into pointers.
template <class Map, class T>
static bool Lookup(const Map& map, std::string_view n, T& out) {
    auto it = map.find(n);
    if (it == map.end()) return false;
    out = it->second;
    return true;
}

Color MaterialPropertyBlock::GetColor(std::string_view n) const {
    Color c = Color::white();
    Lookup(colors_, n, c);
    return c;
}
float MaterialPropertyBlock::GetFloat(std::string_view n) const {
    float v = 0;
    Lookup(floats_, n, v);
    return v;
}
Vector4 MaterialPropertyBlock::GetVector(std::string_view n) const {
    Vector4 v;
    Lookup(vectors_, n, v);
    return v;
}
Texture* MaterialPropertyBlock::GetTexture(std::string_view n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : it->second.get();
}
bool MaterialPropertyBlock::TryGetColor(std::string_view n, Color& out) const { return Lookup(colors_, n, out); }
bool MaterialPropertyBlock::TryGetFloat(std::string_view n, float& out) const { return Lookup(floats_, n, out); }
bool MaterialPropertyBlock::TryGetVector(std::string_view n, Vector4& out) const { return Lookup(vectors_, n, out); }
// True with a null out when the block holds a null texture, so callers must check both.
bool MaterialPropertyBlock::TryGetTexture(std::string_view n, Texture*& out) const {
    auto it = textures_.find(n);
    if (it == textures_.end()) return false;
    out = it->second.get();
    return true;
}

// HasColor is asked before GetColor because GetColor returns white for a missing name, which would
// hide the global value and the fallback. The float and vector versions follow the same order for
// the same reason.
Color MaterialValues::GetColor(std::string_view n, Color fallback) const {
    Color c;
    if (block && block->TryGetColor(n, c)) return c;
    if (material && material->HasColor(n)) return material->GetColor(n);
    return Shader::TryGetGlobalColor(n, c) ? c : fallback;
}
float MaterialValues::GetFloat(std::string_view n, float fallback) const {
    float v;
    if (block && block->TryGetFloat(n, v)) return v;
    if (material && material->HasFloat(n)) return material->GetFloat(n);
    return Shader::TryGetGlobalFloat(n, v) ? v : fallback;
}
Vector4 MaterialValues::GetVector(std::string_view n, Vector4 fallback) const {
    Vector4 v;
    if (block && block->TryGetVector(n, v)) return v;
    if (material && material->HasVector(n)) return material->GetVector(n);
    return Shader::TryGetGlobalVector(n, v) ? v : fallback;
}
// Unlike the other kinds, a null texture does not end the search: a block entry set to null falls
// through to the material, and a null there to the global texture.
Texture* MaterialValues::GetTexture(std::string_view n) const {
    Texture* t = nullptr;
    if (block && block->TryGetTexture(n, t) && t) return t;
    if (material && (t = material->GetTexture(n))) return t;
    return Shader::TryGetGlobalTexture(n, t) ? t : nullptr;
}
// Comes from the material alone, even when GetTexture took the texture from the block or the
// globals.
Vector2 MaterialValues::GetTextureScale(std::string_view n) const {
    return material ? material->GetTextureScale(n) : Vector2{1, 1};
}
Vector2 MaterialValues::GetTextureOffset(std::string_view n) const {
    return material ? material->GetTextureOffset(n) : Vector2{0, 0};
}
// Either source is enough, so disabling a keyword on the material has no effect here while it is
// enabled globally.
bool MaterialValues::IsKeywordEnabled(std::string_view k) const {
    return (material && material->IsKeywordEnabled(k)) || Shader::IsKeywordEnabled(k);
}

}  // namespace engine
