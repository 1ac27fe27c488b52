#pragma once
// The base of single-instance components. The instance lives on its own
// scene object, named after the type, that survives scene loads.
//
//   class MagicThread : public BF::SingletonScriptor<MagicThread> {
//   protected:
//       void Init() override { ... }   // runs once, when the instance registers
//   };
//   MagicThread::CreateInstance();
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/objects/SceneObject.h"

namespace BF {

namespace detail {
// The short name of a type: "BF::MagicThread" gives "MagicThread".
inline std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> full(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string name = status == 0 && full ? full.get() : type.name();
    size_t angle = name.find('<');
    std::string head = name.substr(0, angle);
    size_t colon = head.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}
}  // namespace detail

template <class T>
class SingletonScriptor : public engine::Behaviour {
public:
    static T* Instance() { return sInstance.get(); }
    static bool isCreate() { return IsCreate; }

    // Makes the instance unless one exists or is being made.
    static void CreateInstance() {
        if (IsCreate) return;
        IsCreate = true;
        engine::SceneObject* go = engine::SceneObject::Create(detail::ShortTypeName(typeid(T)));
        T* c = go->GetComponent<T>();
        if (!c) c = go->AddComponent<T>();  // its Awake registers it and runs Init
        sInstance = c;
        engine::Object::DontDestroyOnLoad(go);
    }

    // Destroys the instance's object (at the end of the frame) and forgets it.
    static void ReleaseInstance() {
        if (T* c = sInstance.get()) engine::Object::Destroy(c->sceneObject());
        sInstance = nullptr;
        IsCreate = false;
    }

    static void DontDestroyOnLoad() {
        if (T* c = sInstance.get()) engine::Object::DontDestroyOnLoad(c->sceneObject());
    }

protected:
    // Only the first component of the type becomes the instance; later ones stay
    // but get no Init.
    void Awake() override {
        if (sInstance) return;
        sInstance = static_cast<T*>(this);
        IsCreate = true;
        engine::Object::DontDestroyOnLoad(sceneObject());
        Init();
    }
    virtual void Init() {}
    // Destroying or quitting clears the instance, whichever component of the type it is.
    void OnDestroy() override { Clear(); }
    void OnApplicationQuit() override { Clear(); }

private:
    static void Clear() {
        sInstance = nullptr;
        IsCreate = false;
    }
    static inline engine::Handle<T> sInstance;
    // Read from any thread (whether an instance exists).
    static inline std::atomic<bool> IsCreate{false};
};

}  // namespace BF
