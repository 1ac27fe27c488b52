#pragma once
// Binds one asset of type R to one engine component of type T through a
// ScriptorDisposable on the component's object (the binding class S, derived
// from AutoRelease<T, R>). The binding shows the previous asset until the
// new one arrives, then gives the previous one back; a load that a later Set
// replaced is given back at once and its end never runs (each Set is numbered,
// so a handle shared by both loads cannot revive the first one's end).
//
//   AutoRelease<engine::SpriteRenderer, engine::Sprite>::Set<AutoSpriteRenderer>(
//       renderer, path, [](engine::SpriteRenderer* r, engine::Sprite* s) { r->sprite(s); });
#include <cstdint>
#include <functional>
#include <string>

#include "core/log/LOG.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/ScriptorDisposable.h"
#include "runtime/TypeErrors.h"

namespace BF {

template <class T, class R>
class AutoRelease : public ScriptorDisposable {
public:
    using OnEnd = std::function<void(T* component, R* asset)>;
    // The made-component form: gets the asset, returns the component that shows it (or null).
    using MadeEnd = std::function<T*(R* asset)>;
    // Starts a load and returns its handle (one reference for the binding);
    // must not call back before it returns.
    using Loader = std::function<IAsset*(const std::string& assetPath, AssetEnd end)>;

    // Called with the component when a load has to wait.
    static inline std::function<void(T*)> OnBeginLoad;

    static IAsset* DefaultLoad(const std::string& assetPath, AssetEnd end) {
        return AssetManager::Load<R>(assetPath, std::move(end));
    }

    // The asset as R; an asset of another type is a cast failure.
    static R* As(IAsset* handle) {
        engine::Object* o = handle ? handle->asset() : nullptr;
        if (!o) return nullptr;
        R* r = dynamic_cast<R*>(o);
        if (!r) throw rt::InvalidCastException("Specified cast is not valid.");
        return r;
    }

    template <class S>
    static void Set(T* component, const std::string& assetPath, OnEnd onEnd, Loader beginLoad = nullptr) {
        static_assert(std::is_base_of_v<AutoRelease, S>, "S must derive from this AutoRelease");
        if (!engine::IsAlive(component)) {
            LOG::Error("component == null ap:" + assetPath);
            return;
        }
        if (assetPath.empty()) {
            if (S* s = component->template GetComponent<S>()) s->ReleaseAll();
            if (onEnd) onEnd(component, nullptr);
            return;
        }
        S* binding = component->template GetComponent<S>();
        if (!binding) binding = component->sceneObject()->template AddComponent<S>();
        // Each Set gets its own number: a load a later Set replaced never
        // ends, even when the same (pooled or shared) handle comes back.
        const uint64_t serial = ++static_cast<AutoRelease*>(binding)->setSerial_;

        if (IAsset* current = binding->request) {
            if (current->isDone()) {
                binding->ReleaseLast();
                if (current->assetPath() == assetPath) {
                    if (onEnd) onEnd(component, As(current));
                    return;
                }
                // Shown until the new asset arrives.
                binding->last_request = current;
                binding->request = nullptr;
            } else {
                binding->request = nullptr;
                current->SubRef();  // that load is abandoned
            }
        }

        IAsset* live = AssetManager::GetRequest(assetPath);
        if (live && live->isDone()) {
            binding->ReleaseLast();
            live->AddRef();
            binding->request = live;
            if (onEnd) onEnd(component, As(live));
            return;
        }

        if (OnBeginLoad) OnBeginLoad(component);
        if (!beginLoad) beginLoad = &DefaultLoad;
        engine::Handle<S> bound(binding);
        engine::Handle<T> shown(component);
        binding->request = beginLoad(assetPath, [bound, shown, onEnd, serial](IAsset* handle) {
            S* s = bound.get();
            // Replaced by a later Set, or the binding is gone.
            if (!s || !handle || s->request != handle || static_cast<AutoRelease*>(s)->setSerial_ != serial) return;
            s->ReleaseLast();
            if (onEnd) onEnd(shown.get(), As(handle));
        });
    }

    template <class S>
    static void Set(const std::string& assetPath, MadeEnd onEnd, Loader beginLoad = nullptr) {
        static_assert(std::is_base_of_v<AutoRelease, S>, "S must derive from this AutoRelease");
        if (!onEnd) return;
        if (assetPath.empty()) {
            T* c = onEnd(nullptr);
            if (engine::IsAlive(c))
                if (S* s = c->template GetComponent<S>()) s->ReleaseAll();
            return;
        }
        IAsset* live = AssetManager::GetRequest(assetPath);
        if (live && live->isDone()) {
            live->AddRef();
            T* c = onEnd(As(live));
            if (!engine::IsAlive(c)) {
                live->SubRef();
                return;
            }
            Bind<S>(c, live);
            return;
        }
        if (!beginLoad) beginLoad = &DefaultLoad;
        beginLoad(assetPath, [onEnd](IAsset* handle) {
            if (!handle) return;
            try {
                T* c = onEnd(As(handle));
                if (!engine::IsAlive(c)) {
                    handle->SubRef();
                    return;
                }
                Bind<S>(c, handle);
            } catch (const std::exception& e) {
                // The handle's reference is not given back in that case.
                LOG::Exception(e);
            }
        });
    }

private:
    uint64_t setSerial_ = 0;

    template <class S>
    static void Bind(T* c, IAsset* handle) {
        S* s = c->template GetComponent<S>();
        if (s) s->ReleaseAll();
        else s = c->sceneObject()->template AddComponent<S>();
        s->request = handle;
    }
};

}  // namespace BF
