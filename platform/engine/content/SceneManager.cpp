#include "engine/content/SceneManager.h"

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/StoredTree.h"
#include "engine/objects/World.h"

namespace engine {

namespace {

struct BuildScene {
    std::string name;
    std::string text;
};

struct Scenes {
    std::vector<BuildScene> build;
    std::vector<std::string> loaded;
    std::string active;
};
Scenes& State() {
    static Scenes s;
    return s;
}

// "Assets/Levels/main.scene" -> "main".
std::string_view Stem(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return path;
}

void DestroyUnkept() {
    auto& world = detail::World::Get();
    std::vector<int32_t> ids;
    for (Transform* t : world.roots())
        if (!t->sceneObject()->dontDestroyOnLoad()) ids.push_back(t->sceneObject()->GetInstanceID());
    for (int32_t id : ids)
        if (Object* o = world.Find(id)) world.DestroyImmediate(o);
}

}  // namespace

int SceneManager::AddToBuild(std::string name, std::string text) {
    auto& s = State();
    s.build.push_back({std::move(name), std::move(text)});
    return static_cast<int>(s.build.size()) - 1;
}

void SceneManager::ClearBuild() {
    auto& s = State();
    s.build.clear();
    s.loaded.clear();
    s.active.clear();
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(State().build.size()); }

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    auto& s = State();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(s.build.size())) {
        ReportError("LoadScene: there is no scene with build index {0} ({1} scenes in the build)", buildIndex,
                    static_cast<int>(s.build.size()));
        return false;
    }
    // Copied: a callback of the load may change the build list.
    BuildScene scene = s.build[static_cast<size_t>(buildIndex)];
    return LoadSceneFromText(scene.text, scene.name, mode);
}

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto& s = State();
    for (size_t i = 0; i < s.build.size(); ++i)
        if (s.build[i].name == name) return LoadScene(static_cast<int>(i), mode);
    for (size_t i = 0; i < s.build.size(); ++i)
        if (Stem(s.build[i].name) == name) return LoadScene(static_cast<int>(i), mode);
    ReportError("LoadScene: there is no scene named '{0}' in the build", name);
    return false;
}

bool SceneManager::LoadSceneFromText(std::string_view text, std::string_view name, LoadSceneMode mode) {
    detail::StoredTree tree;
    if (!detail::ReadDocument(text, name, tree)) return false;
    auto& s = State();
    if (mode == LoadSceneMode::Single) {
        DestroyUnkept();
        s.loaded.clear();
        s.active = std::string(name);
    } else if (s.active.empty()) {
        s.active = std::string(name);
    }
    s.loaded.emplace_back(name);
    detail::TreeBuilder::Restore(tree, nullptr, detail::Placement::Local, nullptr);
    return true;
}

bool SceneManager::LoadSceneFromBytes(std::span<const uint8_t> bytes, std::string_view name, LoadSceneMode mode) {
    return LoadSceneFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name, mode);
}

const std::string& SceneManager::activeSceneName() { return State().active; }
const std::vector<std::string>& SceneManager::loadedScenes() { return State().loaded; }

}  // namespace engine
