#pragma once
// The sound manager: UI click and open sounds, one-shots stopped by id,
// looping sounds, and one music track that remembers the one before it.
// Every source sits on a child of the object "AudioListener"; idle sources
// wait, disabled, in a pool and are reused. Update (once a frame) pools the
// sources that stopped. Main thread only.
//
//   auto sound = std::make_shared<BF::SoundMgr>();
//   int id = sound->Play("hit");       // 1, 2, ...; 0 plays nothing
//   sound->PlayBackage("town", 1.5f);  // fades in from 0 to musicVoume
//
// The UI click hook (priority -1) is added and removed through the click
// slots below, which the application fills (this layer lies below the UI
// input layer).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/objects/SceneObject.h"
#include "engine/tween/Tween.h"
#include "runtime/RingQueue.h"

namespace engine {
class BaseEventData;
}

namespace BF {

class SoundMgr {
public:
    // What the click hook sees (the UI event hook layer's data).
    struct ClickData {
        engine::SceneObject* go = nullptr;
        engine::BaseEventData* eventData = nullptr;
        bool isOutValue = true;
    };
    using ClickHook = std::function<bool(ClickData& data)>;
    // Adds a pointer-click pre-hook with a priority and gives its id (0: none);
    // removes one by id. Empty: no click sounds.
    static inline std::function<int32_t(ClickHook hook, int32_t priority)> addClickHook;
    static inline std::function<void(int32_t id)> removeClickHook;

    struct PlayInfo {
        int32_t id = 0;
        std::string name;
        engine::Handle<engine::AudioSource> audio;  // null while the clip loads
        bool taken = false;                         // a source was given (it may be gone since)
    };

    SoundMgr();
    ~SoundMgr();
    SoundMgr(const SoundMgr&) = delete;
    SoundMgr& operator=(const SoundMgr&) = delete;

    void Update();
    void Release();
    void Destroy();

    engine::AudioSource* GetOrCreate(bool addList = true);
    void PlayOnceSound(const std::string& name);
    // The source at once, disabled; it starts when its clip arrives. The
    // caller ends the loop by stopping or disabling it (a pooled source may
    // later serve another sound).
    engine::AudioSource* PlayLoop(const std::string& name);
    // Switched off `time` seconds after it starts (main timer).
    void PlayLoop(const std::string& name, float time);
    int32_t Play(const std::string& name);
    void Stop(int32_t id);
    void PlayBackage(std::optional<std::string> name, float fadeTime = 0.0f);
    void PlayBattle(const std::optional<std::string>& name) { PlayBackage(name, 0.0f); }
    void EndBattle() {}
    void PlayLastBackage() { PlayBackage(lastbackage, 0.0f); }
    void OnMusicSetChange();
    static std::string GetObjectName(const engine::Object* obj);

    // The click pre-hook.
    bool OnClickEvent(ClickData& data);

    // Counts for tests and the invariant check: sources in the list, the
    // pool and one-shot entries.
    size_t SourcesCount() const { return Sources.size(); }
    size_t PlayingsCount() const { return playings.size(); }
    engine::SceneObject* gameObject() const { return go.get(); }
    bool fading() const { return backage_fade.IsActive(); }

private:
    engine::Handle<engine::AudioListener> listener;
    engine::Handle<engine::SceneObject> go;
    int32_t onlyid = 0;

public:
    bool isUIClickSound = true;
    float uiClickVoume = 1.0f;
    std::function<void(ClickData& data)> OnClick;

private:
    // The sources that play, in the order they were given out; a kept
    // array, so steady use takes no heap memory once warm.
    std::vector<engine::Handle<engine::AudioSource>> Sources;

public:
    rt::RingQueue<engine::Handle<engine::AudioSource>> Pools;
    engine::Handle<engine::AudioSource> backage;

private:
    engine::Tween backage_fade;

public:
    std::optional<std::string> curbackage;
    std::optional<std::string> lastbackage;

private:
    int32_t auto_id = 0;
    std::map<int32_t, PlayInfo> playings;
    std::vector<int32_t> s_temps;

public:
    bool isMusicEnable = true;
    float musicVoume = 1.0f;

private:
    engine::AudioSource* NewSource();
    void ToPool(engine::AudioSource* source);
    void AddSource(engine::AudioSource* source);
    // The number of the use a source serves now (raised each time it is taken).
    uint64_t UseOf(const engine::AudioSource* source) const;
    void OnBackageLoaded(engine::AudioSource* source, engine::AudioClip* clip, float fadeTime);

    // Callbacks hold the manager's serial and find it through the live ones
    // before touching it (small enough to keep std::function off the heap).
    static std::unordered_map<uint32_t, SoundMgr*>& Live();
    static SoundMgr* Find(uint32_t serial);
    static SoundMgr* FindOf(uint64_t context);
    // Clip deliveries (plain functions, so no completion takes heap memory).
    static engine::AudioSource* OnceLoaded(uint64_t context, engine::AudioClip* clip);
    static engine::AudioSource* OneShotLoaded(uint64_t context, engine::AudioClip* clip);
    static engine::AudioSource* TimedLoopLoaded(uint64_t context, engine::AudioClip* clip);
    uint32_t serial_ = 0;
    std::unordered_map<int32_t, uint64_t> uses_;  // source instance id -> use number
    uint64_t useCounter_ = 0;
    bool updating_ = false;  // an Update called from inside Update does nothing
};

}  // namespace BF
