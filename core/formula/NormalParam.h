#pragma once
// Contexts of the configuration side: named registries chained to a fallback
// context (NormalParam) and three callbacks (SimpleContext), with the
// built-in functions.
//
// Built-ins (names exact; extra arguments ignored): max and min (0 for no
// argument), floor, ceil, round (halves away from zero), pow, int (toward
// zero into the 32-bit range; beyond it the nearest limit, an infinity gives
// -2147483648, NaN 0). Too few arguments raise rt::IndexOutOfRangeException.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/formula/Node.h"
#include "core/tables/ConfigDictionary.h"

namespace Config {

using SimpleExpressionEngine::IContext;
using SimpleExpressionEngine::NodeList;

// True when `name` is a built-in, with its result in `result`.
bool CallBuiltin(const std::string& name, const std::vector<double>& values, double& result);

class NormalParam : public IContext {
public:
    using Param = std::function<double()>;
    using Func = std::function<double(const std::vector<double>&)>;
    using DataFunc = std::function<double(const NodeList&)>;

    NormalParam() = default;
    explicit NormalParam(std::shared_ptr<IContext> fallback) : agent(std::move(fallback)) {}

    // The fallback context, fixed at construction (so a chain cannot loop).
    const std::shared_ptr<IContext> agent;
    BF::ConfigDictionary<std::string, Param> GetParam;
    BF::ConfigDictionary<std::string, Func> GetFunc;
    BF::ConfigDictionary<std::string, DataFunc> GetDataFunc;

    // Register; a name already in that registry raises rt::ArgumentException
    // "An item with the same key has already been added. Key: {name}".
    void AddParam(const std::string& name, Param getter);
    void AddFunc(const std::string& name, Func function);
    void AddFunc(const std::string& name, DataFunc function);
    // Register or replace.
    void SetParam(const std::string& name, Param getter) { GetParam[name] = std::move(getter); }
    void SetFunc(const std::string& name, Func function) { GetFunc[name] = std::move(function); }
    void SetFunc(const std::string& name, DataFunc function) { GetDataFunc[name] = std::move(function); }
    // Empties the three registries; the agent stays.
    void Release();

    // A registered getter, else the agent; with neither logs
    // "ResolveVariable:{0} not find!" and gives 0.
    double ResolveVariable(const std::string& name) override;
    // A registered function, else the agent's answer, else a built-in; with
    // none logs "fun:{0} not find!" and gives 0.
    double CallFunction(const std::string& name, const std::vector<double>& values) override;
    // A registered node function, else the agent's answer, else false.
    bool CallFunction(const std::string& name, const NodeList& nodes, double& value) override;
};

class SimpleContext : public IContext {
public:
    std::function<double(const std::string&)> resolveVariable;
    std::function<double(const std::string&, const std::vector<double>&)> function;
    std::function<double(const std::string&, const NodeList&)> functionNode;  // may be empty

    // An unset resolveVariable (or function, for a name that is no
    // built-in) raises rt::NullReferenceException.
    double ResolveVariable(const std::string& name) override;
    // The built-ins first, then `function`.
    double CallFunction(const std::string& name, const std::vector<double>& values) override;
    // `functionNode` when set (true), else false with 0.
    bool CallFunction(const std::string& name, const NodeList& nodes, double& value) override;
};

}  // namespace Config
