/*
 * Keeps pairs of normal shaders and their low variants in two maps, one for each direction, and
 * swaps the shaders of materials by looking them up there. Init fills the maps through a name
 * lookup and AddShader keeps them exact inverses of each other. The low shading flag decides which
 * way AlterMaterial goes; changing it merely notifies the callback, so materials follow when their
 * owner calls AlterMaterial.
 */
#include "app/startup/graphics/ShaderLevelReplace.h"

#include <iterator>

#include "core/log/Log.h"

namespace BF {
namespace {

engine::Shader* Lookup(const ShaderLevelReplace::ShaderMap& map, const engine::Shader* key) {
    if (!key) return nullptr;
    auto it = map.find(key->GetInstanceID());
    return it == map.end() ? nullptr : it->second.get();
}

// An entry goes when either side is dead: the key is tested by its instance id, the partner
// through its handle. erase returns the next iterator, so the loop advances itself only when it
// keeps an entry.
void DropDead(ShaderLevelReplace::ShaderMap& map) {
    for (auto it = map.begin(); it != map.end();) {
        if (!engine::Object::IsAlive(it->first) || !it->second) it = map.erase(it);
        else ++it;
    }
}

}  // namespace

ShaderLevelReplace::ShaderMap& ShaderLevelReplace::LowToShader() {
    static ShaderMap map;
    return map;
}

ShaderLevelReplace::ShaderMap& ShaderLevelReplace::ShaderToLow() {
    static ShaderMap map;
    return map;
}

void ShaderLevelReplace::IsLowShader(bool value) {
    if (value == sIsLowShader) return;
    sIsLowShader = value;
    if (!OnLowShaderChange) return;
    // Calls a copy, so a handler may replace OnLowShaderChange without destroying the function
    // that is running. If it throws, the error is logged and the new flag value stands.
    auto call = OnLowShaderChange;
    try {
        call(value);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void ShaderLevelReplace::Init(const ShaderFinder& find) {
    DropDead(LowToShader());
    DropDead(ShaderToLow());
    static constexpr std::string_view pairs[][2] = {
        {"CharacterToon_Low", "CharacterToon"},
        {"CharacterToonShadow_Low", "CharacterToonShadow"},
    };
    for (auto& [lowName, normalName] : pairs) {
        engine::Shader* low = find ? find(lowName) : nullptr;
        engine::Shader* normal = find ? find(normalName) : nullptr;
        if (!low || !normal) {
            Log::Error("ShaderLevelReplace: shader {0} not found, pair {1}/{2} left out", !low ? lowName : normalName,
                       lowName, normalName);
            continue;
        }
        AddShader(low, normal);
    }
}

void ShaderLevelReplace::Init() {
    if (finder) Init(finder);
    else Init([](std::string_view name) { return engine::Shader::Find(name); });
}

// Both old partners are removed before the new pair is stored. With L1 and N1 paired, adding L2
// with N1 erases L1 from LowToShader; otherwise a material on L1 would still be switched to N1,
// though N1 now leads to L2.
void ShaderLevelReplace::AddShader(engine::Shader* low, engine::Shader* normal) {
    if (!low || !normal) return;
    // A shader paired before loses its earlier partner's entry.
    if (engine::Shader* oldNormal = Lookup(LowToShader(), low)) ShaderToLow().erase(oldNormal->GetInstanceID());
    if (engine::Shader* oldLow = Lookup(ShaderToLow(), normal)) LowToShader().erase(oldLow->GetInstanceID());
    LowToShader()[low->GetInstanceID()] = normal;
    ShaderToLow()[normal->GetInstanceID()] = low;
}

void ShaderLevelReplace::AlterMaterial(engine::Material* mat) {
    if (!sIsLowShader || !engine::IsAlive(mat)) return;
    if (engine::Shader* low = Lookup(ShaderToLow(), mat->shader())) mat->shader(low);
}

// Dead materials are skipped, and a shader without an entry in the map being used stays as it is,
// so the call can be repeated.
void ShaderLevelReplace::AlterMaterial(std::span<engine::Material* const> mats) {
    for (engine::Material* mat : mats) {
        if (!engine::IsAlive(mat)) continue;
        if (sIsLowShader) {
            if (engine::Shader* low = Lookup(ShaderToLow(), mat->shader())) mat->shader(low);
        } else if (engine::Shader* normal = Lookup(LowToShader(), mat->shader())) {
            mat->shader(normal);
        }
    }
}

// finder and OnLowShaderChange are left as they were, so a later Init() still uses the same
// lookup.
void ShaderLevelReplace::Reset() {
    LowToShader().clear();
    ShaderToLow().clear();
    sIsLowShader = false;
}

}  // namespace BF
