/*
 * Answers the variable and function lookups that formula evaluation makes. NormalParam searches
 * its own registries and then hands over to its agent; without an agent it falls back on the
 * built-ins for evaluated calls, and logs a name it cannot resolve. SimpleContext tries the
 * built-ins before its callback. NodeFunctionCall asks the node overload first and the value
 * overload only after a false.
 */
#include "core/formula/NormalParam.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/log/Log.h"
#include "runtime/Number.h"
#include "runtime/TypeErrors.h"

namespace Config {

namespace {

double Arg(const std::vector<double>& values, size_t i) {
    // For pow(2) the second lookup has i = 1 with one value, and ends here instead of reading past
    // the vector.
    if (i >= values.size()) throw rt::IndexOutOfRangeException("Index was outside the bounds of the array.");
    return values[i];
}

// NaN wins, as in the runtime's Math.Max / Math.Min.
double Max(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? std::nan("") : (a > b ? a : b); }
double Min(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? std::nan("") : (a < b ? a : b); }

double ToInt32(double v) {
    if (std::isnan(v)) return 0;
    // Both infinities leave here, so plus infinity gives the minimum, while a finite 3e9 reaches
    // the clamps below and gives 2147483647. In range, -2.7 becomes -2.
    if (std::isinf(v)) return double(std::numeric_limits<int32_t>::min());
    const double t = std::trunc(v);
    if (t > double(std::numeric_limits<int32_t>::max())) return double(std::numeric_limits<int32_t>::max());
    if (t < double(std::numeric_limits<int32_t>::min())) return double(std::numeric_limits<int32_t>::min());
    return t;
}

}  // namespace

bool CallBuiltin(const std::string& name, const std::vector<double>& values, double& result) {
    if (name == "max" || name == "min") {
        const bool max = name == "max";
        double v = values.empty() ? 0 : values[0];
        // For max(3,7,5) v goes 3, 7, 7. Once v is NaN it stays NaN, as both helpers pass it on.
        for (size_t i = 1; i < values.size(); ++i) v = max ? Max(v, values[i]) : Min(v, values[i]);
        result = v;
    } else if (name == "floor") {
        result = std::floor(Arg(values, 0));
    } else if (name == "ceil") {
        result = std::ceil(Arg(values, 0));
    } else if (name == "round") {
        result = rt::RoundHalfAwayFromZero(Arg(values, 0));
    } else if (name == "pow") {
        const double x = Arg(values, 0);
        result = std::pow(x, Arg(values, 1));
    } else if (name == "int") {
        result = ToInt32(Arg(values, 0));
    } else {
        // The result is left untouched for an unknown name, so callers read it only after true.
        return false;
    }
    return true;
}

void NormalParam::AddParam(const std::string& name, Param getter) {
    if (!GetParam.emplace(name, std::move(getter)).second) BF::detail::ThrowDuplicateKey(name);
}

void NormalParam::AddFunc(const std::string& name, Func function) {
    if (!GetFunc.emplace(name, std::move(function)).second) BF::detail::ThrowDuplicateKey(name);
}

void NormalParam::AddFunc(const std::string& name, DataFunc function) {
    if (!GetDataFunc.emplace(name, std::move(function)).second) BF::detail::ThrowDuplicateKey(name);
}

void NormalParam::Release() {
    GetParam.clear();
    GetFunc.clear();
    GetDataFunc.clear();
}

double NormalParam::ResolveVariable(const std::string& name) {
    // An entry holding an empty std::function counts as missing and falls through to the agent,
    // since calling it would throw.
    if (auto it = GetParam.find(name); it != GetParam.end() && it->second) return it->second();
    if (agent) return agent->ResolveVariable(name);
    ::Log::Error("ResolveVariable:{0} not find!", name);
    return 0;
}

double NormalParam::CallFunction(const std::string& name, const std::vector<double>& values) {
    if (auto it = GetFunc.find(name); it != GetFunc.end() && it->second) return it->second(values);
    // The agent's answer is final, even a 0 for an unknown name, so the built-ins below serve only
    // the end of a chain. A registered function named max is found earlier and hides the built-in.
    if (agent) return agent->CallFunction(name, values);
    double result = 0;
    if (CallBuiltin(name, values, result)) return result;
    ::Log::Error("fun:{0} not find!", name);
    return 0;
}

bool NormalParam::CallFunction(const std::string& name, const NodeList& nodes, double& value) {
    if (auto it = GetDataFunc.find(name); it != GetDataFunc.end() && it->second) {
        // The handler receives the nodes but no context, so it must bring its own if it wants to
        // evaluate them.
        value = it->second(nodes);
        return true;
    }
    if (agent) return agent->CallFunction(name, nodes, value);
    value = 0;
    return false;
}

double SimpleContext::ResolveVariable(const std::string& name) {
    if (!resolveVariable) throw rt::NullReferenceException();
    return resolveVariable(name);
}

double SimpleContext::CallFunction(const std::string& name, const std::vector<double>& values) {
    double result = 0;
    // This order means the callback cannot replace a built-in, and that a formula using only
    // built-ins works with no callback set.
    if (CallBuiltin(name, values, result)) return result;
    if (!function) throw rt::NullReferenceException();
    return function(name, values);
}

bool SimpleContext::CallFunction(const std::string& name, const NodeList& nodes, double& value) {
    // Once set, functionNode takes over each call a NodeFunctionCall makes, built-in names
    // included, because true ends the lookup.
    if (functionNode) {
        value = functionNode(name, nodes);
        return true;
    }
    value = 0;
    return false;
}

}  // namespace Config
