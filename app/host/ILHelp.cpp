/*
 * Maps names to types, holds one reflection cache per type, creates instances and picks the fields
 * to be serialized. Init empties the old state through ReleaseAll and then adds types in an order
 * that settles name clashes: hot types, framework types, primitives, core types, aliases. Lookups,
 * walks and caches share one State object that has no lock. The field rules build on that state: a
 * field's type is tested against the primitive set, and a RefType field can need a registered
 * name, so both give useful answers only after Init.
 */
#include "app/host/ILHelp.h"

#include <atomic>
#include <memory>
#include <unordered_map>

#include "app/host/ILSerializable.h"
#include "app/host/RefType.h"
#include "core/log/Log.h"
#include "engine/math/Color.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Object.h"
#include "engine/math/Vector.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace zel::IL {

namespace {

// Entries are appended or replaced in place and removed only all together, so each position stored
// in `index` stays valid until ReleaseAll.
struct State {
    // The registry in insertion order, with an index by name.
    std::vector<std::pair<std::string, const rt::Type*>> entries;
    // The hash and equality types let a string_view be looked up without building a std::string
    // first.
    std::unordered_map<std::string, size_t, detail::NameHash, detail::NameEq> index;
    std::unordered_set<const rt::Type*> baseTypes;
    // Owns the caches. Each sits behind its own pointer, so a CacheType& handed out stays valid
    // while this vector grows; `caches` holds plain pointers into it.
    std::vector<std::unique_ptr<CacheType>> cacheList;
    std::unordered_map<const rt::Type*, CacheType*> caches;
    std::vector<std::function<void()>> releaseHooks;
};

State& S() {
    static State s;
    return s;
}

// Null means that no marker was set, and SerializeFieldMarker then falls back to the engine's.
std::atomic<const rt::Type*> g_serializeFieldMarker{nullptr};
uint32_t g_generation = 1;

// The 13 primitive types with their aliases, in alias order.
struct Primitive {
    const rt::Type* type;
    const char* alias;
};
const std::vector<Primitive>& Primitives() {
    static const std::vector<Primitive> list = {
        {rt::TypeOf<int32_t>(), "int"},     {rt::TypeOf<uint32_t>(), "uint"},   {rt::TypeOf<int8_t>(), "sbyte"},
        {rt::TypeOf<uint8_t>(), "byte"},    {rt::TypeOf<int16_t>(), "short"},   {rt::TypeOf<uint16_t>(), "ushort"},
        {rt::TypeOf<int64_t>(), "long"},    {rt::TypeOf<uint64_t>(), "ulong"},  {rt::TypeOf<std::string>(), "string"},
        {rt::TypeOf<float>(), "float"},     {rt::TypeOf<double>(), "double"},   {rt::TypeOf<bool>(), "bool"},
        {rt::TypeOf<char16_t>(), "char"},
    };
    return list;
}

// The engine's vectors and colours; the ones the engine has not registered are left out.
const std::unordered_set<const rt::Type*>& DefaultSerializableType() {
    // Filled once, on the first call: an engine type registered after that is not picked up.
    static const std::unordered_set<const rt::Type*> set = [] {
        std::unordered_set<const rt::Type*> s;
        for (const rt::Type* t : {rt::TypeOf<engine::Vector2>(), rt::TypeOf<engine::Vector3>(),
                                  rt::TypeOf<engine::Vector4>(), rt::TypeOf<engine::Color>(),
                                  rt::TypeOf<engine::Color32>()})
            if (t) s.insert(t);
        return s;
    }();
    return set;
}

const rt::Type* EngineObjectType() {
    static const rt::Type* t = rt::TypeOf<engine::Object>();
    return t;
}

// Searches the runtime's core module and not the registry in State, so the answer does not depend
// on Init and a hot type of the same name cannot take its place.
const rt::Type* CoreType(std::string_view name) { return rt::Registry::Instance().Core().FindType(name); }

bool Implements(const rt::Type* type, const rt::Type* iface) {
    if (!type || !iface) return false;
    for (const rt::Type* i : type->Interfaces())
        if (i == iface) return true;
    return false;
}

// Looks at the direct base class alone: a field type counts when it derives straight from the
// multicast delegate type or from that type's own base. The multicast type itself passes too,
// since its base is `single`. The test for a null `base` keeps a type without a base from matching
// a null `single`.
bool IsDelegateField(const rt::Type* fieldType) {
    static const rt::Type* multicast = rt::TypeOf<rt::Ref<rt::Delegate>>();
    static const rt::Type* single = multicast ? multicast->BaseType() : nullptr;
    const rt::Type* base = fieldType ? fieldType->BaseType() : nullptr;
    return base && (base == multicast || base == single);
}

// The first type under a name wins. A clash is logged and the newcomer dropped, which also happens
// to a framework type whose name a hot type already holds.
void Add(const rt::Type* type) {
    State& s = S();
    const std::string& name = type->FullName();
    if (name.starts_with('<')) return;  // generated types
    if (s.index.contains(name)) {
        Log::Error("type:" + name + "类型重复注册！");
        return;
    }
    // The size is read before the append, so it is the position the new entry is about to get:
    // with 3 entries present, the name maps to 3.
    s.index.emplace(name, s.entries.size());
    s.entries.emplace_back(name, type);
}

// Unlike Add, this replaces the type of a known name without a log line. The entry keeps its
// position, so the order of walks does not change.
void Put(std::string_view name, const rt::Type* type) {
    State& s = S();
    if (auto it = s.index.find(name); it != s.index.end()) {
        s.entries[it->second].second = type;
        return;
    }
    s.index.emplace(std::string(name), s.entries.size());
    s.entries.emplace_back(std::string(name), type);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry

void Help::Init(std::span<const rt::Type* const> types) {
    Log::Warning("Help.Init Begin");
    // Must come before any adding: old entries would otherwise win over the new types of the same
    // names, and old caches would live on.
    ReleaseAll();
    AddTypes(types);
    // The framework's own types come after the hot ones, so a hot type wins
    // over a framework type of the same full name.
    const rt::Module& framework = rt::Registry::Instance().Framework();
    Log::Warning("assembly:" + framework.Name());
    AddTypes(framework.Types());
    State& s = S();
    // The set holds the built-in types by pointer, so a hot type that has taken a primitive's full
    // name is still not counted as a primitive.
    for (const Primitive& p : Primitives()) s.baseTypes.insert(p.type);
    // Checked before Put, because Put would replace a type that the hot or framework modules have
    // registered under this name.
    for (const Primitive& p : Primitives())
        if (!s.index.contains(p.type->FullName())) Put(p.type->FullName(), p.type);
    // The rest of the runtime's own types that data names: "System.Object",
    // "System.DateTime", "System.Type" (a boxed type), the attributes.
    for (const rt::Type* t : rt::Registry::Instance().Core().Types())
        if (!t->IsGenericTypeDefinition() && !s.index.contains(t->FullName())) Put(t->FullName(), t);
    // Aliases come last and take free names only. An aliased type then has two entries, so a walk
    // over the registry meets it twice.
    for (const Primitive& p : Primitives())
        if (!s.index.contains(std::string_view(p.alias))) Put(p.alias, p.type);
    Log::Warning("Help.Init end");
}

void Help::ReleaseAll() {
    State& s = S();
    // Raised before anything is cleared, so a hook that compares generations already sees its old
    // cache pointers as outdated.
    ++g_generation;
    s.entries.clear();
    s.index.clear();
    s.baseTypes.clear();
    // The plain pointers go before their owner in the next line, so the map never holds pointers
    // to destroyed caches. References obtained from GetOrCreate are dead after this.
    s.caches.clear();
    s.cacheList.clear();
    // The size is read again in each round, so a hook added by a running hook is run in the same
    // pass.
    for (size_t i = 0; i < s.releaseHooks.size(); ++i) {
        try {
            // The copy keeps the running function alive if adding a hook makes the vector move its
            // elements. An exception is caught per hook, so the later ones still run.
            std::function<void()> hook = s.releaseHooks[i];  // a hook may add hooks
            hook();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

void Help::AddReleaseHook(std::function<void()> hook) {
    if (hook) S().releaseHooks.push_back(std::move(hook));
}

void Help::AddTypes(std::span<const rt::Type* const> types) {
    for (const rt::Type* t : types)
        if (t) Add(t);
}

void Help::RegType(const rt::Type* type) {
    if (!type) throw rt::ArgumentException("Value cannot be null. Parameter name: type");
    if (S().index.contains(type->FullName()))
        throw rt::ArgumentException("An item with the same key has already been added. Key: " + type->FullName());
    // Reached only when the name is free, so Put appends here and a refused call leaves the
    // registry as it was.
    Put(type->FullName(), type);
}

void Help::Reg(const rt::Type* type) {
    if (type) Put(type->FullName(), type);
}

// Overwrites `type` in both cases; on a miss the caller's earlier value is gone and null is left.
bool Help::TryGetTypeByFullName(std::string_view name, const rt::Type*& type) {
    State& s = S();
    auto it = s.index.find(name);
    type = it == s.index.end() ? nullptr : s.entries[it->second].second;
    return type != nullptr;
}

const rt::Type* Help::GetTypeByFullName(std::string_view name) {
    const rt::Type* t = nullptr;
    if (!TryGetTypeByFullName(name, t)) Log::Error("type:{0} not find!", name);
    return t;
}

void Help::ForEachWhile(const std::function<bool(const rt::Type*)>& f) {
    // Entries appended by `f` are visited in the same walk. `f` gets a copy of the pointer, so
    // growth of the vector during the call does no harm.
    State& s = S();
    // By index: an action may register types while the walk runs.
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (!f(s.entries[i].second)) return;
}

void Help::ForEachCacheType(const std::function<void(CacheType&)>& action) {
    State& s = S();
    // Goes by index because an action may create caches through GetOrCreate; these are then
    // visited too. An action must not call ReleaseAll, which would destroy the cache it is working
    // on.
    for (size_t i = 0; i < s.cacheList.size(); ++i) action(*s.cacheList[i]);
}

std::vector<const rt::Type*> Help::GetCustomAttributesType(const rt::Type* attributeType) {
    std::vector<const rt::Type*> out;
    ForEachWhile([&](const rt::Type* t) {
        // Abstract types are left out, and the lambda returns true for each entry so that the walk
        // reaches the end.
        if (!t->IsAbstract() && t->IsDefined(attributeType, true)) out.push_back(t);
        return true;
    });
    return out;
}

bool Help::HasCustomAttributes(const rt::Type* type, const rt::Type* attributeType) {
    return type && attributeType && type->IsDefined(attributeType, true);
}

std::vector<const rt::Type*> Help::GetBaseType(std::string_view baseTypeFullName) {
    std::vector<const rt::Type*> out;
    ForEachWhile([&](const rt::Type* t) {
        if (t->IsAbstract()) return true;
        // Starts at the type itself and climbs by name, so a base class need not be registered to
        // be found. The break keeps one entry from being added twice.
        for (const rt::Type* b = t; b; b = b->BaseType())
            if (b->FullName() == baseTypeFullName) {
                out.push_back(t);
                break;
            }
        return true;
    });
    return out;
}

size_t Help::Count() { return S().entries.size(); }

uint32_t Help::Generation() noexcept { return g_generation; }

// ---------------------------------------------------------------------------
// Caches and creation

CacheType& Help::GetOrCreate(const rt::Type* type) {
    // The reference holds until the next ReleaseAll. Later calls for the same type return the same
    // object, so what a cache has gathered is shared by its users.
    State& s = S();
    if (auto it = s.caches.find(type); it != s.caches.end()) return *it->second;
    s.cacheList.push_back(std::make_unique<CacheType>(type));
    CacheType* c = s.cacheList.back().get();
    s.caches.emplace(type, c);
    return *c;
}

const rt::FieldInfo* Help::GetField(const rt::Type* type, std::string_view name) {
    return type ? GetOrCreate(type).GetField(name) : nullptr;
}
const rt::PropertyInfo* Help::GetProperty(const rt::Type* type, std::string_view name) {
    return type ? GetOrCreate(type).GetProperty(name) : nullptr;
}
const rt::MethodInfo* Help::GetMethod(const rt::Type* type, std::string_view name) {
    return type ? GetOrCreate(type).GetMethod(name) : nullptr;
}
const rt::ConstructorInfo* Help::GetConstructor(const rt::Type* instanceType, const rt::Type* parameterType) {
    return instanceType ? GetOrCreate(instanceType).GetCtor(parameterType) : nullptr;
}

rt::Object Help::CreateInstaince(const rt::Type* instanceType, const rt::Object& parent) {
    if (!instanceType) return {};
    CacheType& cache = GetOrCreate(instanceType);
    const rt::ConstructorInfo* ctor = nullptr;
    // The parent travels in a one-element array on the stack: no shared
    // argument list, nothing allocated.
    const rt::Object one[] = {parent};
    // Stays empty unless a constructor for the parent is found, so the parameterless fallback
    // below is never handed the parent by mistake.
    std::span<const rt::Object> args;
    // Looks up by the parent's runtime type. If nothing fits, ctor is null again and the next line
    // tries the parameterless constructor, so a parent that cannot be passed is dropped without a
    // log line.
    if (!parent.IsNull() && (ctor = cache.GetCtor(parent.GetType()))) args = one;
    if (!ctor) ctor = cache.GetCtor();
    if (!ctor) {
        Log::Error("{0}: not find Constructor!", instanceType->Name());
        return {};
    }
    try {
        return ctor->Invoke(args);
    } catch (...) {
        Log::Error("type:{0}", instanceType->FullName());
        Log::Exception(std::current_exception());
        // Passed on after logging, so a null result means a missing type or constructor and not a
        // failed one.
        throw;
    }
}

// The order matters: abstract types leave first with null, and arrays, strings and int32 are
// answered directly, before the constructor check that is meant for classes.
rt::Object Help::Create(const rt::Type* type) {
    if (!type || type->IsAbstract()) return {};
    if (type->IsArray()) return rt::Object(rt::Array::New(type->ElementType(), 0));
    if (type->Kind() == rt::TypeKind::String) return rt::Object(std::string());
    if (type->PrimitiveKind() == rt::Prim::Int32) return rt::Object(int32_t(0));
    // Value types and constructed generics skip this check and go straight to CreateInstance. For
    // other classes a non-public parameterless constructor counts as none and raises the
    // exception.
    if (!type->IsValueType() && !type->GenericTypeDefinition()) {
        const rt::ConstructorInfo* ctor = type->GetDefaultConstructor();
        if (!ctor || !ctor->IsPublic())
            throw rt::MissingMemberException("No parameterless constructor defined for type '" + type->FullName() +
                                             "'.");
    }
    return type->CreateInstance();
}

// ---------------------------------------------------------------------------
// Type questions

bool Help::IsBaseType(const rt::Type* type) { return type && S().baseTypes.contains(type); }

bool Help::IsDefaultSerializableType(const rt::Type* type) {
    return type && DefaultSerializableType().contains(type);
}

// The walk begins at the base class, so isType(T, T) is false, and it follows base classes without
// looking at interfaces.
bool Help::isType(const rt::Type* source, const rt::Type* baseType) {
    if (!source || !baseType) return false;
    for (const rt::Type* t = source->BaseType(); t; t = t->BaseType())
        if (t == baseType) return true;
    return false;
}

// The same walk against several candidates at once; the nearest match ends it, and an empty set
// gives false.
bool Help::isType(const rt::Type* source, const std::unordered_set<const rt::Type*>& baseTypes) {
    if (!source) return false;
    for (const rt::Type* t = source->BaseType(); t; t = t->BaseType())
        if (baseTypes.contains(t)) return true;
    return false;
}

// The generic test keeps out a plain class that implements IList, for which GetElementByList would
// have no argument to read.
bool Help::isListType(const rt::Type* type) {
    static const rt::Type* ilist = CoreType("System.Collections.IList");
    return type && type->IsGenericType() && Implements(type, ilist);
}

bool Help::isDictionaryType(const rt::Type* type) {
    static const rt::Type* idict = CoreType("System.Collections.IDictionary");
    return type && type->IsGenericType() && Implements(type, idict);
}

// The element type must match exactly; a list of a derived class does not pass for its base class.
bool Help::isListType(const rt::FieldInfo* field, const rt::Type* elementType) {
    return field && isListType(field->FieldType()) && GetElementByList(field->FieldType()) == elementType;
}

bool Help::isArrayType(const rt::FieldInfo* field, const rt::Type* elementType) {
    return field && field->FieldType() && field->FieldType()->IsArray() &&
           field->FieldType()->ElementType() == elementType;
}

void Help::GetDictionaryKVType(const rt::Type* type, const rt::FieldInfo*, const rt::Type*& keyType,
                               const rt::Type*& valueType) {
    // Both outputs are cleared first, so a type with a single generic argument gives that as the
    // key and null as the value type. The field argument is not used.
    keyType = valueType = nullptr;
    if (!type) return;
    const auto& args = type->GenericArguments();
    if (args.size() > 0) keyType = args[0];
    if (args.size() > 1) valueType = args[1];
}

const rt::Type* Help::GetElementByList(const rt::FieldInfo* field) {
    return field ? GetElementByList(field->FieldType()) : nullptr;
}

const rt::Type* Help::GetElementByList(const rt::Type* type) {
    if (!type || type->GenericArguments().empty()) return nullptr;
    return type->GenericArguments()[0];
}

void Help::GetFieldsByType(const rt::Type* type, std::vector<const rt::FieldInfo*>& list) {
    GetFieldsByType(type, Instance | Public | NonPublic, list);
}

void Help::GetFieldsByType(const rt::Type* type, int flags, std::vector<const rt::FieldInfo*>& list) {
    if (!type) return;
    // Appends to the caller's list without clearing it. A field must match one flag of each pair:
    // Instance | Public (4 + 16 = 20) takes public instance fields, while Instance alone takes
    // nothing because no visibility is named.
    for (const rt::FieldInfo* f : type->GetFields((flags & Static) != 0)) {
        if (!(flags & (f->IsStatic() ? Static : Instance))) continue;
        if (!(flags & (f->IsPublic() ? Public : NonPublic))) continue;
        list.push_back(f);
    }
}

const std::vector<const rt::FieldInfo*>& Help::GetSerializeField(const rt::Type* type) {
    // One shared empty list answers for a null type, so the returned reference stays valid after
    // the call.
    static const std::vector<const rt::FieldInfo*> none;
    return type ? GetOrCreate(type).GetSerializeField() : none;
}

const std::vector<const rt::FieldInfo*>& Help::GetSerializeField(const rt::Object& obj) {
    return GetSerializeField(obj.GetType());
}

// Applies the storing rules field by field and appends the survivors in the order GetFieldsByType
// gave them. The last argument is ignored: instance fields of any visibility are examined. Arrays
// and lists yield nothing here, since their elements count and not their own fields.
void Help::GetSerializeField(const rt::Type* type, std::vector<const rt::FieldInfo*>& list, int) {
    if (!type || type->IsArray() || isListType(type)) return;
    static const rt::Type* nonSerialized = rt::TypeOf<rt::Ref<rt::NonSerializedAttribute>>();
    static const rt::Type* refType = rt::TypeOf<rt::Ref<RefType>>();
    static const rt::Type* ilSerializable = rt::TypeOf<rt::Ref<ILSerializable>>();
    const rt::Type* marker = SerializeFieldMarker();
    std::vector<const rt::FieldInfo*> fields;
    GetFieldsByType(type, fields);
    for (const rt::FieldInfo* f : fields) {
        const rt::Type* ft = f->FieldType();
        // The registry has no pointer-typed fields, so static fields are the
        // only ones of the first rule that can occur.
        if (f->IsStatic() || !ft) continue;
        if (IsDelegateField(ft)) continue;
        // Tested before visibility, so this attribute keeps a field out even when it is public or
        // carries the marker.
        if (f->IsDefined(nonSerialized)) continue;
        // With no marker available, public fields alone get past this line.
        if (!f->IsPublic() && !(marker && f->IsDefined(marker))) continue;
        // A RefType field bypasses IsSerializableType. Without an ILSerializable attribute it is
        // accepted as it is; with one, the named type must be in the registry, or the field is
        // logged and left out. The result thus depends on what is registered at the time of the
        // call.
        if (ft == refType) {
            rt::Object attr = f->GetCustomAttribute(ilSerializable);
            if (!attr.IsNull()) {
                const std::string& name = attr.As<rt::Ref<ILSerializable>>()->typeName;
                const rt::Type* held = nullptr;
                if (!TryGetTypeByFullName(name, held)) {
                    Log::Error("class:{0} field:{1} {2}不存在此类型!", f->DeclaringType()->Name(), f->Name(), name);
                    continue;
                }
            }
            list.push_back(f);
            continue;
        }
        if (IsSerializableType(ft, f)) list.push_back(f);
    }
}

bool Help::IsSerializableType(const rt::FieldInfo* field) { return field && IsSerializableType(field->FieldType(), field); }

bool Help::IsSerializableType(const rt::Type* type, const rt::FieldInfo*) {
    if (!type) return false;
    const rt::Type* engineObject = EngineObjectType();
    // These types are accepted at once, without a look at any element types. The engine type is
    // checked for null first, as it may not be registered.
    if (IsBaseType(type) || type->IsEnum() || (engineObject && (type == engineObject || type->IsSubclassOf(engineObject))) ||
        IsDefaultSerializableType(type) || type->IsSerializable())
        return true;
    // Accepted by declaration alone; the type of the value held at run time is not examined here.
    if (type->IsInterface() || type->IsAbstract()) return true;
    // Containers are judged by what they hold, step by step: a list of dictionaries passes only if
    // the key and value types of the inner dictionary pass. A missing element type arrives as null
    // and gives false.
    if (type->IsArray()) return IsSerializableType(type->ElementType());
    if (isListType(type)) return IsSerializableType(GetElementByList(type));
    if (isDictionaryType(type)) {
        const rt::Type *k = nullptr, *v = nullptr;
        GetDictionaryKVType(type, nullptr, k, v);
        return IsSerializableType(k) && IsSerializableType(v);
    }
    return false;
}

void Help::SetSerializeFieldMarker(const rt::Type* marker) noexcept {
    // The release store pairs with the acquire load in SerializeFieldMarker, so a thread that
    // reads the pointer also sees what was written before it was set.
    g_serializeFieldMarker.store(marker, std::memory_order_release);
}
const rt::Type* Help::SerializeFieldMarker() noexcept {
    if (const rt::Type* set = g_serializeFieldMarker.load(std::memory_order_acquire)) return set;
    // Looked up once, on the first call without a marker set, and kept. It can be null when the
    // engine's attribute is not registered, so callers must check the result.
    static const rt::Type* engineMarker = rt::TypeOf<rt::Ref<engine::SerializeField>>();
    return engineMarker;
}

}  // namespace zel::IL
