// A module whose static initialisation throws: the load must fail with a
// message, and the process must go on.
#include <stdexcept>

#include "runtime/Builder.h"

namespace {
struct Refuses {
    Refuses() { throw std::runtime_error("static set-up refused"); }
};
const Refuses refuses;
}  // namespace

DURU_HOT_MODULE("ThrowingInit") {
    (void)m;
}
