/*
 * Resolves formula names against a runtime object: variables become property reads and calls
 * become method invocations, with results converted to double. Both paths look the member up again
 * on each evaluation and go through TypeOf, which refuses a null target.
 */
#include "core/formula/ReflectionContext.h"

#include "runtime/GZipStream.h"
#include "runtime/Type.h"
#include "runtime/TypeErrors.h"

namespace SimpleExpressionEngine {

namespace {
const rt::Type& TypeOf(const rt::Object& target) {
    if (target.IsNull() || !target.GetType()) throw rt::NullReferenceException();
    return *target.GetType();
}
}  // namespace

double ReflectionContext::ResolveVariable(const std::string& name) {
    const rt::PropertyInfo* p = TypeOf(_targetObject).GetProperty(name);
    // A non-public or write-only property gives the same error as an unknown name.
    if (!p || !p->IsPublic() || !p->CanRead()) throw rt::InvalidDataException("Unknown variable: '" + name + "'");
    return p->GetValue(_targetObject).As<double>();
}

double ReflectionContext::CallFunction(const std::string& name, const std::vector<double>& values) {
    const rt::MethodInfo* m = TypeOf(_targetObject).GetMethod(name);
    if (!m || !m->IsPublic()) throw rt::InvalidDataException("Unknown function: '" + name + "'");
    std::vector<rt::Object> args;
    args.reserve(values.size());
    for (double v : values) args.emplace_back(v);
    return m->Invoke(_targetObject, args).As<double>();
}

}  // namespace SimpleExpressionEngine
