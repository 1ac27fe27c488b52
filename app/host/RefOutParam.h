#pragma once
// IL::RefOutParam<T>: a boxed by-reference argument. A delegate that hot code
// implements receives it and writes its result into `value`. The framework
// registers the forms for int and float.
#include "runtime/Object.h"

namespace IL {

template <class T>
class RefOutParam final : public rt::Instance {
public:
    RefOutParam() = default;
    explicit RefOutParam(T v) : value(std::move(v)) {}
    T value{};
};

}  // namespace IL
