// A module whose registration fails.
#include <stdexcept>

#include "runtime/Builder.h"

DURU_HOT_MODULE("Throwing") {
    (void)m;
    throw std::runtime_error("registration refused");
}
