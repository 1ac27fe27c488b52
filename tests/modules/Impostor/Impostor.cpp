// A module that claims the framework's own module name; the loader must
// refuse it, so lookups of the framework module never find hot code.
#include "runtime/Builder.h"

DURU_HOT_MODULE("DuruRodev") {
    (void)m;
}
