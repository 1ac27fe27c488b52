#pragma once
// Converters between boxed values, keyed by source and destination type. The
// message codec passes decoded list elements and dictionary keys through
// Switch, so a decoded int can land in a list of bytes.
#include <functional>

#include "runtime/Object.h"
#include "runtime/Type.h"

namespace BF {

class TypeHelp {
public:
    using Converter = std::function<rt::Object(const rt::Object&)>;

    // `self` converted to `dst` when a converter is registered for
    // (run-time type of self, dst); otherwise `self` unchanged. Null and the
    // root object type give `self` back.
    static rt::Object Switch(const rt::Object& self, const rt::Type* dst);

    // A converter that unboxes S, applies `fun` and boxes the result as D.
    template <class S, class D, class F>
    static void Reg(F fun) {
        Reg(rt::TypeOf<S>(), rt::TypeOf<D>(),
            [fun](const rt::Object& v) { return rt::Object(static_cast<D>(fun(v.template As<S>()))); });
    }
    // A converter that only re-types a reference: null stays null, an
    // instance of D (or of a type derived from it) passes unchanged, anything
    // else raises InvalidCastException.
    template <class S, class D>
    static void Reg() {
        RegRetype(rt::TypeOf<S>(), rt::TypeOf<D>());
    }
    static void RegRetype(const rt::Type* src, const rt::Type* dst);
    // A second converter for one pair raises rt::ArgumentException.
    static void Reg(const rt::Type* src, const rt::Type* dst, Converter fun);
};

}  // namespace BF
