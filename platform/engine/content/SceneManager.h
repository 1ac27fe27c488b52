#pragma once
// Scenes: documents of object trees (the template format, several roots
// allowed), listed in build order and loaded by index or by name, at once or
// over frames.
//
// Loading alone builds the new scene's objects (fields, after-restore
// callbacks), then unloads every loaded scene (OnDisable, OnDestroy of every
// root object not kept with DontDestroyOnLoad), then wakes the new objects
// (Awake, OnEnable). Loading added keeps everything. A scene that cannot be
// read changes nothing.
//
//   rt::Ref<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync("level");
//   // frame 1: the document is read (progress 0.9); frame 2: the scene is made, op->isDone()
//   engine::SceneManager::UnloadSceneAsync("menu");
//
// Asynchronous loads and unloads run one after another in the order asked,
// advanced once per frame by the frame loop.
//
// A name that is not in the build list is looked up in the open asset
// bundles (bundles/AssetBundle.h): their scenes load by name or path too.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/AsyncOperation.h"
#include "engine/content/Scene.h"
#include "runtime/RefCounted.h"

namespace engine {

class SceneObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

namespace detail {
// Finds a scene outside the build list by name or path: its document text
// and its path. The open bundles fill this slot when the first opens.
using SceneSource = bool (*)(std::string_view name, std::string& text, std::string& path);
void SetSceneSource(SceneSource source) noexcept;
}  // namespace detail

class SceneManager {
public:
    // Appends a scene to the build list; returns its build index. `name` is
    // its path or name ("Assets/Levels/main.scene" answers to "main" too).
    static int AddToBuild(std::string name, std::string text);
    static void ClearBuild();
    static int sceneCountInBuildSettings();

    // Loads at once, inside the call.
    static bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // A scene from its document (bytes from a bundle); `name` names it in error lines.
    static bool LoadSceneFromText(std::string_view text, std::string_view name,
                                  LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadSceneFromBytes(std::span<const uint8_t> bytes, std::string_view name,
                                   LoadSceneMode mode = LoadSceneMode::Single);

    // The same over frames: the document is read on the next frame and the
    // scene made on the one after. Null (reported) for a scene not in the build.
    static rt::Ref<AsyncOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static rt::Ref<AsyncOperation> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // The bytes are copied; `name` is the scene's name and path.
    static rt::Ref<AsyncOperation> LoadSceneAsyncFromBytes(std::span<const uint8_t> bytes, std::string name,
                                                           LoadSceneMode mode = LoadSceneMode::Single);
    static rt::Ref<AsyncOperation> LoadSceneAsyncFromText(std::string_view text, std::string name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads a loaded scene on the next frame: its root objects get
    // OnDisable and OnDestroy. By path or name (the first loaded match), or
    // by Scene. Null (reported) when no such scene is loaded.
    static rt::Ref<AsyncOperation> UnloadSceneAsync(std::string_view name);
    static rt::Ref<AsyncOperation> UnloadSceneAsync(Scene scene);

    // The scene that new objects join; invalid before any load.
    static Scene GetActiveScene();
    // False (reported) for a scene that is not loaded.
    static bool SetActiveScene(Scene scene);
    // A loaded scene by path or name; invalid when none.
    static Scene GetSceneByName(std::string_view name);
    static int sceneCount();
    static Scene GetSceneAt(int index);
    // Moves a root object (with its tree) into a loaded scene.
    static void MoveSceneObjectToScene(SceneObject* go, Scene scene);

    // The path of the active scene, empty before any.
    static const std::string& activeSceneName();
    // Paths of the loaded scenes, in load order.
    static const std::vector<std::string>& loadedScenes();
};

}  // namespace engine
