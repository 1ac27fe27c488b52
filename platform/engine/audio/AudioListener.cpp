/*
 * Keeps handles to the enabled listeners in the order they were enabled, and works out both the
 * active count and the current listener from that list.
 */
#include "engine/audio/AudioListener.h"

#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
std::vector<Handle<AudioListener>>& Enabled() {
    static std::vector<Handle<AudioListener>> list;
    return list;
}
}  // namespace

AudioListener* AudioListener::current() noexcept {
    for (auto& h : Enabled())
        if (AudioListener* l = h.get()) return l;
    return nullptr;
}

void AudioListener::OnEnable() {
    auto& list = Enabled();
    // Dead handles go first, so the count covers live listeners alone: with one already listed,
    // the next makes active_ 2 and is reported.
    std::erase_if(list, [](const Handle<AudioListener>& h) { return h.get() == nullptr; });
    list.emplace_back(this);
    active_ = int32_t(list.size());
    if (active_ > 1)
        Report(LogType::Warning, "There are {0} audio listeners in the scene; only one is heard.", active_);
}

void AudioListener::OnDisable() {
    auto& list = Enabled();
    std::erase_if(list,
                  [this](const Handle<AudioListener>& h) { return h.get() == nullptr || h.get() == this; });
    // Taken from the list, not decremented, so handles pruned above leave the count too.
    active_ = int32_t(list.size());
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterAudioListener) {
    using namespace engine;
    ComponentClass<AudioListener>(m, "OrrinEngine.AudioListener").Base<Behaviour>();
}
