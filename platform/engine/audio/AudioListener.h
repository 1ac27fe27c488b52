#pragma once
// The ear of the scene: sources are heard through the enabled listener. A
// model like the sources: it only keeps count, so a scene with two enabled
// listeners is reported once per extra listener (nothing is mixed).
//
//   go->AddComponent<engine::AudioListener>();
//   engine::AudioListener::activeCount();   // 1
#include <cstdint>

#include "engine/objects/Component.h"

namespace engine {

class AudioListener final : public Behaviour {
public:
    // Listeners enabled on active objects.
    static int32_t activeCount() noexcept { return active_; }
    // The first one enabled that is still enabled, or null.
    static AudioListener* current() noexcept;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static inline int32_t active_ = 0;
};

}  // namespace engine
