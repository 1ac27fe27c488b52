#pragma once
// Audio sources as a model: a clip, a play position that advances on a
// virtual clock (the frames' unscaled time, as sound ignores the time
// scale), and a play log of what was started and stopped. No sound is made.
//
//   auto* src = go->AddComponent<engine::AudioSource>();
//   src->clip = clip;
//   src->Play();          // logged; isPlaying() until the clip's length has passed
#include <cstdint>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/objects/Component.h"
#include "runtime/RingQueue.h"

namespace engine {

class AudioSource : public Behaviour {
public:
    // Stored.
    Handle<AudioClip> clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;

    // Starts the clip from the beginning; without a clip (or on a source
    // that is not active and enabled) nothing plays and nothing is logged.
    void Play();
    // Plays the clip once beside whatever plays (logged; no state kept).
    void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.0f);
    void Stop();
    void Pause();
    void UnPause();
    // True from Play until a non-looping clip has played its length; false
    // while paused, disabled, inactive or without a clip (a clip destroyed
    // from outside ends the play).
    bool isPlaying() const noexcept;
    // Seconds into the clip.
    float time() const noexcept { return time_; }

    // One line of the play log.
    struct LogEntry {
        enum class Kind : uint8_t { Play, OneShot, Stop } kind;
        // What made the entry: a call, or the source's own play on awake.
        enum class Event : uint8_t { Call, Awake };
        int32_t source;       // the source's instance id
        std::string clip;     // the clip's name ("" without one)
        float time = 0.0f;    // the unscaled frame clock when it happened
        float volume = 1.0f;  // the source's volume then (the one-shot's, scaled, for OneShot)
        bool mute = false;
        bool loop = false;
        Event event = Event::Call;
    };
    // The most recent entries, oldest first (at most kLogSize).
    static const rt::RingQueue<LogEntry>& PlayLog();
    static void ClearPlayLog();
    static constexpr size_t kLogSize = 1024;

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    void Note(LogEntry::Kind kind, const AudioClip* c, float noteVolume);
    void Begin(LogEntry::Event event);
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0.0f;
};

}  // namespace engine
