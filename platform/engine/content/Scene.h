#pragma once
// A loaded scene, by handle. Every root object belongs to one: the scene it
// was loaded with, or the active scene when it was made; children belong to
// their root's scene, and an object that becomes a root keeps it. Objects kept
// with DontDestroyOnLoad are in the kept-objects scene "DontDestroyOnLoad".
// A Scene whose scene was unloaded reads as invalid.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class SceneObject;

class Scene {
public:
    static constexpr int32_t kDontDestroyOnLoad = -1;

    Scene() = default;
    int32_t handle() const noexcept { return handle_; }
    // A loaded scene (or the kept-objects scene).
    bool IsValid() const;
    bool isLoaded() const { return IsValid(); }
    // The file stem ("main" for "Assets/Levels/main.scene"); empty when invalid.
    std::string name() const;
    // The name it was loaded by (a build entry's path, or the name given with its bytes).
    std::string path() const;
    // Its place in the build list; -1 when loaded from bytes or invalid.
    int buildIndex() const;
    int rootCount() const;
    std::vector<SceneObject*> GetRootObjects() const;

    friend bool operator==(Scene, Scene) = default;

private:
    friend class SceneManager;
    friend class SceneObject;
    explicit Scene(int32_t handle) : handle_(handle) {}
    int32_t handle_ = 0;
};

}  // namespace engine
