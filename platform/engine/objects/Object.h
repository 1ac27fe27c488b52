#pragma once
// Engine objects and weak handles.
//
// Every engine object (scene object, component, asset) has a 32-bit instance
// id and is owned by the engine. Code keeps objects through Handle<T>, which
// reads as null once the object is destroyed. Destroy is deferred to the end
// of the frame (or later, with a delay); DestroyImmediate is not.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/Object.h"

namespace engine {

// How tools treat an object. Kept with the object only: nothing in the
// engine acts on these yet (a saver is to leave DontSave objects out).
enum class HideFlags : uint32_t {
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,  // DontSaveInEditor | DontSaveInBuild | DontUnloadUnusedAsset
    HideAndDontSave = 61,
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    int32_t GetInstanceID() const noexcept { return instanceId_; }
    virtual const std::string& name() const { return name_; }
    virtual void name(std::string value) { name_ = std::move(value); }

    // Whether the object with this id is still alive (not yet destroyed).
    static bool IsAlive(int32_t instanceId) noexcept;
    static Object* FindByInstanceID(int32_t instanceId) noexcept;

    // Destroys at the end of the frame whose time has passed `delay` scaled seconds.
    static void Destroy(Object* object, float delay = 0.0f);
    static void DestroyImmediate(Object* object);
    // Marks a scene object (or a component's object) to survive scene loads.
    static void DontDestroyOnLoad(Object* object);

    HideFlags hideFlags() const noexcept { return hideFlags_; }
    void hideFlags(HideFlags flags) noexcept { hideFlags_ = flags; }

    // The registered run-time type of this object (its most derived
    // registered class); null when neither it nor an engine base is registered.
    const rt::Type* RuntimeType() const noexcept;
    // Set by whoever makes the object: the registered type of its exact class.
    void SetRuntimeTypeGetter(const rt::Type* (*getter)()) noexcept { typeGetter_ = getter; }

protected:
    explicit Object(std::string name = {});

private:
    int32_t instanceId_;
    std::string name_;
    const rt::Type* (*typeGetter_)() = nullptr;
    HideFlags hideFlags_ = HideFlags::None;
};

// An engine object as a boxed runtime value (a weak reference); null for null
// or a destroyed object.
rt::Object Box(const Object* object);
// The engine object a boxed value refers to; null for null, a destroyed
// object, or a value that holds no engine object.
Object* UnboxObject(const rt::Object& value) noexcept;

// A null-safe test that also covers destroyed objects.
inline bool IsAlive(const Object* o) noexcept { return o && Object::FindByInstanceID(o->GetInstanceID()) == o; }

namespace testing {
// The id the next object gets (ids count up to 0x7FFFFFFF, then start again
// at 1, passing over the ids of live objects).
void SetNextInstanceId(int32_t id) noexcept;
}  // namespace testing

// A weak reference to an engine object.
template <class T>
class Handle {
public:
    Handle() noexcept = default;
    Handle(std::nullptr_t) noexcept {}
    Handle(T* object) noexcept : id_(object ? object->GetInstanceID() : 0), ptr_(object), object_(object) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& o) noexcept : id_(o.id()), ptr_(o.get()), object_(o.get()) {}

    // The object, or null once it has been destroyed (also when its id has
    // since been given to another object).
    T* get() const noexcept { return id_ != 0 && Object::FindByInstanceID(id_) == object_ ? ptr_ : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    int32_t id() const noexcept { return id_; }
    void reset() noexcept { id_ = 0, ptr_ = nullptr, object_ = nullptr; }

    // Compares like the engine: two destroyed handles are equal (both null).
    friend bool operator==(const Handle& a, const Handle& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Handle& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
    friend bool operator==(const Handle& a, const T* b) noexcept { return a.get() == b; }

private:
    int32_t id_ = 0;
    T* ptr_ = nullptr;
    const Object* object_ = nullptr;  // the object that had the id
};

}  // namespace engine

namespace rt {
// Handles box as weak references to their object and unbox from any boxed
// engine object of a fitting class.
template <class T>
struct HasOwnBoxing<engine::Handle<T>> : std::true_type {};
template <class T>
struct Boxing<engine::Handle<T>> {
    static const Type* GetType() { return TypeOf<T>(); }
    static Object Box(const engine::Handle<T>& h) { return engine::Box(h.get()); }
    static bool Is(const Object& o) { return dynamic_cast<T*>(engine::UnboxObject(o)) != nullptr; }
    static engine::Handle<T> Unbox(const Object& o) {
        if (o.kind() == ObjectKind::Null) return {};
        engine::Object* p = engine::UnboxObject(o);
        if (!p) {
            if (o.kind() == ObjectKind::External) return {};  // destroyed
            detail::ThrowCast(o, GetType());
        }
        T* t = dynamic_cast<T*>(p);
        if (!t) detail::ThrowCast(o, GetType());
        return engine::Handle<T>(t);
    }
};
}  // namespace rt
