/*
 * Creates objects, calls static methods and reads fields or properties by name through rt type
 * metadata. Create throws when it finds no usable constructor; the other methods return an empty
 * result or do nothing, and log what goes wrong once a type is given, except that InvokeMethod is
 * silent about a missing method. GetField and GetProperty share Find, which walks from the given
 * type up its bases.
 */
#include "app/host/StaticRef.h"

#include "core/log/Log.h"

const std::vector<rt::Object> StaticRef::Empty;

rt::Object StaticRef::Create(const rt::Type* type, std::span<const rt::Object> objs) {
    if (!type) throw rt::ArgumentException("StaticRef.Create: no type");
    if (objs.empty()) {
        const rt::ConstructorInfo* ctor = type->GetDefaultConstructor();
        if (!ctor || !ctor->IsPublic())
            throw rt::MissingMemberException("No parameterless constructor defined for type '" + type->FullName() + "'.");
        return ctor->Invoke({});
    }
    std::vector<const rt::Type*> types;
    for (const rt::Object& o : objs) {
        // Constructors are matched on the arguments' run-time types, and a null has none to offer.
        if (o.IsNull()) throw rt::NullReferenceException();
        types.push_back(o.GetType());
    }
    const rt::ConstructorInfo* ctor = type->GetConstructor(types);
    if (!ctor || !ctor->IsPublic())
        throw rt::MissingMemberException("Constructor on type '" + type->FullName() + "' not found.");
    return ctor->Invoke(objs);
}

void StaticRef::InvokeMethod(const rt::Type* type, std::string_view name) {
    if (!type) return;
    const rt::MethodInfo* method = nullptr;
    for (const rt::MethodInfo* m : type->GetMethods(name))
        if (m->IsStatic()) {
            method = m;
            break;
        }
    if (!method) return;
    // The catch-all also keeps exceptions thrown by the called method itself away from the caller.
    try {
        method->Invoke({}, {});
    } catch (...) {
        Log::Error("StaticRef.InvokeMethod type:{0} name:{1}", type->Name(), name);
        Log::Exception(std::current_exception());
    }
}

namespace {

// The member of that name and kind (static or instance), from `type` up.
template <class M, class List>
const M* Find(const rt::Type* type, std::string_view name, bool isStatic, List (rt::Type::*declared)() const) {
    // The nearest declaration wins, so a member in a derived type hides one of the same name in a
    // base. One with the right name but the wrong kind is passed over and the search goes on.
    for (const rt::Type* t = type; t; t = t->BaseType())
        for (const auto& m : (t->*declared)())
            if (m->Name() == name && m->IsStatic() == isStatic) return m.get();
    return nullptr;
}

}  // namespace

rt::Object StaticRef::GetField(const rt::Type* type, std::string_view name, const rt::Object& obj) {
    if (!type) return {};
    // A null obj asks for a static field, so an instance field looked up with null ends in the
    // "not find" log below.
    const rt::FieldInfo* f = Find<rt::FieldInfo>(type, name, obj.IsNull(), &rt::Type::DeclaredFields);
    if (!f) {
        Log::Error("type:{0} field:{1} not find!", type->FullName(), name);
        return {};
    }
    try {
        return f->GetValue(obj);
    } catch (...) {
        Log::Error("GetField type:{0} name:{1}", type->Name(), name);
        Log::Exception(std::current_exception());
        return {};
    }
}

rt::Object StaticRef::GetProperty(const rt::Type* type, std::string_view name, const rt::Object& obj) {
    if (!type) return {};
    const rt::PropertyInfo* p = Find<rt::PropertyInfo>(type, name, obj.IsNull(), &rt::Type::DeclaredProperties);
    if (!p) {
        Log::Error("type:{0} Property:{1} not find!", type->FullName(), name);
        return {};
    }
    try {
        return p->GetValue(obj);
    } catch (...) {
        Log::Error("GetProperty type:{0} name:{1}", type->Name(), name);
        Log::Exception(std::current_exception());
        return {};
    }
}
