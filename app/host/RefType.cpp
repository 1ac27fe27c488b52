/*
 * Gives access by name to the fields, properties and methods of an instance, through pooled
 * handles. The Create functions take a handle and fill in its type, name and instance; Free
 * empties it and may return it to the pool. An access looks the member up in the type's CacheType
 * and then mostly runs through Use, which turns a missing member or an exception into null. The
 * pool has its own lock; the handles themselves have none here.
 */
#include "app/host/RefType.h"

#include <mutex>
#include <type_traits>
#include <vector>

#include "app/host/ILHelp.h"
#include "core/log/Log.h"
#include "runtime/Builder.h"

namespace zel {

namespace {

// The handle pool: Create and Free may come from any thread.
struct Pool {
    std::mutex mutex;
    std::vector<rt::Ref<RefType>> handles;
};
Pool& ThePool() {
    static Pool* pool = new Pool();  // never destroyed: handles may be freed during exit
    return *pool;
}

}  // namespace

// Hands out the handle freed last, or a new one made after the lock is released. Pooled handles
// were emptied by Free, so a Create function sets only the parts it needs.
rt::Ref<RefType> RefType::Take() {
    Pool& p = ThePool();
    {
        std::lock_guard lock(p.mutex);
        if (!p.handles.empty()) {
            rt::Ref<RefType> h = std::move(p.handles.back());
            p.handles.pop_back();
            return h;
        }
    }
    return rt::New<RefType>();
}

// A snapshot: other threads may change the pool as soon as the lock is released.
size_t RefType::PooledCount() {
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    return p.handles.size();
}

void RefType::Free(rt::Ref<RefType>& handle) {
    if (!handle) return;
    // The caller's reference is moved out first, so that a count of 1 below means h is the only
    // holder. Release runs before the lock is taken, which keeps the letting go of the instance
    // outside it.
    rt::Ref<RefType> h(std::move(handle));
    h->Release();
    if (h->RefCountValue() != 1) return;  // someone else still holds it: emptied, not reused
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    p.handles.push_back(std::move(h));
}

void RefType::Release() noexcept {
    instance = rt::Object();
    fullType.clear();
    type = nullptr;
    // Clearing the pointer is enough to force a new lookup, so the stored generation can stay as
    // it is.
    cache_ = nullptr;
}

// Keeps the type's CacheType between calls and fetches it again when IL::Help reports another
// generation, so a pointer from an older generation is not used. Gives null for a handle without a
// type, which makes every lookup by name come back empty.
CacheType* RefType::Cache() const {
    if (!type) return nullptr;
    // Read before GetOrCreate: if the generation changes in between, the older number is stored
    // and the next call looks again.
    uint32_t generation = IL::Help::Generation();
    if (!cache_ || cacheGeneration_ != generation) {
        cache_ = &IL::Help::GetOrCreate(type);
        cacheGeneration_ = generation;
    }
    return cache_;
}

const rt::FieldInfo* RefType::FindField(std::string_view name) const {
    CacheType* c = Cache();
    return c ? c->GetField(name) : nullptr;
}
const rt::PropertyInfo* RefType::FindProperty(std::string_view name) const {
    CacheType* c = Cache();
    return c ? c->GetProperty(name) : nullptr;
}
const rt::MethodInfo* RefType::FindMethod(std::string_view name) const {
    CacheType* c = Cache();
    return c ? c->GetMethod(name) : nullptr;
}

// Keeps the requested name even when no such type is found, so later messages about missing
// members can still show it. The handle itself is never null; only its type and instance may be. A
// null `param` pointer is passed on as a null object.
rt::Ref<RefType> RefType::CreateByName(std::string_view fullType, const rt::Object* param) {
    rt::Ref<RefType> h = Take();
    h->fullType = std::string(fullType);
    h->type = IL::Help::GetTypeByFullName(fullType);
    if (h->type) h->instance = IL::Help::CreateInstaince(h->type, param ? *param : rt::Object());
    return h;
}

rt::Ref<RefType> RefType::Create(const rt::Type* type, const rt::Object& param) {
    rt::Ref<RefType> h = Take();
    h->type = type;
    h->fullType = type ? type->FullName() : std::string();
    h->instance = IL::Help::CreateInstaince(type, param);
    return h;
}

// Wraps an existing object without creating anything; the type is the object's own runtime type,
// and a null object gives a handle without type or name.
rt::Ref<RefType> RefType::Create(const rt::Object& instance) {
    rt::Ref<RefType> h = Take();
    h->instance = instance;
    h->type = instance.GetType();
    h->fullType = h->type ? h->type->FullName() : std::string();
    return h;
}

// The unnamed bool only selects this overload. No instance is created, so the handle knows its
// type but its instance stays null.
rt::Ref<RefType> RefType::Create(bool, const rt::Type* type) {
    rt::Ref<RefType> h = Take();
    h->type = type;
    h->fullType = type ? type->FullName() : std::string();
    return h;
}

namespace {
const std::string& ShortName(const rt::Type* t) {
    static const std::string none = "null";
    return t ? t->Name() : none;
}
// Here {0} is the handle's full type name, which is known even when the type was not found; the
// exception message in Use gives the short name instead.
constexpr const char* kFieldMissing = "type:{0} field:{1} not find!";
constexpr const char* kPropertyMissing = "type:{0} Property:{1} not find!";
constexpr const char* kMethodMissing = "type:{0} method:{1} not find!";
}  // namespace

// The shared path of the accessors: `member` is the lookup's result, `missing` the message for a
// null one (itself null to stay silent), `what` the operation named when `op` raises.
template <class M, class Op>
rt::Object RefType::Use(const M* member, std::string_view name, const char* missing, const char* what, Op op) const {
    if (!member) {
        if (missing) Log::Error(missing, fullType, name);
        return {};
    }
    try {
        // Setters return void, which cannot be passed on as an object, so they give null; the
        // getters and calls return their result.
        if constexpr (std::is_void_v<decltype(op(member))>) {
            op(member);
            return {};
        } else {
            return op(member);
        }
    } catch (...) {
        Log::Error(std::string(what) + " type:{0} name:{1}", ShortName(type), name);
        Log::Exception(std::current_exception());
        return {};
    }
}

// ---- fields

rt::Object RefType::GetField(std::string_view name) const {
    return Use(FindField(name), name, kFieldMissing, "GetField", [&](auto* f) { return f->GetValue(instance); });
}
void RefType::SetField(std::string_view name, const rt::Object& value) const {
    Use(FindField(name), name, kFieldMissing, "SetField", [&](auto* f) { f->SetValue(instance, value); });
}
// The Try forms leave out only the message about a missing member; an exception during the access
// is still logged.
rt::Object RefType::TryGetField(std::string_view name) const {
    return Use(FindField(name), name, nullptr, "TryGetField", [&](auto* f) { return f->GetValue(instance); });
}
void RefType::TrySetField(std::string_view name, const rt::Object& value) const {
    Use(FindField(name), name, nullptr, "TrySetField", [&](auto* f) { f->SetValue(instance, value); });
}

// ---- properties

rt::Object RefType::GetProperty(std::string_view name) const {
    return Use(FindProperty(name), name, kPropertyMissing, "GetProperty",
               [&](auto* p) { return p->GetValue(instance); });
}
void RefType::SetProperty(std::string_view name, const rt::Object& value) const {
    Use(FindProperty(name), name, kPropertyMissing, "SetProperty", [&](auto* p) { p->SetValue(instance, value); });
}
rt::Object RefType::TryGetProperty(std::string_view name) const {
    return Use(FindProperty(name), name, nullptr, "TryGetProperty", [&](auto* p) { return p->GetValue(instance); });
}

void RefType::TrySetProperty(std::string_view name, const rt::Object& value) const {
    const rt::PropertyInfo* p = FindProperty(name);
    // A missing property is skipped silently, as in the other Try forms.
    if (!p) return;
    try {
        p->SetValue(instance, value);
    } catch (...) {
        // This one also names the value's type and the property's.
        static const std::string null = "null";
        // A null value has no type, so the message needs a word to stand in for it.
        const rt::Type* vt = value.GetType();
        const rt::Type* pt = p->PropertyType();
        Log::Error("TrySetProperty type:{0} name:{1} type:{2} propertyType:{3}", ShortName(type), name,
                   vt ? vt->FullName() : null, pt ? pt->FullName() : null);
        Log::Exception(std::current_exception());
    }
}

// ---- methods

rt::Object RefType::Call(std::string_view name, std::span<const rt::Object> args, bool quiet, const char* what) const {
    // A null result can mean a missing method, an exception or a method that gave null;
    // TryGetMethod tells the first case apart.
    return Use(FindMethod(name), name, quiet ? nullptr : kMethodMissing, what,
               [&](auto* m) { return m->Invoke(instance, args); });
}

rt::Object RefType::InvokeMethodReturn(std::string_view name, std::span<const rt::Object> args) const {
    return Call(name, args, false, "InvokeMethodReturn");
}

rt::Object RefType::TryInvokeMethodReturn(std::string_view name, std::span<const rt::Object> args) const {
    return Call(name, args, true, "TryInvokeMethodReturn");
}

// Only looks the method up, without a log entry; the result can be passed to
// RefMethodInfo::InvokeMethod together with the instance.
const rt::MethodInfo* RefType::TryGetMethod(std::string_view name) const { return FindMethod(name); }

}  // namespace zel

// Instance and FullName are the members registered for access by name; creating and freeing
// handles is not among them.
DURU_REGISTER_TYPES(RegisterRefType) {
    rt::Class<zel::RefType>(m, "zel.RefType")
        .Property("Instance", &zel::RefType::Instance)
        .Property("FullName", &zel::RefType::FullName);
}
