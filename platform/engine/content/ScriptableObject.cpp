/*
 * Makes data assets of registered classes, either blank or from JSON text. Two tables keyed by
 * class, guarded by one reader-writer lock, hold the functions that make an object and those that
 * parse a class's own format. Reading JSON takes the class name from the document and hands the
 * text to that class's reader if there is one. Otherwise it makes the object, sets its stored
 * fields and then runs the load callback, so a class has to be registered before a file naming it
 * is read.
 */
#include "engine/content/ScriptableObject.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/StoredTree.h"
#include "engine/log/Report.h"
#include "engine/objects/World.h"
#include "runtime/Registry.h"

namespace engine {

namespace {

struct Factories {
    std::shared_mutex mutex;
    std::unordered_map<const rt::Type*, DataAssetFactory> byType;
    std::unordered_map<const rt::Type*, DataAssetReader> readers;
};
// Built on the first call, so a class may register during static initialisation whatever the order
// of translation units.
Factories& TheFactories() {
    static Factories f;
    return f;
}

// Whether a value nests at most `limit` deep, counted without recursion:
// writing it out again recurses once per level.
bool NestedAtMost(const nlohmann::json& root, int limit) {
    // The root counts as depth 0 and scalars count too: with a limit of 1, [1] passes (its number
    // is at depth 1) and [[1]] fails (its number is at depth 2).
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [value, depth] = stack.back();
        stack.pop_back();
        if (depth > limit) return false;
        if (value->is_structured())
            for (const nlohmann::json& child : *value) stack.emplace_back(&child, depth + 1);
    }
    return true;
}

constexpr int kMaxFieldDepth = 64;

}  // namespace

void detail::AddDataAssetFactory(const rt::Type* type, DataAssetFactory make) {
    auto& f = TheFactories();
    std::unique_lock lock(f.mutex);
    f.byType[type] = make;
}

DataAssetFactory FindDataAssetFactory(const rt::Type* type) noexcept {
    auto& f = TheFactories();
    std::shared_lock lock(f.mutex);
    auto it = f.byType.find(type);
    return it == f.byType.end() ? nullptr : it->second;
}

void SetDataAssetReader(const rt::Type* type, DataAssetReader read) {
    if (!type) return;
    auto& f = TheFactories();
    std::unique_lock lock(f.mutex);
    // A null reader removes the entry, after which lookups for this class fall through to a reader
    // of its base classes.
    if (read)
        f.readers[type] = read;
    else
        f.readers.erase(type);
}

namespace {
DataAssetReader FindDataAssetReader(const rt::Type* type) {
    auto& f = TheFactories();
    std::shared_lock lock(f.mutex);
    for (const rt::Type* t = type; t; t = t->BaseType())
        if (auto it = f.readers.find(t); it != f.readers.end()) return it->second;
    return nullptr;
}
}  // namespace

ScriptableObject* ScriptableObject::CreateInstance(const rt::Type* type, std::string name) {
    // Factories match the exact class, unlike readers: a derived class that did not register is
    // refused, not made as its base.
    DataAssetFactory make = type ? FindDataAssetFactory(type) : nullptr;
    if (!make) {
        ReportError("ScriptableObject.CreateInstance: '{0}' is not a data-asset class",
                    type ? type->FullName() : std::string("null"));
        return nullptr;
    }
    std::unique_ptr<ScriptableObject> o = make();
    o->name(std::move(name));
    return static_cast<ScriptableObject*>(detail::World::Get().AdoptObject(std::move(o)));
}

}  // namespace engine

namespace engine {

ScriptableObject* ScriptableObject::FromJson(std::string_view text, std::string_view file, std::string name) {
    using Json = nlohmann::json;
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is not an object, so the check below reports it as well.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string()) {
        ReportError("{0}: a data asset is a JSON object with a \"type\" text", file);
        return nullptr;
    }
    const std::string typeName = doc["type"].get<std::string>();
    // A class with a reader of its own reads the whole file (no lock held while it runs).
    if (const rt::Type* own = rt::Registry::Instance().FindType(typeName))
        if (DataAssetReader read = FindDataAssetReader(own)) return read(text, file, std::move(name));
    if (auto it = doc.find("fields"); it != doc.end() && !NestedAtMost(*it, kMaxFieldDepth)) {
        ReportError("{0}: the data asset's fields nest more than {1} deep", file, kMaxFieldDepth);
        return nullptr;
    }
    const rt::Type* type = rt::Registry::Instance().FindType(typeName);
    // Checked ahead of CreateInstance so that the error line can name the file.
    if (!type || !FindDataAssetFactory(type)) {
        ReportError("{0}: '{1}' is not a data-asset class", file, typeName);
        return nullptr;
    }
    ScriptableObject* o = CreateInstance(type, std::move(name));
    if (!o) return nullptr;
    if (auto it = doc.find("fields"); it != doc.end()) {
        detail::StoredFieldList fields;
        // The fields go back to text because ReadFieldList takes text. When it returns false the
        // asset keeps its constructor's values and the load callback still runs.
        if (detail::ReadFieldList(it->dump(), file, type, fields))
            detail::SetStoredFields(o, type, fields, file);
    }
    // A class whose load callback throws gives no half-made asset.
    try {
        o->OnAfterLoad();
    } catch (...) {
        ReportException(std::current_exception());
        ReportError("{0}: the data asset '{1}' failed after its fields were read", file, typeName);
        // The world took ownership in CreateInstance, so the object has to go through the engine
        // and not through delete.
        Object::DestroyImmediate(o);
        return nullptr;
    }
    return o;
}

}  // namespace engine
