/*
 * Puts the engine's object, component, event and math types into the runtime type registry under
 * "OrrinEngine." names, and answers what templates and scenes need to know about a registered
 * type. Two process-wide tables map a type to its component maker and to its event binder;
 * ComponentClass and EventClass fill them while types are registered, and the Find functions read
 * them. StoredFields picks fields by access, attributes and IsStorableType, and caches the list
 * for each type. Both tables and the cache have their own shared mutex, so lookups run side by
 * side and additions run alone.
 */
#include "engine/content/EngineTypes.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/Template.h"
#include "engine/objects/Transform.h"
#include "engine/math/Vector.h"
#include "engine/objects/World.h"
#include "runtime/Collections.h"

namespace engine {

namespace {

// tag and enabled are overloaded as getter and setter, so their address alone would not say which
// one is meant. These wrappers give each registered accessor one plain signature that Method can
// take.
int32_t InstanceId(Object& o) { return o.GetInstanceID(); }
std::string ObjectName(Object& o) { return o.name(); }
bool ActiveSelf(SceneObject& go) { return go.activeSelf(); }
bool ActiveInHierarchy(SceneObject& go) { return go.activeInHierarchy(); }
int32_t Layer(SceneObject& go) { return go.layer(); }
std::string Tag(SceneObject& go) { return go.tag(); }
void SetTag(SceneObject& go, std::string value) { go.tag(std::move(value)); }
void SetActive(SceneObject& go, bool value) { go.SetActive(value); }
Handle<Transform> TransformOf(Component& c) { return c.transform(); }
Handle<SceneObject> SceneObjectOf(Component& c) { return c.sceneObject(); }
bool Enabled(Behaviour& b) { return b.enabled(); }
void SetEnabled(Behaviour& b, bool value) { b.enabled(value); }

}  // namespace

DURU_REGISTER_TYPES(RegisterEngineTypes) {
    auto& world = detail::World::Get();
    rt::Class<SerializeField>(m, "OrrinEngine.SerializeField").Base<rt::Attribute>().Usage(true, false);
    rt::Class<Object>(m, "OrrinEngine.Object")
        .External(&world)
        .Method("GetInstanceID", &InstanceId)
        .Method("get_name", &ObjectName);
    rt::Class<SceneObject>(m, "OrrinEngine.SceneObject")
        .Base<Object>()
        .Method("get_activeSelf", &ActiveSelf)
        .Method("get_activeInHierarchy", &ActiveInHierarchy)
        .Method("get_layer", &Layer)
        .Method("get_tag", &Tag)
        .Method("set_tag", &SetTag)
        .Method("SetActive", &SetActive);
    rt::Class<Template>(m, "OrrinEngine.Template").Base<Object>();
    // Registered with rt::Class and not ComponentClass, so no maker is added; the same holds for
    // Behaviour, Transform and RectTransform below, and FindComponentFactory gives null for them.
    rt::Class<Component>(m, "OrrinEngine.Component")
        .Base<Object>()
        .Abstract()
        .Method("get_transform", &TransformOf)
        .Method("get_sceneObject", &SceneObjectOf);
    rt::Class<Behaviour>(m, "OrrinEngine.Behaviour")
        .Base<Component>()
        .Abstract()
        .Method("get_enabled", &Enabled)
        .Method("set_enabled", &SetEnabled);
    rt::Class<Transform>(m, "OrrinEngine.Transform").Base<Component>();
    rt::Class<RectTransform>(m, "OrrinEngine.RectTransform")
        .Base<Transform>()
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("pivot", &RectTransform::pivot);

    rt::Enum<ListenerState>(m, "OrrinEngine.Events.ListenerState")
        .Value("Off", ListenerState::Off)
        .Value("RuntimeOnly", ListenerState::RuntimeOnly);
    rt::Enum<PersistentListenerMode>(m, "OrrinEngine.Events.PersistentListenerMode")
        .Value("EventDefined", PersistentListenerMode::EventDefined)
        .Value("Void", PersistentListenerMode::Void)
        .Value("Object", PersistentListenerMode::Object)
        .Value("Int", PersistentListenerMode::Int)
        .Value("Float", PersistentListenerMode::Float)
        .Value("String", PersistentListenerMode::String)
        .Value("Bool", PersistentListenerMode::Bool);
    rt::Class<PersistentCall>(m, "OrrinEngine.Events.PersistentCall")
        .Field("target", &PersistentCall::target)
        .Field("methodName", &PersistentCall::methodName)
        .Field("mode", &PersistentCall::mode)
        .Field("callState", &PersistentCall::callState)
        .Field("objectArgument", &PersistentCall::objectArgument)
        .Field("intArgument", &PersistentCall::intArgument)
        .Field("floatArgument", &PersistentCall::floatArgument)
        .Field("stringArgument", &PersistentCall::stringArgument)
        .Field("boolArgument", &PersistentCall::boolArgument);
    // Goes through EventClass because a bare rt::Class would leave FindEventType without a binder
    // for it and persistentCalls unregistered.
    EventClass<Event<>>(m, "OrrinEngine.Events.Event");

    rt::Class<Vector2>(m, "OrrinEngine.Vector2").Field("x", &Vector2::x).Field("y", &Vector2::y);
    rt::Class<Vector3>(m, "OrrinEngine.Vector3").Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z);
    rt::Class<Vector4>(m, "OrrinEngine.Vector4")
        .Field("x", &Vector4::x).Field("y", &Vector4::y).Field("z", &Vector4::z).Field("w", &Vector4::w);
    rt::Class<Vector2Int>(m, "OrrinEngine.Vector2Int").Field("x", &Vector2Int::x).Field("y", &Vector2Int::y);
    rt::Class<Vector3Int>(m, "OrrinEngine.Vector3Int")
        .Field("x", &Vector3Int::x).Field("y", &Vector3Int::y).Field("z", &Vector3Int::z);
    rt::Class<Quaternion>(m, "OrrinEngine.Quaternion")
        .Field("x", &Quaternion::x).Field("y", &Quaternion::y).Field("z", &Quaternion::z).Field("w", &Quaternion::w);
    rt::Class<Matrix4x4>(m, "OrrinEngine.Matrix4x4")
        .Field("m00", &Matrix4x4::m00).Field("m10", &Matrix4x4::m10).Field("m20", &Matrix4x4::m20).Field("m30", &Matrix4x4::m30)
        .Field("m01", &Matrix4x4::m01).Field("m11", &Matrix4x4::m11).Field("m21", &Matrix4x4::m21).Field("m31", &Matrix4x4::m31)
        .Field("m02", &Matrix4x4::m02).Field("m12", &Matrix4x4::m12).Field("m22", &Matrix4x4::m22).Field("m32", &Matrix4x4::m32)
        .Field("m03", &Matrix4x4::m03).Field("m13", &Matrix4x4::m13).Field("m23", &Matrix4x4::m23).Field("m33", &Matrix4x4::m33);
    rt::Class<Color>(m, "OrrinEngine.Color")
        .Field("r", &Color::r).Field("g", &Color::g).Field("b", &Color::b).Field("a", &Color::a);
    rt::Class<Color32>(m, "OrrinEngine.Color32")
        .Field("r", &Color32::r).Field("g", &Color32::g).Field("b", &Color32::b).Field("a", &Color32::a);
    rt::Class<Rect>(m, "OrrinEngine.Rect")
        .Field("x", &Rect::x).Field("y", &Rect::y).Field("width", &Rect::width).Field("height", &Rect::height);
    rt::Class<Bounds>(m, "OrrinEngine.Bounds").Field("center", &Bounds::center).Field("extents", &Bounds::extents);
    rt::Class<Ray>(m, "OrrinEngine.Ray").Field("origin", &Ray::origin).Field("direction", &Ray::direction);
}

// ---- component makers --------------------------------------------------------------

namespace {
struct Factories {
    std::shared_mutex mutex;
    std::unordered_map<const rt::Type*, ComponentFactory> byType;
};
// Built on first use, so a registration that runs before this file's globals are set up still
// finds a live table.
Factories& TheFactories() {
    static Factories f;
    return f;
}
}  // namespace

// Types are keyed by address, and adding a type a second time replaces its maker.
void detail::AddComponentFactory(const rt::Type* type, ComponentFactory make) {
    auto& f = TheFactories();
    std::unique_lock lock(f.mutex);
    f.byType[type] = make;
}

// The maker is a plain function pointer returned by value, so it outlives the lock.
ComponentFactory FindComponentFactory(const rt::Type* type) noexcept {
    auto& f = TheFactories();
    std::shared_lock lock(f.mutex);
    auto it = f.byType.find(type);
    return it == f.byType.end() ? nullptr : it->second;
}

// ---- event types --------------------------------------------------------------------

namespace {
struct EventTypes {
    std::shared_mutex mutex;
    std::unordered_map<const rt::Type*, detail::EventTypeInfo> byType;
};
EventTypes& TheEventTypes() {
    static EventTypes e;
    return e;
}
}  // namespace

// Adding a type again overwrites its entry in place, so pointers already given out by
// FindEventType then show the new info.
void detail::AddEventType(const rt::Type* type, EventTypeInfo info) {
    auto& e = TheEventTypes();
    std::unique_lock lock(e.mutex);
    e.byType[type] = info;
}

// The result points into the table and is used after the lock is gone. That works because
// unordered_map keeps its elements in place when it grows and nothing here erases one.
const detail::EventTypeInfo* FindEventType(const rt::Type* type) noexcept {
    if (!type) return nullptr;
    auto& e = TheEventTypes();
    std::shared_lock lock(e.mutex);
    auto it = e.byType.find(type);
    return it == e.byType.end() ? nullptr : &it->second;
}

// ---- stored fields -------------------------------------------------------------------

bool IsEngineObjectType(const rt::Type* type) {
    const rt::Type* base = rt::TypeOf<Object>();
    return type && base && base->IsAssignableFrom(type);
}

namespace {

// Looks at the direct base alone: a class derived from System.MulticastDelegate counts, one
// derived from that class does not. The type must not be null.
bool IsDelegate(const rt::Type* t) {
    const rt::Type* b = t->BaseType();
    return b && (b->FullName() == "System.MulticastDelegate" || b->FullName() == "System.Delegate");
}

const rt::Type* ListElement(const rt::Type* t) {
    const rt::Type* def = t->GenericTypeDefinition();
    if (def && def->FullName() == "System.Collections.Generic.List`1" && t->GenericArguments().size() == 1)
        return t->GenericArguments()[0];
    return nullptr;
}

// Each array or list around a type adds one to depth, which bounds the recursion. Eight arrays
// around an int put the int at depth 8, which passes; a ninth puts it at 9 and the answer is
// false. Fields of a class are not followed, so a class that holds itself does not recurse.
bool Storable(const rt::Type* t, int depth) {
    if (!t || depth > 8) return false;
    switch (t->Kind()) {
        case rt::TypeKind::Primitive:
        case rt::TypeKind::String:
        case rt::TypeKind::Enum: return true;
        case rt::TypeKind::Struct: return t->Ops() != nullptr;
        case rt::TypeKind::Array: return Storable(t->ElementType(), depth + 1);
        case rt::TypeKind::Class:
            // Tested first, so engine objects need neither the serializable flag nor a default
            // constructor.
            if (IsEngineObjectType(t)) return true;
            // A list is judged by its element. This is decided before the next line, where the
            // flags of the list class itself would count instead.
            if (const rt::Type* e = ListElement(t)) return Storable(e, depth + 1);
            return t->IsSerializable() && !IsDelegate(t) && t->GetDefaultConstructor();
        default: return false;
    }
}

}  // namespace

bool IsStorableType(const rt::Type* type) { return Storable(type, 0); }

// The list for a type is fixed by the first call, so its fields and their attributes must be
// registered before that. The returned reference stays good: cache entries are not erased, and the
// map does not move them.
const std::vector<const rt::FieldInfo*>& StoredFields(const rt::Type* type) {
    static std::shared_mutex mutex;
    static std::unordered_map<const rt::Type*, std::vector<const rt::FieldInfo*>> cache;
    static const std::vector<const rt::FieldInfo*> none;
    if (!type) return none;
    {
        std::shared_lock lock(mutex);
        auto it = cache.find(type);
        if (it != cache.end()) return it->second;
    }
    std::vector<const rt::FieldInfo*> list;
    const rt::Type* marker = rt::TypeOf<rt::Ref<SerializeField>>();
    const rt::Type* nonSerialized = rt::TypeOf<rt::Ref<rt::NonSerializedAttribute>>();
    // Storable judges arrays and lists by their element, so they report no fields of their own.
    if (!type->IsArray() && !ListElement(type)) {
        for (const rt::FieldInfo* f : type->GetFields(false)) {
            const rt::Type* ft = f->FieldType();
            // The null test comes first because IsDelegate reads through the pointer.
            if (!ft || IsDelegate(ft)) continue;
            // Tested before access and marker, so a field that carries both attributes is left
            // out.
            if (nonSerialized && f->IsDefined(nonSerialized)) continue;
            if (!f->IsPublic() && !(marker && f->IsDefined(marker))) continue;
            if (!IsStorableType(ft)) continue;
            list.push_back(f);
        }
    }
    // The list was built without a lock, so two threads may both get here for one type. emplace
    // keeps the entry that is already there, and both callers receive the same list.
    std::unique_lock lock(mutex);
    return cache.emplace(type, std::move(list)).first->second;
}

}  // namespace engine
