#pragma once
// zel::IL::Help: the hot-type registry. Every type by full name (the hot
// modules' types, then the framework's, then the 13 primitive types under
// their full names and their short aliases "int", "string", ...), one
// reflection cache per type, instance creation, and the rules deciding which
// fields the tagged serializer stores.
//
// The registry and the caches belong to the main thread; the registry is
// rebuilt only while nothing else reads it (start-up, restart). Create(type)
// reads neither and may run on any thread (message decoding).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "app/host/CacheType.h"
#include "runtime/Object.h"
#include "runtime/Type.h"

namespace zel::IL {

class Help {
public:
    // Binding-flag values of member filters.
    static constexpr int Instance = 4, Static = 8, Public = 16, NonPublic = 32;

    // ---- registry
    // Rebuilds the registry from the hot modules' types (in module order).
    static void Init(std::span<const rt::Type* const> types);
    // Empties the registry, the primitive set and the caches, then runs the
    // release hooks (the serializer's caches).
    static void ReleaseAll();
    // A hook that ReleaseAll runs after emptying the registry; hooks stay
    // installed. Exceptions of a hook are logged.
    static void AddReleaseHook(std::function<void()> hook);
    // Adds each type under its full name; generated types ("<...") are
    // skipped, a name already present is logged and keeps its first type.
    static void AddTypes(std::span<const rt::Type* const> types);
    // Adds one type; a name already present raises rt::ArgumentException.
    static void RegType(const rt::Type* type);
    // Sets the entry of the type's full name, replacing any.
    static void Reg(const rt::Type* type);
    template <class T>
    static void Reg() {
        if constexpr (std::is_base_of_v<rt::RefCounted, T>) Reg(rt::TypeOf<rt::Ref<T>>());
        else Reg(rt::TypeOf<T>());
    }
    static bool TryGetTypeByFullName(std::string_view name, const rt::Type*& type);
    // A miss logs "type:{0} not find!" and gives null.
    static const rt::Type* GetTypeByFullName(std::string_view name);
    static const rt::Type* GetType(std::string_view name) { return GetTypeByFullName(name); }
    static std::string GetTypeFullName(const rt::Type* type) { return type ? type->FullName() : std::string(); }
    static const rt::Type* GetInstanceType(const rt::Object& obj) noexcept { return obj.GetType(); }
    // Calls `f` with every entry's type in registry order (aliases included);
    // an `f` returning bool stops the walk at the first false.
    template <class F>
    static void ForEach(F&& f) {
        if constexpr (std::is_same_v<std::invoke_result_t<F&, const rt::Type*>, bool>) {
            ForEachWhile(std::function<bool(const rt::Type*)>(std::forward<F>(f)));
        } else {
            ForEachWhile([&f](const rt::Type* t) {
                f(t);
                return true;
            });
        }
    }
    static void ForEachCacheType(const std::function<void(CacheType&)>& action);
    // Registered concrete types carrying the attribute (inherited ones count).
    static std::vector<const rt::Type*> GetCustomAttributesType(const rt::Type* attributeType);
    static bool HasCustomAttributes(const rt::Type* type, const rt::Type* attributeType);
    // Registered concrete types whose own full name or a base's is the name.
    static std::vector<const rt::Type*> GetBaseType(std::string_view baseTypeFullName);
    // Number of entries (aliases included).
    static size_t Count();

    // ---- caches and creation
    static CacheType& GetOrCreate(const rt::Type* type);
    // Counts ReleaseAll calls: a cache taken under another generation is gone.
    static uint32_t Generation() noexcept;
    static const rt::FieldInfo* GetField(const rt::Type* type, std::string_view name);
    static const rt::PropertyInfo* GetProperty(const rt::Type* type, std::string_view name);
    static const rt::MethodInfo* GetMethod(const rt::Type* type, std::string_view name);
    static const rt::ConstructorInfo* GetConstructor(const rt::Type* instanceType, const rt::Type* parameterType);
    // A new instance: by a constructor taking the parent (or a base class of
    // it) when a parent is given and the type has one, else by the
    // parameterless constructor. None: "{0}: not find Constructor!" and null.
    // A throwing constructor is logged and passed on.
    static rt::Object CreateInstaince(const rt::Type* instanceType, const rt::Object& parent = {});
    // The default value of a type: null for interfaces and abstract types, an
    // empty array, "", a zero value, or a new instance by the public
    // parameterless constructor (none raises rt::MissingMemberException).
    // Touches no shared state: safe from any thread.
    static rt::Object Create(const rt::Type* type);
    static void X() {}

    // ---- type questions of the serializer and the JSON mapping
    static bool IsBaseType(const rt::Type* type);
    static bool IsDefaultSerializableType(const rt::Type* type);
    // Whether baseType is a proper base class of source.
    static bool isType(const rt::Type* source, const rt::Type* baseType);
    static bool isType(const rt::Type* source, const std::unordered_set<const rt::Type*>& baseTypes);
    static bool isListType(const rt::Type* type);
    static bool isDictionaryType(const rt::Type* type);
    static bool isListType(const rt::FieldInfo* field, const rt::Type* elementType);
    static bool isArrayType(const rt::FieldInfo* field, const rt::Type* elementType);
    static void GetDictionaryKVType(const rt::Type* type, const rt::FieldInfo* field, const rt::Type*& keyType,
                                    const rt::Type*& valueType);
    static const rt::Type* GetElementByList(const rt::FieldInfo* field);
    static const rt::Type* GetElementByList(const rt::Type* type);
    static void GetFieldsByType(const rt::Type* type, std::vector<const rt::FieldInfo*>& list);
    static void GetFieldsByType(const rt::Type* type, int flags, std::vector<const rt::FieldInfo*>& list);
    static const std::vector<const rt::FieldInfo*>& GetSerializeField(const rt::Type* type);
    static const std::vector<const rt::FieldInfo*>& GetSerializeField(const rt::Object& obj);
    static void GetSerializeField(const rt::Type* type, std::vector<const rt::FieldInfo*>& list, int flags);
    static bool IsSerializableType(const rt::FieldInfo* field);
    static bool IsSerializableType(const rt::Type* type, const rt::FieldInfo* field = nullptr);

    // The serialize-field marker (an attribute class): non-public fields
    // carrying it are stored. The engine's (engine::SerializeField) unless
    // another is set; null goes back to the engine's.
    static void SetSerializeFieldMarker(const rt::Type* marker) noexcept;
    static const rt::Type* SerializeFieldMarker() noexcept;

private:
    static void ForEachWhile(const std::function<bool(const rt::Type*)>& f);
};

}  // namespace zel::IL
