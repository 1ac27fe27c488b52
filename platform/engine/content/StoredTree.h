#pragma once
// The stored form of a tree of scene objects: what a template or a scene
// document holds, and what a copy is made from. Internal to the engine layer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "runtime/Type.h"

namespace engine {
class Component;
class Object;
class SceneObject;
class Transform;
}  // namespace engine

namespace engine::detail {

struct StoredField;

// One stored value of a field, kept with its references unresolved.
struct StoredValue {
    enum class Kind : uint8_t {
        Null,
        Plain,      // a value without references inside (numbers, text, enums, structs)
        Local,      // an object of the tree, by local id
        Outside,    // an engine object outside the copied tree (copies of live objects)
        Sequence,   // an array or a list; `type` is the container type
        Composite,  // a struct or class with references inside; `type` is its type
        Asset,      // an asset outside the document, by path (`asset`); `value` as resolved
    };
    Kind kind = Kind::Null;
    const rt::Type* type = nullptr;
    rt::Object value;
    int32_t local = 0;
    std::vector<StoredValue> items;
    std::vector<StoredField> fields;
    std::string asset;
};

struct StoredField {
    StoredField(const rt::FieldInfo* f, StoredValue v) : field(f), value(std::move(v)) {}
    const rt::FieldInfo* field;
    StoredValue value;
};

using StoredFieldList = std::vector<StoredField>;

struct StoredComponent {
    int32_t id = 0;
    const rt::Type* type = nullptr;  // null for an unregistered C++ class
    std::unique_ptr<Component> (*make)() = nullptr;
    bool enabled = true;
    StoredFieldList fields;
};

struct StoredObject {
    int32_t id = 0;
    int32_t parent = -1;  // index in the tree's list, -1 for a root
    std::string name;
    bool active = true;
    int32_t layer = 0;
    std::string tag;
    // Transform: local values; roots of live copies also keep their world values.
    int32_t transformId = 0;
    bool rect = false;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    bool hasWorld = false;
    Vector3 worldPosition;
    Quaternion worldRotation;
    StoredFieldList transformFields;  // rect transforms' fields
    std::vector<StoredComponent> components;
};

// Objects in hierarchy order (every parent before its children).
struct StoredTree {
    std::vector<StoredObject> objects;
    // Names the tree in error lines: the document's file, or what was copied.
    std::string source;
    // "Door/Arm": the names from the root down to the object at `index`.
    std::string PathOf(size_t index) const;
};

// Placement of the copy's roots.
enum class Placement : uint8_t {
    World,  // each root at its world placement (its local values for documents)
    Local,  // under the parent with its local values
    Stays,  // the world placement kept while moving under the parent
};

// Makers of component classes added from C++ by type (AddComponent<T>), so a
// copy of a live object has every component even where the class is not registered.
void AddNativeMaker(const std::type_info& type, std::unique_ptr<Component> (*make)());

// Helpers shared by the document reader and the copier.
const rt::Type* ListElementType(const rt::Type* type) noexcept;
// Whether values of the type can hold engine-object references or need an
// instance of their own per copy (so they cannot be shared as plain values).
bool NeedsRestore(const rt::Type* type);

// The roots of a tree made but not yet switched on.
struct BuiltTree {
    std::vector<int32_t> roots;    // instance ids
    std::vector<bool> activate;    // each root's stored active flag
};

class TreeBuilder {
public:
    // Reads a live tree. Before-store callbacks run on the originals first.
    static StoredTree Capture(const SceneObject* root);
    // Makes the objects of a stored tree, all inactive: components, fields,
    // after-restore callbacks (transforms and components, in hierarchy order),
    // then the parent. Nothing is awake yet. `made`, when given, maps each
    // local id to its new object; `scene`, when not 0, is the roots' scene.
    // A component that cannot be made is reported and left out; should the
    // build fail as a whole, what was made is destroyed and nothing is returned.
    static BuiltTree Build(const StoredTree& tree, Transform* parent, Placement placement,
                           const std::string* rootSuffix, std::unordered_map<int32_t, Object*>* made = nullptr,
                           int32_t scene = 0);
    // Switches the built roots on (Awake, OnEnable, parents first); returns
    // the roots still alive.
    static std::vector<SceneObject*> Activate(const BuiltTree& built);
    // Build, then Activate.
    static std::vector<SceneObject*> Restore(const StoredTree& tree, Transform* parent, Placement placement,
                                             const std::string* rootSuffix,
                                             std::unordered_map<int32_t, Object*>* made = nullptr) {
        return Activate(Build(tree, parent, placement, rootSuffix, made));
    }
};

}  // namespace engine::detail

namespace engine::detail {

// Reads a template or scene document into `out`. Parts that cannot be read
// are reported (naming `file`) and skipped. False, with an error, when the
// text is no document at all or holds no readable object.
bool ReadDocument(std::string_view text, std::string_view file, StoredTree& out);
// The document text of a stored tree (engine objects outside it become null).
std::string WriteDocument(const StoredTree& tree);

// The stored fields of `type` from a JSON object of fields in the document
// form (a data asset's "fields"); parts that cannot be read are reported.
bool ReadFieldList(std::string_view fieldsJson, std::string_view file, const rt::Type* type, StoredFieldList& out);
// Sets read fields on an object outside any tree (asset references resolved).
void SetStoredFields(Object* target, const rt::Type* type, const StoredFieldList& fields, std::string_view file);

}  // namespace engine::detail
