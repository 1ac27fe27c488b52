/*
 * Registers the marker component under its public name, with engine::Behaviour as its base type.
 */
#include "grids/sorting/NoSortingOrder.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

DURU_REGISTER_TYPES(RegisterNoSortingOrder) {
    engine::ComponentClass<NoSortingOrder>(m, "BF.NoSortingOrder").Base<engine::Behaviour>();
}

}  // namespace BF
