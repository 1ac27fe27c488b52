/*
 * Wraps either a registered method or a C++ function as one callable object, recording at creation
 * the names that Describe prints.
 */
#include "runtime/Delegate.h"

namespace rt {

Ref<Delegate> Delegate::Bind(const MethodInfo* method, Object target) {
    if (!method) throw ArgumentException("Delegate to a null method.");
    Ref<Delegate> d(new Delegate());
    d->SetRuntimeType(TypeOf<Ref<Delegate>>());
    d->method_ = method;
    // A static method's target is dropped, so Describe reports it as "null".
    if (!method->IsStatic()) d->target_ = std::move(target);
    d->declaringName_ = method->DeclaringType()->Name();
    d->methodName_ = method->Name();
    return d;
}

Ref<Delegate> Delegate::FromFunction(Fn fn, std::string declaringType, std::string method, Object target) {
    Ref<Delegate> d(new Delegate());
    d->SetRuntimeType(TypeOf<Ref<Delegate>>());
    d->fn_ = std::move(fn);
    d->target_ = std::move(target);
    d->declaringName_ = std::move(declaringType);
    d->methodName_ = std::move(method);
    return d;
}

Object Delegate::Invoke(std::span<const Object> args) const {
    // Only Bind sets method_, so it tells the two kinds apart. With an empty function given to
    // FromFunction, the call below throws std::bad_function_call.
    if (method_) return method_->Invoke(target_, args);
    return fn_(args);
}

std::string Delegate::TargetInfo(const Object& target) {
    if (target.IsNull()) return "null";
    return Format("type:{0} value:{1}", target.GetType()->Name(), target.ToString());
}

std::string Delegate::Describe() const {
    return Format("method target:{0} {1}.{2}", TargetInfo(target_), declaringName_, methodName_);
}

}  // namespace rt
