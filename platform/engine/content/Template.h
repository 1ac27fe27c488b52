#pragma once
// Templates (object trees stored as documents) and Instantiate.
//
// A document is JSON:
//   {"objects": [
//     {"id": 1, "name": "Door", "active": true, "layer": 0,
//      "transform": {"id": 2, "position": {"x": 0, "y": 1, "z": 0},
//                    "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}, "scale": {"x": 1, "y": 1, "z": 1}},
//      "components": [{"id": 3, "type": "TQ.Door", "enabled": true,
//                      "fields": {"speed": 2.5, "hinge": {"ref": 5}, "tags": [1, 2]}}],
//      "children": [ ...objects... ]}]}
// Component types are registered full names; stored fields are written by
// name: numbers, bools, strings, enums by value, structs as objects of their
// fields, arrays and lists as arrays, engine objects as {"ref": id} (an id of
// the same document), {"asset": "path"} (an asset outside it, through the
// asset resolver, AssetResolver.h) or null. Events store their listeners:
//   "onClick": {"persistentCalls": [{"target": {"ref": 3}, "methodName": "Open", "mode": 1}]}
// A rect transform has "rect": true and its fields under "fields". A template
// has one root object; scenes may have several.
//
//   engine::Template* t = engine::Template::Load(text, "Door.prefab");
//   engine::SceneObject* door = engine::Instantiate(t, parent);   // "Door(Clone)"
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/objects/Object.h"

namespace engine {

class SceneObject;
class Transform;
namespace detail {
struct StoredTree;
}

class Template final : public Object {
public:
    // Reads a document. Parts that cannot be read (an object or component
    // that is malformed, an unknown component type, a field value of the
    // wrong kind, a reference to a missing id or asset, a listener naming a
    // missing method) are reported naming `file` and skipped; the rest loads.
    // Null when no object could be read.
    static Template* Load(std::string_view text, std::string_view file);
    static Template* Load(std::span<const uint8_t> bytes, std::string_view file);
    // A template of a live object tree as it is now (before-store callbacks run).
    static Template* From(const SceneObject* root, std::string name = {});

    // The document text.
    std::string ToJson() const;
    // Objects in the tree (the root and every descendant).
    size_t objectCount() const noexcept;
    const detail::StoredTree& tree() const noexcept { return *tree_; }

private:
    Template(std::string name, std::shared_ptr<const detail::StoredTree> tree);
    static Template* Adopt(std::string name, std::shared_ptr<const detail::StoredTree> tree);
    std::shared_ptr<const detail::StoredTree> tree_;
};

// Copies of objects. A scene object is copied with its whole tree, a
// component with its object's tree (the copy's matching component is
// returned), a template makes its tree. References between objects of the
// tree point into the copy; references to objects outside stay as they are.
// The root copy is named "Name(Clone)". After-restore callbacks run on the
// copy before its Awake.
//
// Without a parent the copy is a root at the original's world placement;
// with one it goes under it keeping the original's local values, or its world
// placement when worldPositionStays.
Object* InstantiateObject(const Object* original);
Object* InstantiateObject(const Object* original, Transform* parent, bool worldPositionStays = false);

SceneObject* Instantiate(const Template* original);
SceneObject* Instantiate(const Template* original, Transform* parent, bool worldPositionStays = false);

template <class T>
    requires(std::is_base_of_v<Object, T> && !std::is_same_v<T, Template>)
T* Instantiate(const T* original) {
    return dynamic_cast<T*>(InstantiateObject(original));
}
template <class T>
    requires(std::is_base_of_v<Object, T> && !std::is_same_v<T, Template>)
T* Instantiate(const T* original, Transform* parent, bool worldPositionStays = false) {
    return dynamic_cast<T*>(InstantiateObject(original, parent, worldPositionStays));
}

}  // namespace engine
