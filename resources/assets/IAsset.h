#pragma once
// The reference-counted handle of one loaded asset, as every holder keeps it.
// Whoever loads an asset owns one reference on the returned handle and gives
// it back once; end callbacks receive that same handle and never run inside
// the load call. Handles are pooled and live for the process, so a pointer
// to one never dangles; after its holders let go it may serve another path.
#include <functional>
#include <string>

namespace engine {
class AssetBundle;
class Object;
class SceneObject;
}  // namespace engine

namespace BF {

class IAsset;
using AssetEnd = std::function<void(IAsset*)>;

class IAsset {
public:
    virtual ~IAsset() = default;
    // The load has ended, with or without an asset.
    virtual bool isDone() const = 0;
    // The path the handle was requested under (its key).
    virtual const std::string& assetPath() const = 0;
    // The loaded asset; null while loading, after a failed load and once destroyed.
    virtual engine::Object* asset() const = 0;
    virtual void AddRef() = 0;
    virtual void SubRef() = 0;
    virtual void SubRef(int count) = 0;
    // A live, active copy of a template asset with the template's name; the
    // copy holds one reference until it is destroyed. Null on failure (logged).
    virtual engine::SceneObject* Instantiate() = 0;
    // Appends an end callback. Only while not done: after the end nothing
    // walks the list again.
    virtual void AddEnd(AssetEnd onEnd) = 0;
    // The engine bundle the asset came from; null for icons and atlas sprites.
    virtual engine::AssetBundle* assetBundle() const = 0;
};

}  // namespace BF
