#pragma once
// The type the call benchmarks call: out-of-line virtuals with two
// implementations, so the direct call stays a real indirect call.
#include "runtime/Builder.h"

namespace benchsupport {

class Target : public rt::Instance {
public:
    int value = 1;
    [[gnu::noinline]] virtual int Call0() { return value; }
    [[gnu::noinline]] virtual int Call1(int a) { return value + a; }
    [[gnu::noinline]] virtual int Call4(int a, int b, int c, int d) { return value + a + b + c + d; }
};
class OtherTarget : public Target {
public:
    [[gnu::noinline]] int Call0() override { return 2; }
    [[gnu::noinline]] int Call1(int a) override { return a; }
    [[gnu::noinline]] int Call4(int a, int, int, int d) override { return a * d; }
};

inline rt::Ref<Target> MakeTarget() {
    static volatile bool other = false;
    if (other) return rt::New<OtherTarget>();
    return rt::New<Target>();
}

}  // namespace benchsupport
