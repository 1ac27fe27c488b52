#pragma once
// Runs a routine to its end as the frame runner would, nested routines
// inline; a routine that takes more than `most` steps stops the fuzzer (a
// loop that never ends is a fault). Exceptions pass on to the caller.
#include "FuzzCheck.h"
#include "runtime/Routine.h"

namespace fuzz {

inline int StepAll(rt::Routine& r, int most = 1000000) {
    int steps = 0;
    while (r.MoveNext()) {
        Check(++steps < most);
        if (r.Current().kind() == rt::YieldValue::Kind::Nested) {
            rt::Routine inner = r.Current().TakeNested();
            steps += StepAll(inner, most - steps);
        }
    }
    return steps;
}

}  // namespace fuzz
