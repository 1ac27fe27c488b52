#include "scene/TitleSystem.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

DURU_REGISTER_TYPES(RegisterTitleSystems) {
    using namespace BF;
    engine::ComponentClass<Title2DSystem>(m, "BF.Title2DSystem").Base<engine::Behaviour>();
    engine::ComponentClass<Title3DSystem>(m, "BF.Title3DSystem").Base<engine::Behaviour>();
}
