#pragma once
// StaticRef: object creation and member reads by name straight on the
// registry, without the caches of the hot-type registry.
#include <span>
#include <string_view>
#include <vector>

#include "runtime/Object.h"
#include "runtime/Type.h"

class StaticRef {
public:
    static const std::vector<rt::Object> Empty;

    // With arguments: the public constructor whose parameter types equal the
    // run-time types of the arguments; without: the public parameterless one.
    // No such constructor, or a null argument, raises to the caller.
    static rt::Object Create(const rt::Type* type, std::span<const rt::Object> objs = {});
    // Calls the static method of that name without arguments. No such
    // method: nothing. A failure inside is logged.
    static void InvokeMethod(const rt::Type* type, std::string_view name);
    // Instance members when `obj` is given, static members when it is null,
    // searched from `type` up its bases. Misses and failures are logged, null returned.
    static rt::Object GetField(const rt::Type* type, std::string_view name, const rt::Object& obj);
    static rt::Object GetProperty(const rt::Type* type, std::string_view name, const rt::Object& obj);
};
