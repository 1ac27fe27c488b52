/*
 * Makes OnClickSound known to the runtime by name, so that its sound can be set as data.
 */
#include "anim/OnClickSound.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

DURU_REGISTER_TYPES(RegisterOnClickSound) {
    engine::ComponentClass<OnClickSound>(m, "BF.OnClickSound")
        .Base<engine::Behaviour>()
        .Field("soundName", &OnClickSound::soundName);
}

}  // namespace BF
