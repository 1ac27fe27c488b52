#pragma once
// The component base of every panel and header part: it finds the red
// points and module-open markers below it when its owner is shown, begins
// each, and ends each of the same list when its owner is hidden. Badges added
// while shown wait for the next begin. It also carries a property bag for the
// hot code (anyObj). Main thread only.
#include <memory>
#include <vector>

#include "app/host/ModuleOpen.h"
#include "core/util/UtilityRandom.h"
#include "engine/objects/Component.h"
#include "ui/widgets/RedPointPrompt.h"

namespace BF {

class RedAndModuleMono : public engine::Behaviour {
public:
    // The badges and markers found at the last begin, in hierarchy order.
    std::vector<engine::Handle<RedPointPrompt>> RedPointPrompts;
    std::vector<engine::Handle<ModuleOpen>> MoudleOpens;

    // Refills the list from this object and every descendant, inactive ones
    // included, and begins each in order.
    void BeginCheckRedPoint();
    // Ends each badge of the list in order (destroyed ones are passed over)
    // and empties it.
    void EndCheckRedPoint();
    void BeginCheckMoudleOpen();
    void EndCheckMoudleOpen();

    // The property bag, made on first use.
    AnyObject& anyObj();

private:
    std::unique_ptr<AnyObject> anyObj_;
};

}  // namespace BF
