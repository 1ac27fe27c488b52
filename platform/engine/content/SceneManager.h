#pragma once
// Scenes: documents of object trees (the template format, several roots
// allowed), listed in build order and loaded by index or by name.
//
// Loading alone destroys every root object not kept (DontDestroyOnLoad)
// before the scene's objects are made; loading added keeps everything. Loads
// run at once, inside the call. A scene that cannot be read changes nothing.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LoadSceneMode { Single = 0, Additive = 1 };

class SceneManager {
public:
    // Appends a scene to the build list; returns its build index. `name` is
    // its path or name ("Assets/Levels/main.scene" answers to "main" too).
    static int AddToBuild(std::string name, std::string text);
    static void ClearBuild();
    static int sceneCountInBuildSettings();

    static bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // A scene from its document (bytes from a bundle); `name` names it in error lines.
    static bool LoadSceneFromText(std::string_view text, std::string_view name,
                                  LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadSceneFromBytes(std::span<const uint8_t> bytes, std::string_view name,
                                   LoadSceneMode mode = LoadSceneMode::Single);

    // The scene loaded last alone (or the first added), empty before any.
    static const std::string& activeSceneName();
    // Names of the scenes loaded since the last load alone, in load order.
    static const std::vector<std::string>& loadedScenes();
};

}  // namespace engine
