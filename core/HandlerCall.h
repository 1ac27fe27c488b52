#pragma once
// The shared body of every handler: call the bound callback with its values
// inside a catch-all; an exception is logged and reported as failure.
#include <exception>
#include <functional>
#include <optional>
#include <tuple>

#include "core/Log.h"

namespace BF::detail {

// Returns false when the callback threw.
template <class Fn, class Values>
bool CallBound(Fn& fun, std::optional<Values>& values) noexcept {
    try {
        std::apply(fun, *values);
        return true;
    } catch (...) {
        Log::Exception(std::current_exception());
        return false;
    }
}

// A predicate's result; false when it threw.
template <class Fn, class Values>
bool CallPredicate(Fn& fun, std::optional<Values>& values) noexcept {
    try {
        return std::apply(fun, *values);
    } catch (...) {
        Log::Exception(std::current_exception());
        return false;
    }
}

}  // namespace BF::detail
