/*
 * Keeps a process-wide two-level table of converters, source type first and destination type
 * second, and applies them to boxed values. Table builds the store on first use with the int32
 * converters already in it; Reg and RegRetype add to it through Add under an exclusive lock, and
 * Switch looks a pair up under a shared one. Types are matched exactly, so a converter registered
 * for a base type is not found for a derived value.
 */
#include "app/host/TypeHelp.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace BF {

namespace {

// Registration happens at start-up and from hot code, Switch on decoding
// threads: the table is read under a shared lock.
struct Swiths {
    std::shared_mutex mutex;
    std::unordered_map<const rt::Type*, std::unordered_map<const rt::Type*, TypeHelp::Converter>> bySource;

    void Add(const rt::Type* src, const rt::Type* dst, TypeHelp::Converter fun) {
        std::unique_lock lock(mutex);
        auto& inner = bySource[src];
        // emplace leaves an existing entry alone, so the first converter stays in force when a
        // duplicate raises.
        if (!inner.emplace(dst, std::move(fun)).second)
            throw rt::ArgumentException("An item with the same key has already been added. Key: " +
                                        (dst ? dst->FullName() : std::string("null")));
    }
};

// The local static makes the set-up run once even if threads race to it. The built-ins go in
// through t.Add, since Reg would call Table again during its own initialization.
Swiths& Table() {
    static Swiths* table = [] {
        static Swiths t;
        // Built-in converters, in this order.
        t.Add(rt::TypeOf<int32_t>(), rt::TypeOf<uint8_t>(),
              [](const rt::Object& v) { return rt::Object(uint8_t(v.As<int32_t>())); });
        // The narrowing casts keep the low bits: 300 becomes the uint8 44 in the converter above,
        // and 200 becomes the int8 -56 here.
        t.Add(rt::TypeOf<int32_t>(), rt::TypeOf<int8_t>(),
              [](const rt::Object& v) { return rt::Object(int8_t(v.As<int32_t>())); });
        t.Add(rt::TypeOf<int32_t>(), rt::TypeOf<uint16_t>(),
              [](const rt::Object& v) { return rt::Object(uint16_t(v.As<int32_t>())); });
        t.Add(rt::TypeOf<int32_t>(), rt::TypeOf<int16_t>(),
              [](const rt::Object& v) { return rt::Object(int16_t(v.As<int32_t>())); });
        t.Add(rt::TypeOf<int32_t>(), rt::TypeOf<double>(),
              [](const rt::Object& v) { return rt::Object(double(v.As<int32_t>())); });
        return &t;
    }();
    return *table;
}

}  // namespace

rt::Object TypeHelp::Switch(const rt::Object& self, const rt::Type* dst) {
    if (self.kind() == rt::ObjectKind::Null || dst == rt::TypeOf<rt::Object>()) return self;
    const rt::Type* src = self.GetType();
    if (src == dst) return self;
    Swiths& table = Table();
    const Converter* fun = nullptr;
    {
        // The lock covers only the lookup, so a converter may itself call Switch or Reg.
        std::shared_lock lock(table.mutex);
        if (auto it = table.bySource.find(src); it != table.bySource.end())
            if (auto jt = it->second.find(dst); jt != it->second.end()) fun = &jt->second;
    }
    // Converters are never removed, so the entry outlives the lock.
    return fun ? (*fun)(self) : self;
}

void TypeHelp::Reg(const rt::Type* src, const rt::Type* dst, Converter fun) { Table().Add(src, dst, std::move(fun)); }

void TypeHelp::RegRetype(const rt::Type* src, const rt::Type* dst) {
    Table().Add(src, dst, [dst](const rt::Object& v) {
        if (v.IsNull() || (dst && dst->IsAssignableFrom(v.GetType()))) return v;
        throw rt::InvalidCastException("Unable to cast object of type '" + v.GetType()->FullName() +
                                       "' to type '" + (dst ? dst->FullName() : std::string("null")) + "'.");
    });
}

}  // namespace BF
