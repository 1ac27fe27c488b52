// A module whose finaliser ends the process with code 42, so a test sees
// whether it ran at exit. Its registration refuses the module when the
// variable DURU_REFUSE_FINALISING is set.
#include <cstdlib>
#include <stdexcept>

#include "runtime/Builder.h"

namespace {
[[gnu::destructor]] void Finish() { std::_Exit(42); }
}  // namespace

DURU_HOT_MODULE("Finalising") {
    (void)m;
    if (std::getenv("DURU_REFUSE_FINALISING")) throw std::runtime_error("refused on request");
}
