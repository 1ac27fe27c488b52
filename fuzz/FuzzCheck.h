#pragma once
// A property every input must keep: a failure stops the fuzzer with a crash
// it records, even in builds without assertions.
namespace fuzz {

inline void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace fuzz
