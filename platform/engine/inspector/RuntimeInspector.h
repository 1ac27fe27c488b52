#pragma once
// A stand-in of a runtime object inspector: the views a debug panel hosts.
// The hierarchy view lists the scene's root objects, the inspector view holds
// the object being inspected, and the two pickers (colour and object
// reference) are shared windows that a host prepares before use and releases
// when it goes. Nothing is drawn. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"

namespace engine {
class SceneObject;
}

namespace engine::inspector {

class RuntimeInspector;

// The scene's objects as a tree: Refresh lists the names of the roots.
class RuntimeHierarchy : public Behaviour {
public:
    Handle<RuntimeInspector> connectedInspector;
    std::vector<std::string> rootNames;
    void Refresh();
    // Hands `target` to the connected inspector view.
    void Select(SceneObject* target);

protected:
    void OnEnable() override { Refresh(); }
};

// The fields of one inspected object.
class RuntimeInspector : public Behaviour {
public:
    Handle<SceneObject> inspectedObject;
    void Inspect(SceneObject* target) { inspectedObject = target; }
    void StopInspect() { inspectedObject = nullptr; }
};

// The shared colour picker window.
class ColorPicker : public Behaviour {
public:
    Color color{1, 1, 1, 1};
    // Makes the shared window when it does not exist; counts preparations.
    static ColorPicker* Prepare();
    // Destroys the shared window once every preparation is released.
    static void Release();
    static ColorPicker* Instance();
    static int32_t prepareCount();
};

// The shared object-reference picker window.
class ObjectReferencePicker : public Behaviour {
public:
    Handle<Object> selected;
    static ObjectReferencePicker* Prepare();
    static void Release();
    static ObjectReferencePicker* Instance();
    static int32_t prepareCount();
};

}  // namespace engine::inspector
