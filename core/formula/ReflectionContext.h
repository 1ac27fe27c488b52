#pragma once
// A context over an object's public members by name, through the runtime
// registry: a variable is a public property whose value is a double, an
// evaluated call a public method taking and returning doubles. Node calls
// are never handled.
#include "core/formula/Node.h"
#include "runtime/Object.h"

namespace SimpleExpressionEngine {

class ReflectionContext : public IContext {
public:
    explicit ReflectionContext(rt::Object target) : _targetObject(std::move(target)) {}

    // A missing property raises rt::InvalidDataException
    // "Unknown variable: '{name}'"; a value that is not a double
    // rt::InvalidCastException; a null target rt::NullReferenceException.
    double ResolveVariable(const std::string& name) override;
    // A missing method raises rt::InvalidDataException
    // "Unknown function: '{name}'"; a wrong argument count or type what the
    // call raises.
    double CallFunction(const std::string& name, const std::vector<double>& values) override;
    bool CallFunction(const std::string&, const NodeList&, double& value) override {
        value = 0;
        return false;
    }

private:
    rt::Object _targetObject;
};

}  // namespace SimpleExpressionEngine
