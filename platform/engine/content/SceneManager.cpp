/*
 * Keeps the build list and the list of loaded scenes, and loads, unloads and switches between
 * them. A direct load parses the document in LoadText and hands the tree to Integrate; an
 * asynchronous one wraps the same work in a SceneOperation that waits its turn in a queue. Both
 * share one Scenes record, reached through State(), which resets what is loaded when the world's
 * epoch changes. A scene record does not hold its objects: a root carries the scene's handle, and
 * the roots of a scene are found by searching the world.
 */
#include "engine/content/SceneManager.h"

#include <deque>

#include "engine/content/StoredTree.h"
#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/World.h"

namespace engine {

namespace {

struct BuildScene {
    std::string name;
    std::string text;
};

struct SceneRecord {
    int32_t handle;
    std::string path;
    int buildIndex;
};

class SceneOperation;

struct Scenes {
    std::vector<BuildScene> build;
    // Below: what is loaded now, reset with the world (a new player).
    uint32_t epoch = 0;
    std::vector<SceneRecord> loaded;  // in load order
    // Runs parallel to `loaded`: entry i is the path of loaded[i], and both must change together.
    // Kept apart because loadedScenes() returns a reference to it.
    std::vector<std::string> loadedPaths;
    std::string activePath;
    int32_t active = 0;
    std::deque<rt::Ref<SceneOperation>> queue;  // asynchronous loads and unloads, in order
};
// Lives outside Scenes so that a world reset does not start the numbers again.
int32_t g_nextHandle = 1;  // never given twice in a process, so an old Scene reads invalid

// The reset runs on the first call after the epoch moves, so the state has to be reached through
// here. The build list is kept, and operations dropped from the queue end at their next Advance.
Scenes& State() {
    static Scenes s;
    auto& world = detail::World::Get();
    if (s.epoch != world.epoch) {
        s.epoch = world.epoch;
        s.loaded.clear();
        s.loadedPaths.clear();
        s.activePath.clear();
        s.active = 0;
        s.queue.clear();
    }
    return s;
}

const SceneRecord* RecordOf(int32_t handle) {
    for (const SceneRecord& r : State().loaded)
        if (r.handle == handle) return &r;
    return nullptr;
}

// "Assets/Levels/main.scene" -> "main".
std::string_view Stem(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // A dot at the start is part of the name: ".scene" stays whole, while "a.b.scene" gives "a.b".
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    return path;
}

// Whole names are tried over the full list before stems, so with "A/main.scene" at 0 and "main" at
// 1, "main" gives 1.
int FindInBuild(std::string_view name) {
    auto& s = State();
    for (size_t i = 0; i < s.build.size(); ++i)
        if (s.build[i].name == name) return static_cast<int>(i);
    for (size_t i = 0; i < s.build.size(); ++i)
        if (Stem(s.build[i].name) == name) return static_cast<int>(i);
    return -1;
}

// The active scene is held here as handle and path and again in the world, so change it through
// this function to keep the three in step. A handle without a record leaves the path empty.
void SetActive(int32_t handle) {
    auto& s = State();
    s.active = handle;
    const SceneRecord* r = RecordOf(handle);
    s.activePath = r ? r->path : std::string();
    detail::World::Get().activeScene = handle;
}

// The roots of a scene (handle), or, with `except`, of every scene but that one.
std::vector<int32_t> RootsOf(int32_t handle, bool except) {
    std::vector<int32_t> ids;
    for (Transform* t : detail::World::Get().roots()) {
        SceneObject* go = t->sceneObject();
        if (go->dontDestroyOnLoad()) continue;
        bool inScene = go->scene().handle() == handle;
        // With `except` false this takes the roots that are in the scene, with true those that are
        // not.
        if (inScene != except) ids.push_back(go->GetInstanceID());
    }
    return ids;
}

void DestroyAll(const std::vector<int32_t>& ids) {
    auto& world = detail::World::Get();
    // Each id is looked up again right before use, so an object that an earlier destroy took along
    // is skipped and no stale pointer is followed.
    for (int32_t id : ids)
        if (Object* o = world.Find(id)) world.DestroyImmediate(o);
}

// Makes a read scene a loaded one: its objects are built first, then (alone)
// the old scenes go, then the new objects wake.
bool Integrate(const detail::StoredTree& tree, std::string path, int buildIndex, LoadSceneMode mode) {
    int32_t handle = g_nextHandle++;
    if (g_nextHandle <= 0) g_nextHandle = 1;
    detail::BuiltTree built =
        detail::TreeBuilder::Build(tree, nullptr, detail::Placement::Local, nullptr, nullptr, handle);
    // Nothing old has been touched yet, so a tree that builds no roots leaves the loaded scenes as
    // they were.
    if (built.roots.empty()) return false;
    auto& s = State();
    if (mode == LoadSceneMode::Single) {
        // The new roots already carry `handle` and are in the world, which is why they are
        // excepted here. Kept objects survive too, as RootsOf skips them.
        DestroyAll(RootsOf(handle, true));
        s.loaded.clear();
        s.loadedPaths.clear();
    }
    s.loaded.push_back({handle, path, buildIndex});
    s.loadedPaths.push_back(std::move(path));
    if (mode == LoadSceneMode::Single || s.active == 0) SetActive(handle);
    // Comes last, so that code run by the waking objects already finds the scene listed.
    detail::TreeBuilder::Activate(built);
    return true;
}

bool Unload(int32_t handle) {
    if (!RecordOf(handle)) return false;
    DestroyAll(RootsOf(handle, false));
    auto& s = State();
    for (size_t i = 0; i < s.loaded.size(); ++i)
        if (s.loaded[i].handle == handle) {
            s.loaded.erase(s.loaded.begin() + static_cast<ptrdiff_t>(i));
            s.loadedPaths.erase(s.loadedPaths.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    // The earliest loaded scene that is left takes over: with 3, 4 and 5 loaded and 4 active,
    // unloading 4 makes 3 active.
    if (s.active == handle) SetActive(s.loaded.empty() ? 0 : s.loaded.front().handle);
    return true;
}

bool LoadText(std::string_view text, std::string path, int buildIndex, LoadSceneMode mode) {
    detail::StoredTree tree;
    if (!detail::ReadDocument(text, path, tree)) return false;
    return Integrate(tree, std::move(path), buildIndex, mode);
}

// A load or unload that waits for those asked before it.
class SceneOperation final : public AsyncOperation {
public:
    enum class Kind { Load, Unload };

    // Queued before it is started: Advance treats an operation that is not in the queue as
    // dropped, and would end it at once.
    static rt::Ref<AsyncOperation> Queue(rt::Ref<SceneOperation> op) {
        State().queue.push_back(op);
        AsyncOperation::Start(op);
        return op;
    }

    Kind kind = Kind::Load;
    LoadSceneMode mode = LoadSceneMode::Single;
    std::string path;
    std::string text;
    int buildIndex = -1;
    int32_t handle = 0;  // the scene to unload

protected:
    bool Advance() override {
        auto& s = State();
        if (s.queue.empty() || s.queue.front().get() != this) {
            // Dropped from the queue (the build list was cleared): ends without doing anything.
            for (const auto& op : s.queue)
                if (op.get() == this) return false;
            return true;
        }
        bool done = Step();
        if (done) s.queue.pop_front();
        return done;
    }

private:
    // A load takes two calls: the first parses the text and stops at progress 0.9, the second
    // builds the scene. A document that cannot be read ends the operation in the first call with
    // the loaded scenes unchanged. An unload is done in one.
    bool Step() {
        if (kind == Kind::Unload) {
            Unload(handle);
            return true;
        }
        if (!read_) {
            read_ = true;
            // Moved into a local so that the source text is freed when this step returns; tree_
            // must not refer into it.
            std::string document = std::move(text);
            if (!detail::ReadDocument(document, path, tree_)) return true;
            SetProgress(0.9f);
            return false;
        }
        Integrate(tree_, path, buildIndex, mode);
        tree_ = {};
        return true;
    }

    bool read_ = false;
    detail::StoredTree tree_;
};

rt::Ref<AsyncOperation> QueueLoad(std::string text, std::string path, int buildIndex, LoadSceneMode mode) {
    auto op = rt::MakeRef<SceneOperation>();
    op->text = std::move(text);
    op->path = std::move(path);
    op->buildIndex = buildIndex;
    op->mode = mode;
    return SceneOperation::Queue(std::move(op));
}

detail::SceneSource g_sceneSource = nullptr;

// Asked after the build list has no match; without a source set it answers false.
bool FromSource(std::string_view name, std::string& text, std::string& path) {
    return g_sceneSource && g_sceneSource(name, text, path);
}

}  // namespace

void detail::SetSceneSource(SceneSource source) noexcept { g_sceneSource = source; }

// ---- Scene ------------------------------------------------------------------------------

bool Scene::IsValid() const { return handle_ == kDontDestroyOnLoad || (handle_ != 0 && RecordOf(handle_)); }

std::string Scene::name() const {
    // The kept-objects scene has no record, so it is answered before the lookup; for it path() is
    // empty and buildIndex() is -1.
    if (handle_ == kDontDestroyOnLoad) return "DontDestroyOnLoad";
    const SceneRecord* r = RecordOf(handle_);
    return r ? std::string(Stem(r->path)) : std::string();
}

std::string Scene::path() const {
    const SceneRecord* r = RecordOf(handle_);
    return r ? r->path : std::string();
}

int Scene::buildIndex() const {
    const SceneRecord* r = RecordOf(handle_);
    return r ? r->buildIndex : -1;
}

std::vector<SceneObject*> Scene::GetRootObjects() const {
    std::vector<SceneObject*> out;
    if (!IsValid()) return out;
    for (Transform* t : detail::World::Get().roots())
        if (t->sceneObject()->scene().handle_ == handle_) out.push_back(t->sceneObject());
    return out;
}

int Scene::rootCount() const { return static_cast<int>(GetRootObjects().size()); }

// Belonging is read from the topmost object, so a child's own handle and flag play no part. The
// kept flag wins over the handle.
Scene SceneObject::scene() const {
    const SceneObject* top = transform_ ? transform_->root()->sceneObject() : this;
    if (top->dontDestroyOnLoad_) return Scene(Scene::kDontDestroyOnLoad);
    return Scene(top->sceneHandle_);
}

// ---- SceneManager -----------------------------------------------------------------------

int SceneManager::AddToBuild(std::string name, std::string text) {
    auto& s = State();
    s.build.push_back({std::move(name), std::move(text)});
    return static_cast<int>(s.build.size()) - 1;
}

// Forgets the loaded scenes without destroying their objects, which keep handles that now read as
// invalid.
void SceneManager::ClearBuild() {
    auto& s = State();
    s.build.clear();
    s.loaded.clear();
    s.loadedPaths.clear();
    s.queue.clear();
    SetActive(0);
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
    return LoadText(scene.text, std::move(scene.name), buildIndex, mode);
}

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    int index = FindInBuild(name);
    if (index < 0) {
        std::string text, path;
        if (FromSource(name, text, path)) return LoadText(text, std::move(path), -1, mode);
        ReportError("LoadScene: there is no scene named '{0}' in the build", name);
        return false;
    }
    return LoadScene(index, mode);
}

bool SceneManager::LoadSceneFromText(std::string_view text, std::string_view name, LoadSceneMode mode) {
    return LoadText(text, std::string(name), -1, mode);
}

bool SceneManager::LoadSceneFromBytes(std::span<const uint8_t> bytes, std::string_view name, LoadSceneMode mode) {
    return LoadSceneFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name, mode);
}

rt::Ref<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    auto& s = State();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(s.build.size())) {
        ReportError("LoadSceneAsync: there is no scene with build index {0} ({1} scenes in the build)", buildIndex,
                    static_cast<int>(s.build.size()));
        return nullptr;
    }
    const BuildScene& scene = s.build[static_cast<size_t>(buildIndex)];
    return QueueLoad(scene.text, scene.name, buildIndex, mode);
}

rt::Ref<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    int index = FindInBuild(name);
    if (index < 0) {
        std::string text, path;
        if (FromSource(name, text, path)) return QueueLoad(std::move(text), std::move(path), -1, mode);
        ReportError("LoadSceneAsync: there is no scene named '{0}' in the build", name);
        return nullptr;
    }
    return LoadSceneAsync(index, mode);
}

rt::Ref<AsyncOperation> SceneManager::LoadSceneAsyncFromBytes(std::span<const uint8_t> bytes, std::string name,
                                                              LoadSceneMode mode) {
    // The bytes are copied, so the caller's buffer may go away once this returns.
    return QueueLoad(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), std::move(name), -1, mode);
}

rt::Ref<AsyncOperation> SceneManager::LoadSceneAsyncFromText(std::string_view text, std::string name,
                                                             LoadSceneMode mode) {
    return QueueLoad(std::string(text), std::move(name), -1, mode);
}

rt::Ref<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    Scene scene = GetSceneByName(name);
    if (!scene.IsValid()) {
        ReportError("UnloadSceneAsync: no loaded scene is named '{0}'", name);
        return nullptr;
    }
    return UnloadSceneAsync(scene);
}

// Unload checks the handle again when its turn comes, so a second queued unload of the same scene
// does nothing. The kept-objects scene has no record and is refused here.
rt::Ref<AsyncOperation> SceneManager::UnloadSceneAsync(Scene scene) {
    if (!RecordOf(scene.handle())) {
        ReportError("UnloadSceneAsync: the scene is not loaded");
        return nullptr;
    }
    auto op = rt::MakeRef<SceneOperation>();
    op->kind = SceneOperation::Kind::Unload;
    op->handle = scene.handle();
    op->path = RecordOf(scene.handle())->path;
    return SceneOperation::Queue(std::move(op));
}

Scene SceneManager::GetActiveScene() { return Scene(State().active); }

bool SceneManager::SetActiveScene(Scene scene) {
    if (!RecordOf(scene.handle())) {
        ReportError("SetActiveScene: the scene is not loaded");
        return false;
    }
    SetActive(scene.handle());
    return true;
}

// Paths are compared before stems; if a scene is loaded twice, the earlier one is returned.
Scene SceneManager::GetSceneByName(std::string_view name) {
    for (const SceneRecord& r : State().loaded)
        if (r.path == name) return Scene(r.handle);
    for (const SceneRecord& r : State().loaded)
        if (Stem(r.path) == name) return Scene(r.handle);
    return Scene();
}

int SceneManager::sceneCount() { return static_cast<int>(State().loaded.size()); }

Scene SceneManager::GetSceneAt(int index) {
    auto& s = State();
    if (index < 0 || index >= static_cast<int>(s.loaded.size())) return Scene();
    return Scene(s.loaded[static_cast<size_t>(index)].handle);
}

// Changing the root is enough, since scene() reads children through it. Clearing the flag also
// ends the exemption that RootsOf gives kept objects, so a later single load can destroy it.
void SceneManager::MoveSceneObjectToScene(SceneObject* go, Scene scene) {
    if (!IsAlive(go)) return;
    if (go->transform()->parent()) {
        ReportError("MoveSceneObjectToScene: only root objects can move; '{0}' has a parent", go->name());
        return;
    }
    if (!RecordOf(scene.handle())) {
        ReportError("MoveSceneObjectToScene: the scene for '{0}' is not loaded", go->name());
        return;
    }
    go->sceneHandle_ = scene.handle();
    go->dontDestroyOnLoad_ = false;
}

// Despite its name this gives the whole load path, such as "Assets/Levels/main.scene", and not the
// stem.
const std::string& SceneManager::activeSceneName() { return State().activePath; }
const std::vector<std::string>& SceneManager::loadedScenes() { return State().loadedPaths; }

}  // namespace engine
