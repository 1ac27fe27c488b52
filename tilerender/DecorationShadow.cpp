/*
 * Hands out the current Root and moves one reference count along with it: a changed Root is
 * noticed at the next root() call, and destruction gives the count back.
 */
#include "tilerender/DecorationShadow.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

ISpriteSRRoot* DecorationShadow::root() {
    SpriteSRRoot* r = Root.get();
    // Repeated calls with an unchanged Root leave the count alone.
    if (r != counted_.get()) {
        // Another root was set since: the count moves with it.
        if (SpriteSRRoot* old = counted_.get()) old->SubRef();
        counted_ = r;
        if (r) r->AddRef();
    }
    return r;
}

void DecorationShadow::OnDestroy() {
    if (SpriteSRRoot* r = counted_.get()) r->SubRef();
    counted_.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDecorationShadow) {
    engine::ComponentClass<BF::DecorationShadow>(m, "BF.DecorationShadow")
        .Base<engine::Behaviour>()
        .Field("Root", &BF::DecorationShadow::Root);
}
