#pragma once
// Data assets: engine objects of a registered class that hold stored fields
// and no scene object. A class registers like a component, through
// DataAssetClass, which also teaches the engine to make it by name:
//
//   class FontSetup : public engine::ScriptableObject { ... std::vector<Replace> replaces; };
//   engine::DataAssetClass<FontSetup>(m, "BF.FontSetup").Base<engine::ScriptableObject>()
//       .Field("replaces", &FontSetup::replaces);
//
// A data asset file (".asset") is JSON naming the class and its fields in the
// form of component fields in documents (engine objects as {"asset": path}):
//   {"type": "BF.FontSetup", "fields": {"replaces": [{"source": {"asset": "Assets/F/a.ttf"}, "dst": null}]}}
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/objects/Object.h"
#include "runtime/Builder.h"

namespace engine {

class ScriptableObject : public Object {
public:
    // A new data asset of a registered class (null, reported, for a type that
    // is not a data-asset class).
    static ScriptableObject* CreateInstance(const rt::Type* type, std::string name = {});
    template <class T>
    static T* CreateInstance(std::string name = {}) {
        return dynamic_cast<T*>(CreateInstance(rt::TypeOf<T>(), std::move(name)));
    }
    // Reads the JSON form; fields that cannot be read are reported naming
    // `file` and skipped. Null (reported) when the text is no JSON object or
    // names no data-asset class.
    static ScriptableObject* FromJson(std::string_view text, std::string_view file, std::string name);

protected:
    ScriptableObject() : Object(std::string()) {}
    // After the stored fields are set by a load.
    virtual void OnAfterLoad() {}

private:
    friend struct DataAssetAccess;
};

using DataAssetFactory = std::unique_ptr<ScriptableObject> (*)();
namespace detail {
void AddDataAssetFactory(const rt::Type* type, DataAssetFactory make);
}
DataAssetFactory FindDataAssetFactory(const rt::Type* type) noexcept;

// A class whose JSON form is its own (more than stored fields) registers a
// reader; ScriptableObject::FromJson hands it the whole text when the file
// names that class or one derived from it (the nearest registered one wins).
// The reader reports its own errors and returns null for a file it refuses.
using DataAssetReader = ScriptableObject* (*)(std::string_view text, std::string_view file, std::string name);
void SetDataAssetReader(const rt::Type* type, DataAssetReader read);

template <class T>
rt::Class<T> DataAssetClass(rt::ModuleBuilder& m, std::string_view fullName) {
    static_assert(std::is_base_of_v<ScriptableObject, T>, "DataAssetClass needs a data-asset type");
    rt::Class<T> c(m, fullName);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        detail::AddDataAssetFactory(&c.type(), []() -> std::unique_ptr<ScriptableObject> {
            auto p = std::make_unique<T>();
            p->SetRuntimeTypeGetter(&rt::TypeOf<T>);
            return p;
        });
    }
    return c;
}

}  // namespace engine
