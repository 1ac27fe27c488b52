/*
 * Loads the shader bundle, records its shaders by name and then runs the two start-up slots and
 * the caller's action. Find asks the engine first and falls back on the recorded shaders. The
 * ShaderUtils getters keep what Find returns, one handle per shader.
 */
#include "resources/assets/ShaderLoad.h"

#include "core/log/LOG.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/render/Shader.h"
#include "resources/assets/ABManager.h"

namespace BF {

namespace {

void RunSlot(const std::function<void()>& slot, const char* what) {
    if (!slot) return;
    // A std::exception from one slot is logged and stops here, so the next slot and the action
    // still run.
    try {
        slot();
    } catch (const std::exception& e) {
        LOG::Error("ShaderLoad: {0} failed", what);
        LOG::Exception(e);
    }
}

void OnShaderBundle(ABManager::Asset* a, const std::function<void()>& action) {
    engine::AssetBundle* bundle = a ? a->assetBundle() : nullptr;
    if (!bundle) {
        // A missing bundle is only logged: the slots and the action run all the same, so the
        // action cannot take its call as proof that shaders were loaded.
        LOG::Error("allshader.ab is null!");
    } else {
        // Of two shaders with one name, the later in the list stays.
        for (engine::Object* o : bundle->LoadAllAssets(rt::TypeOf<engine::Shader>()))
            if (auto* shader = dynamic_cast<engine::Shader*>(o)) ShaderLoad::Shaders[shader->name()] = shader;
    }
    RunSlot(ShaderLoad::ShadowUpdateInit, "ShadowUpdate.Init");
    RunSlot(ShaderLoad::ShaderLevelReplaceInit, "ShaderLevelReplace.Init");
    action();
}

}  // namespace

void ShaderLoad::LoadAllShader(std::function<void()> action) {
    if (!action) {
        LOG::Error("ShaderLoad.LoadAllShader: no action given!");
        return;
    }
    ABManager::Asset* done =
        ABManager::GetOrLoad("allshader.ab", [action](ABManager::Asset* a) { OnShaderBundle(a, action); });
    // This relies on GetOrLoad either returning the asset or calling back, never both; otherwise
    // the action would run twice.
    if (done) OnShaderBundle(done, action);
}

engine::Shader* ShaderLoad::Find(const std::string& name) {
    if (engine::Shader* s = engine::Shader::Find(name)) return s;
    auto it = Shaders.find(name);
    return it == Shaders.end() ? nullptr : it->second.get();
}

namespace {
engine::Shader* Cached(engine::Handle<engine::Shader>& cache, const char* name) {
    // A miss is not remembered: the handle stays empty and the next call searches again, so a
    // getter used before the bundle is loaded can still succeed later.
    if (!cache) cache = ShaderLoad::Find(name);
    return cache.get();
}
}  // namespace

engine::Shader* ShaderUtils::DiamondEdgeShader() {
    static engine::Handle<engine::Shader> cache;
    return Cached(cache, "Unlit/Vertex TransparentEx");
}
engine::Shader* ShaderUtils::DiamondShader() {
    static engine::Handle<engine::Shader> cache;
    return Cached(cache, "Unlit/TransparentEx");
}
engine::Shader* ShaderUtils::Unlit_Texture() {
    static engine::Handle<engine::Shader> cache;
    return Cached(cache, "Unlit/Texture");
}
engine::Shader* ShaderUtils::Unlit_Transparent() {
    static engine::Handle<engine::Shader> cache;
    return Cached(cache, "Unlit/Transparent");
}

}  // namespace BF
