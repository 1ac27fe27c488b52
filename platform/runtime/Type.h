#pragma once
// Registered types and their members.
//
// [SECTION] MemberInfo, FieldInfo, PropertyInfo, MethodInfo, ConstructorInfo
// [SECTION] EnumInfo: names and values of an enum, parse and text form
// [SECTION] Type: names, kind, base chain, interfaces, members, attributes
//
// Types are made by the registration builder (Builder.h) inside a module
// and never change after their module is sealed, so every read below is safe
// from any thread without a lock. Lookups by name walk the base chain: the
// type's own members first, in declaration order, then its base's.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "runtime/Object.h"

namespace rt {

class Module;
class ModuleBuilder;
class Registry;
template <class T>
class Class;
template <class E>
class Enum;
class CoreBuilder;

using TypeGetter = const Type* (*)();

enum class TypeKind : uint8_t {
    Object,     // System.Object, the root
    Primitive,  // numbers, bool, char
    String,
    Enum,
    Struct,     // value types other than primitives and enums
    Class,
    Interface,
    Array,
};

// ---------------------------------------------------------------------------
// [SECTION] Members

class MemberInfo {
public:
    virtual ~MemberInfo() = default;
    const std::string& Name() const noexcept { return name_; }
    const Type* DeclaringType() const noexcept { return declaring_; }
    bool IsStatic() const noexcept { return static_; }
    bool IsPublic() const noexcept { return public_; }
    // Attributes on the member itself (members do not inherit attributes).
    const std::vector<Object>& Attributes() const noexcept { return attrs_; }
    Object GetCustomAttribute(const Type* attributeType) const;
    bool IsDefined(const Type* attributeType) const { return !GetCustomAttribute(attributeType).IsNull(); }

protected:
    // Address of `target` as the declaring type; raises for a missing or
    // unrelated instance. Null for static members.
    void* Self(const Object& target) const {
        if (static_) return nullptr;
        if (target.kind() == ObjectKind::Ref && target.GetType() == declaring_) return target.RawAddress();
        return SelfOfOther(target);
    }
    void* SelfOfOther(const Object& target) const;

private:
    friend class ModuleBuilder;
    template <class T>
    friend class Class;
    friend class CoreBuilder;
    std::string name_;
    const Type* declaring_ = nullptr;
    bool static_ = false;
    bool public_ = true;
    std::vector<Object> attrs_;
};

class FieldInfo final : public MemberInfo {
public:
    struct Access {
        virtual ~Access() = default;
        virtual Object Get(void* self) const = 0;
        virtual void Set(void* self, const Object& value) const = 0;
        // The field's storage, of the field type's C++ type; null when the
        // field is not plain storage.
        virtual void* Address(void*) const noexcept { return nullptr; }
    };
    const Type* FieldType() const noexcept { return type_; }
    // `target` is ignored for static fields.
    Object GetValue(const Object& target) const { return access_->Get(Self(target)); }
    void SetValue(const Object& target, const Object& value) const { access_->Set(Self(target), value); }
    // The field's storage in `target` (raising as GetValue does for a wrong
    // target), for code that reads and writes values of a known field type
    // without boxing them; null when the field has no plain storage. The
    // storage is of StorageType(), which for a text field may be
    // std::optional<std::string> as well as std::string.
    void* ValueAddress(const Object& target) const { return access_->Address(Self(target)); }
    // The C++ type of the field's storage; typeid(void) when not known.
    const std::type_info& StorageType() const noexcept { return *storage_; }

private:
    friend class ModuleBuilder;
    template <class T>
    friend class Class;
    friend class CoreBuilder;
    const Type* type_ = nullptr;
    TypeGetter typeGetter_ = nullptr;
    std::unique_ptr<Access> access_;
    const std::type_info* storage_ = &typeid(void);
};

// Invokers take the instance address as the declaring type and the boxed
// arguments; they raise on a wrong count or a wrong argument type.
struct Invoker {
    virtual ~Invoker() = default;
    virtual Object Invoke(void* self, const Object* args, size_t count) const = 0;
};

class PropertyInfo final : public MemberInfo {
public:
    const Type* PropertyType() const noexcept { return type_; }
    bool CanRead() const noexcept { return getter_ != nullptr; }
    bool CanWrite() const noexcept { return setter_ != nullptr; }
    Object GetValue(const Object& target) const;
    void SetValue(const Object& target, const Object& value) const;

private:
    friend class ModuleBuilder;
    template <class T>
    friend class Class;
    friend class CoreBuilder;
    const Type* type_ = nullptr;
    TypeGetter typeGetter_ = nullptr;
    std::unique_ptr<Invoker> getter_;
    std::unique_ptr<Invoker> setter_;
};

class MethodInfo final : public MemberInfo {
public:
    const Type* ReturnType() const noexcept { return returnType_; }  // null for void
    const std::vector<const Type*>& Parameters() const noexcept { return params_; }
    // `target` is ignored for static methods. Raises on a wrong argument count
    // or type, and passes on whatever the method raises.
    Object Invoke(const Object& target, std::span<const Object> args) const {
        return call_(*invoker_, Self(target), args.data(), args.size());
    }
    template <class... A>
    Object Call(const Object& target, A&&... a) const {
        if constexpr (sizeof...(A) == 0) {
            return call_(*invoker_, Self(target), nullptr, 0);
        } else {
            const Object args[] = {Object(std::forward<A>(a))...};
            return call_(*invoker_, Self(target), args, sizeof...(A));
        }
    }

private:
    friend class ModuleBuilder;
    template <class T>
    friend class Class;
    friend class CoreBuilder;
    const Type* returnType_ = nullptr;
    TypeGetter returnGetter_ = nullptr;
    std::vector<const Type*> params_;
    std::vector<TypeGetter> paramGetters_;
    std::unique_ptr<Invoker> invoker_;
    // Calls invoker_ as its own class (set with it), which saves the call
    // path the virtual dispatch's two dependent loads.
    using Thunk = Object (*)(const Invoker&, void*, const Object*, size_t);
    static Object VirtualCall(const Invoker& i, void* self, const Object* args, size_t n) {
        return i.Invoke(self, args, n);
    }
    Thunk call_ = &VirtualCall;
};

class ConstructorInfo final : public MemberInfo {
public:
    const std::vector<const Type*>& Parameters() const noexcept { return params_; }
    Object Invoke(std::span<const Object> args) const { return invoker_->Invoke(nullptr, args.data(), args.size()); }

private:
    friend class ModuleBuilder;
    template <class T>
    friend class Class;
    friend class CoreBuilder;
    std::vector<const Type*> params_;
    std::vector<TypeGetter> paramGetters_;
    std::unique_ptr<Invoker> invoker_;
};

// ---------------------------------------------------------------------------
// [SECTION] EnumInfo

class EnumInfo {
public:
    struct Entry {
        std::string name;
        int64_t value;
    };
    const std::vector<Entry>& Entries() const noexcept { return entries_; }  // declaration order
    bool IsFlags() const noexcept { return flags_; }
    Prim Underlying() const noexcept { return underlying_; }
    // The first name declared for the value, or null.
    const std::string* NameOf(int64_t value) const noexcept;
    bool IsDefined(int64_t value) const noexcept { return NameOf(value) != nullptr; }
    // The text form: the name; for a flags enum a combination of names
    // joined by ", "; otherwise the number.
    std::string ToText(int64_t value) const;
    // A name, a comma-separated list of names (combined), or a number
    // (leading digit, '-' or '+') that the underlying type holds; a number
    // out of its range fails. Blanks around names are ignored.
    bool TryParse(std::string_view text, int64_t& value, bool ignoreCase = false) const;
    // As TryParse; raises ArgumentException for a text that names nothing.
    int64_t Parse(std::string_view text, bool ignoreCase = false) const;
    // Cuts a value to the underlying integer type (as converting a number does).
    int64_t Normalize(int64_t value) const noexcept;
    // Whether the underlying integer type holds the number.
    bool Holds(__int128 value) const noexcept;

private:
    friend class ModuleBuilder;
    template <class E>
    friend class Enum;
    std::vector<Entry> entries_;
    bool flags_ = false;
    Prim underlying_ = Prim::Int32;
};

// Hooks of a value type kept in a heap box or compared by content.
struct ValueOps {
    size_t size = 0;
    size_t align = 1;
    bool inlineStorage = false;  // boxed inline in the Object, else in a heap box
    void (*copy)(void* dst, const void* src) = nullptr;  // placement copy
    void (*destroy)(void* p) noexcept = nullptr;
    bool (*equals)(const void* a, const void* b) = nullptr;
    size_t (*hash)(const void* p) = nullptr;
    void (*construct)(void* dst) = nullptr;  // placement default
    std::string (*toString)(const void* p) = nullptr;
};

// ---------------------------------------------------------------------------
// [SECTION] Type

class Type {
public:
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
    ~Type();

    // "TQ.START", "System.Int32", "A+B" for a nested type, "System.Int32[]",
    // "System.Collections.Generic.List`1[[System.Int32, mscorlib]]".
    const std::string& FullName() const noexcept { return fullName_; }
    const std::string& Name() const noexcept { return name_; }  // short name: "START", "B", "List`1"
    const std::string& Namespace() const noexcept { return namespace_; }
    std::string AssemblyQualifiedName() const;  // "TQ.START, Logic"
    const Module* GetModule() const noexcept { return module_; }

    TypeKind Kind() const noexcept { return kind_; }
    Prim PrimitiveKind() const noexcept { return prim_; }
    bool IsPrimitive() const noexcept { return kind_ == TypeKind::Primitive; }
    bool IsEnum() const noexcept { return kind_ == TypeKind::Enum; }
    bool IsArray() const noexcept { return kind_ == TypeKind::Array; }
    bool IsInterface() const noexcept { return kind_ == TypeKind::Interface; }
    bool IsAbstract() const noexcept { return abstract_ || kind_ == TypeKind::Interface; }
    bool IsValueType() const noexcept {
        return kind_ == TypeKind::Primitive || kind_ == TypeKind::Enum || kind_ == TypeKind::Struct;
    }
    bool IsClass() const noexcept { return !IsValueType() && kind_ != TypeKind::Interface; }
    bool IsSerializable() const noexcept { return serializable_; }
    bool IsGenericType() const noexcept { return genericDef_ != nullptr || isGenericDefinition_; }
    bool IsGenericTypeDefinition() const noexcept { return isGenericDefinition_; }
    // Instances are owned elsewhere (the engine) and held weakly.
    const IExternalOwner* ExternalOwner() const noexcept { return external_; }

    const Type* BaseType() const noexcept { return base_; }
    const Type* DeclaringType() const noexcept { return declaringType_; }
    // Interfaces the type implements, its bases' included, without repeats.
    const std::vector<const Type*>& Interfaces() const noexcept { return allInterfaces_; }
    const Type* ElementType() const noexcept { return element_; }  // arrays
    const Type* GenericTypeDefinition() const noexcept { return genericDef_; }
    const std::vector<const Type*>& GenericArguments() const noexcept { return genericArgs_; }

    // True when a value of `other` can be stored where this type is expected.
    bool IsAssignableFrom(const Type* other) const noexcept;
    // True when `other` is a proper base class of this type (interfaces do not count).
    bool IsSubclassOf(const Type* other) const noexcept;
    // Byte offset from an instance addressed as this type to `to` (a base or
    // an interface); false when `to` is neither.
    bool OffsetTo(const Type* to, ptrdiff_t& offset) const noexcept;

    // Members declared on this type, in declaration order.
    const std::vector<std::unique_ptr<FieldInfo>>& DeclaredFields() const noexcept { return fields_; }
    const std::vector<std::unique_ptr<PropertyInfo>>& DeclaredProperties() const noexcept { return properties_; }
    const std::vector<std::unique_ptr<MethodInfo>>& DeclaredMethods() const noexcept { return methods_; }
    const std::vector<std::unique_ptr<ConstructorInfo>>& Constructors() const noexcept { return ctors_; }
    // Fields of this type then of each base, each group in declaration order.
    std::vector<const FieldInfo*> GetFields(bool includeStatic = false) const;

    // Lookups through the base chain; null when there is none. Among methods
    // of one name the first declared wins (overloads are not told apart by
    // their arguments).
    const FieldInfo* GetField(std::string_view name) const noexcept;
    const PropertyInfo* GetProperty(std::string_view name) const noexcept;
    const MethodInfo* GetMethod(std::string_view name) const noexcept;
    // Every method of the name on this type then its bases, in declaration order.
    std::vector<const MethodInfo*> GetMethods(std::string_view name) const;
    // The constructor whose parameter types equal `params` exactly.
    const ConstructorInfo* GetConstructor(std::span<const Type* const> params) const noexcept;
    const ConstructorInfo* GetDefaultConstructor() const noexcept { return defaultCtor_; }

    // Attributes: declared on this type, or with `inherit` also those of its
    // base classes whose attribute type is inheritable (a repeated attribute
    // type that does not allow several is taken from the nearest type only).
    std::vector<Object> GetCustomAttributes(bool inherit) const;
    Object GetCustomAttribute(const Type* attributeType, bool inherit) const;
    bool IsDefined(const Type* attributeType, bool inherit) const {
        return !GetCustomAttribute(attributeType, inherit).IsNull();
    }
    // For attribute classes: whether derived types see it, and whether one
    // type may carry it more than once.
    bool AttributeInherited() const noexcept { return attrInherited_; }
    bool AttributeAllowMultiple() const noexcept { return attrAllowMultiple_; }

    const EnumInfo* Enum() const noexcept { return enum_.get(); }
    const ValueOps* Ops() const noexcept { return ops_.get(); }

    // A new instance by the parameterless constructor; the zero value for a
    // value type; null for an interface, an abstract type or a type without one.
    Object CreateInstance() const;
    // The default of a field of this type: zero for value types, null otherwise.
    Object Default() const;
    // A boxed enum value of this type (cut to the underlying size).
    Object EnumValue(int64_t value) const;
    // A boxed enum value of this type from a boxed integer (any integer
    // type) that the underlying type holds; OverflowException otherwise.
    Object EnumFromInteger(const Object& number) const;

    // Closed generic types and arrays made from this type.
    const Type* MakeArrayType() const;

private:
    friend class ModuleBuilder;
    friend class Registry;
    friend class CoreBuilder;
    template <class T>
    friend class Class;
    template <class E>
    friend class Enum;
    Type() = default;

    struct Iface {
        const Type* type;
        TypeGetter getter;
        ptrdiff_t offset;
    };

    std::string fullName_, name_, namespace_;
    const Module* module_ = nullptr;
    TypeKind kind_ = TypeKind::Class;
    Prim prim_ = Prim::None;
    bool abstract_ = false;
    bool serializable_ = false;
    bool isGenericDefinition_ = false;
    bool attrInherited_ = true;
    bool attrAllowMultiple_ = false;
    bool attrUsageSet_ = false;  // else the usage comes from the base class
    const IExternalOwner* external_ = nullptr;

    const Type* base_ = nullptr;
    TypeGetter baseGetter_ = nullptr;
    ptrdiff_t baseOffset_ = 0;
    std::vector<Iface> interfaces_;  // declared
    std::vector<const Type*> allInterfaces_;
    const Type* declaringType_ = nullptr;
    TypeGetter declaringGetter_ = nullptr;
    const Type* element_ = nullptr;
    const Type* genericDef_ = nullptr;
    std::vector<const Type*> genericArgs_;

    std::vector<std::unique_ptr<FieldInfo>> fields_;
    std::vector<std::unique_ptr<PropertyInfo>> properties_;
    std::vector<std::unique_ptr<MethodInfo>> methods_;
    std::vector<std::unique_ptr<ConstructorInfo>> ctors_;
    const ConstructorInfo* defaultCtor_ = nullptr;
    std::vector<Object> attrs_;
    // Built when the module is sealed: name -> first declared member.
    std::unordered_map<std::string_view, const FieldInfo*> fieldIndex_;
    std::unordered_map<std::string_view, const PropertyInfo*> propertyIndex_;
    std::unordered_map<std::string_view, const MethodInfo*> methodIndex_;

    std::unique_ptr<EnumInfo> enum_;
    std::unique_ptr<ValueOps> ops_;
    // Makes an instance of a closed generic type (List, Dictionary) or an array.
    Object (*factory_)(const Type* self) = nullptr;
    // Closed types over this type, found without a lock once made: its array
    // and list type, and the dictionaries keyed by it (a list that only grows).
    struct ClosedDictionary {
        const Type* value;
        const Type* type;
        const ClosedDictionary* next;
    };
    mutable std::atomic<const Type*> arrayType_{nullptr};
    mutable std::atomic<const Type*> listType_{nullptr};
    mutable std::atomic<const ClosedDictionary*> dictionaries_{nullptr};
};

}  // namespace rt

namespace rt {

// The integer of a boxed enum value (its underlying value; a UInt64 value
// above the Int64 range reads as its bit pattern). InvalidCastException for
// anything that is not an enum value.
int64_t EnumToInteger(const Object& value);

// Base of attribute classes; attributes are instances attached to types and members.
class Attribute : public Instance {};
// The runtime's own markers.
class SerializableAttribute final : public Attribute {};
class NonSerializedAttribute final : public Attribute {};

}  // namespace rt
