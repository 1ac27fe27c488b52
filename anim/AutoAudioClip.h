#pragma once
// Audio clips bound to the sources that play them. A short name without '.'
// gets ".mp3"; the name is looked up in the asset group "Bale" (a miss is
// logged there, and the callback runs on the next frame without a clip).
// The clip's asset stays referenced by the source's object until another clip
// is bound to it or the object is destroyed. Main thread only.
//
//   AutoAudioClip::Set(source, "hit", [](engine::AudioSource* s, engine::AudioClip* c) { ... });
#include <cstdint>
#include <functional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "resources/assets/AutoRelease.h"
#include "runtime/Routine.h"

namespace BF {

class AutoAudioClip final : public AutoRelease<engine::AudioSource, engine::AudioClip> {
public:
    using Base = AutoRelease<engine::AudioSource, engine::AudioClip>;
    using SourceEnd = std::function<void(engine::AudioSource* source, engine::AudioClip* clip)>;
    using ClipEnd = std::function<engine::AudioSource*(engine::AudioClip* clip)>;

    // Where clips load from; empty: the asset manager (tests put a fake here).
    static inline Base::Loader loader;

    // The clip for `source`, then `onEnd(source, clip)`; only the latest
    // request for one source calls back. A source gone by the next frame
    // after a miss is passed as null.
    static void Set(engine::AudioSource* source, const std::string& name, SourceEnd onEnd);
    // Loads the clip, calls `onEnd` and binds the clip to the source it returns.
    static void Set(const std::string& name, ClipEnd onEnd);
    // The same with a plain function and a word of context in place of a
    // std::function: the load's completion then fits std::function's inline
    // storage, so a sound of a busy frame takes no heap memory.
    using ClipFn = engine::AudioSource* (*)(uint64_t context, engine::AudioClip* clip);
    static void Set(const std::string& name, ClipFn onEnd, uint64_t context);
    // Loads the clip and puts it on the source without playing it.
    static void Set(engine::AudioSource* source, const std::string& name);
    // The same as a task that ends once the clip is on the source (at once
    // after a miss), waiting a frame at a time.
    static rt::Routine SetAsync(engine::AudioSource* source, std::string name);

    // Completes `name` and resolves it to an asset path; false (logged by the
    // group index) when the group has no such name.
    static bool GetAssetPath(std::string& name);

    // Supersedes what is still on its way to `source`: a load running for it
    // and a missing clip's next-frame call (each request to a source also
    // supersedes the ones before it, a missing one included).
    static void Cancel(engine::AudioSource* source);

    // The binding has no per-frame work: it is switched off once awake, so
    // the frame walks pass it by (its assets are still given back when it is
    // destroyed).
    void Awake() override;

private:
    // Counts the source's request and gives its number (0 for no source);
    // `dropLoad` also abandons a load still running.
    static uint64_t NextRequest(engine::AudioSource* source, bool dropLoad);
    static uint64_t LatestOf(engine::AudioSource* source);
    uint64_t latest_ = 0;

    // The callback on the next frame (a miss); logged when there is no frame manager.
    static void NextFrame(std::function<void()> action);
};

}  // namespace BF
