#pragma once
// The bloom image effect's switch and the components that follow the
// graphics tier (App::activeTier, app/host/App.h, is defined beside them).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/host/App.h"
#include "core/containers/BoolValue.h"
#include "core/events/ActionEvent.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/Text.h"

namespace BF {

// Bloom is on while no veto of its flag is set: "DefaultOpen" while the
// default switch is off, "Graphics" while the tier is 0. The flag drives the
// engine's bloom switch.
class Bloom {
public:
    static BoolValue& enable();
    static bool DefaultOpen() noexcept { return sDefaultOpen; }
    static void DefaultOpen(bool value);
    static int32_t DefaultOpenKey();

private:
    static inline bool sDefaultOpen = true;
};

// Shows its object only from a minimum tier on, following every change.
class GraphicsTierLevel : public engine::Behaviour {
public:
    int32_t minGraphicsTier = 0;
    rt::Ref<Ev::IEventLink> link;

    void OnGraphicsTier();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace BF
