/*
 * Lists the root objects of the world, passes a chosen object to the connected inspector, and
 * manages the shared picker windows. Both pickers forward to one template, which keeps a separate
 * window and count for each picker type. Hosts pair each Prepare with one Release, and the last
 * Release destroys the window. The four views are registered as component types at the end.
 */
#include "engine/inspector/RuntimeInspector.h"

#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/objects/World.h"

namespace engine::inspector {

void RuntimeHierarchy::Refresh() {
    rootNames.clear();
    // Names are copied, so a later rename shows only after another Refresh.
    for (Transform* t : detail::World::Get().roots())
        if (t && t->sceneObject()) rootNames.push_back(t->sceneObject()->name());
}

// Does nothing while no inspector is connected; a null target is passed on and clears the
// inspected object.
void RuntimeHierarchy::Select(SceneObject* target) {
    if (RuntimeInspector* view = connectedInspector.get()) view->Inspect(target);
}

namespace {

// One shared window of type T on an object of its own, counted by its hosts.
template <class T>
struct SharedWindow {
    static inline Handle<T> window;
    static inline int32_t count = 0;

    static T* Prepare(const char* name) {
        // Counted before the lookup, so reusing an existing window is a preparation that needs its
        // own Release.
        ++count;
        if (T* w = window.get()) return w;
        SceneObject* go = SceneObject::Create(name);
        go->SetActive(false);
        window = go->AddComponent<T>();
        return window.get();
    }
    static void Release() {
        // Surplus releases are ignored, which keeps the count from going below zero.
        if (count == 0) return;
        // After two Prepares the first Release goes from 2 to 1 and stops here; the second reaches
        // 0 and destroys.
        if (--count != 0) return;
        if (T* w = window.get()) Object::Destroy(w->sceneObject());
        window = nullptr;
    }
};

}  // namespace

ColorPicker* ColorPicker::Prepare() {
    return SharedWindow<ColorPicker>::Prepare("ColorPicker");
}
void ColorPicker::Release() {
    SharedWindow<ColorPicker>::Release();
}
ColorPicker* ColorPicker::Instance() {
    return SharedWindow<ColorPicker>::window.get();
}
int32_t ColorPicker::prepareCount() {
    return SharedWindow<ColorPicker>::count;
}

ObjectReferencePicker* ObjectReferencePicker::Prepare() {
    return SharedWindow<ObjectReferencePicker>::Prepare("ObjectReferencePicker");
}
void ObjectReferencePicker::Release() {
    SharedWindow<ObjectReferencePicker>::Release();
}
ObjectReferencePicker* ObjectReferencePicker::Instance() {
    return SharedWindow<ObjectReferencePicker>::window.get();
}
int32_t ObjectReferencePicker::prepareCount() {
    return SharedWindow<ObjectReferencePicker>::count;
}

}  // namespace engine::inspector

#include "engine/content/EngineTypes.h"

DURU_REGISTER_TYPES(RegisterRuntimeInspector) {
    using namespace engine::inspector;
    engine::ComponentClass<RuntimeHierarchy>(m, "OrrinEngine.Inspector.RuntimeHierarchy")
        .Base<engine::Behaviour>()
        .Field("connectedInspector", &RuntimeHierarchy::connectedInspector);
    engine::ComponentClass<RuntimeInspector>(m, "OrrinEngine.Inspector.RuntimeInspector")
        .Base<engine::Behaviour>();
    engine::ComponentClass<ColorPicker>(m, "OrrinEngine.Inspector.ColorPicker").Base<engine::Behaviour>();
    engine::ComponentClass<ObjectReferencePicker>(m, "OrrinEngine.Inspector.ObjectReferencePicker")
        .Base<engine::Behaviour>();
}
