/*
 * Plays sounds on audio sources that circulate between use and a pool. A request asks
 * AutoAudioClip for a clip, and the delivery finds the manager again by its serial before it
 * starts a source. Playing sources are recorded in Sources or, for one-shots, in playings; Update
 * walks both and pools those that stopped, so without regular calls nothing is reused. The music
 * track keeps a source of its own outside that cycle. After Destroy the serial is no longer live,
 * and late deliveries, timers and clicks do nothing.
 */
#include "anim/SoundMgr.h"

#include <cstring>

#include "anim/AutoAudioClip.h"
#include "anim/OnClickSound.h"
#include "app/host/App.h"
#include "core/log/LOG.h"
#include "core/timers/ITimerMgr.h"
#include "engine/content/EngineTypes.h"
#include "engine/ui/controls/Button.h"
#include "runtime/Registry.h"

namespace BF {

SoundMgr::SoundMgr() {
    static uint32_t serials = 0;
    // Each manager takes the next serial, starting at 1, so a callback left over from a destroyed
    // manager does not match a new one that happens to sit at the same address.
    serial_ = ++serials;
    Live()[serial_] = this;
    engine::SceneObject* object = engine::SceneObject::Create("AudioListener");
    go = engine::Handle<engine::SceneObject>(object);
    listener = engine::Handle<engine::AudioListener>(object->AddComponent<engine::AudioListener>());
    engine::Object::DontDestroyOnLoad(object);
    if (addClickHook) {
        // The hook captures the serial beside the pointer; the pointer is only compared, not
        // followed, until Find has confirmed that the manager is live.
        const uint32_t serial = serial_;
        onlyid = addClickHook(
            [this, serial](ClickData& data) {
                // A hook that outlives its manager removes itself.
                if (Find(serial) != this) return false;
                return OnClickEvent(data);
            },
            -1);
    }
}

SoundMgr::~SoundMgr() {
    Live().erase(serial_);
    Release();
}

std::unordered_map<uint32_t, SoundMgr*>& SoundMgr::Live() {
    static std::unordered_map<uint32_t, SoundMgr*> live;
    return live;
}

SoundMgr* SoundMgr::Find(uint32_t serial) {
    auto& live = Live();
    auto it = live.find(serial);
    return it == live.end() ? nullptr : it->second;
}

// Clearing the id makes a second call do nothing, which matters because Destroy calls this and the
// destructor calls it again.
void SoundMgr::Release() {
    if (onlyid != 0 && removeClickHook) removeClickHook(onlyid);
    onlyid = 0;
}

void SoundMgr::Destroy() {
    // Deliveries and timers that come later find no manager.
    Live().erase(serial_);
    // The fade is stopped before the object holding its source goes. The sources are children of
    // that object, so the containers below have only handles left to drop.
    backage_fade.Kill();
    if (engine::SceneObject* object = go.get()) engine::Object::DestroyImmediate(object);
    go = {};
    listener = {};
    Sources.clear();
    Pools.clear();
    playings.clear();
    Release();
}

std::string SoundMgr::GetObjectName(const engine::Object* obj) {
    return engine::IsAlive(obj) ? obj->name() : std::string("null");
}

engine::AudioSource* SoundMgr::NewSource() {
    engine::SceneObject* parent = go.get();
    if (!parent) {
        LOG::Error("SoundMgr: the object \"AudioListener\" is gone, no audio source can be made");
        return nullptr;
    }
    engine::SceneObject* child = engine::SceneObject::Create("AudioSource");
    child->transform()->SetParent(parent->transform(), false);
    child->layer(parent->layer());
    auto* source = child->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    return source;
}

// Takes the source that has waited longest in the pool, or makes one when the pool is empty or
// that source was destroyed meanwhile. Only the volume is reset: a pooled source comes back
// disabled and with its old clip and loop flag, so the caller sets these before Play. Null means
// that the parent object is gone.
engine::AudioSource* SoundMgr::GetOrCreate(bool addList) {
    engine::AudioSource* source = nullptr;
    if (!Pools.empty()) {
        source = Pools.front().get();
        Pools.pop_front();
    }
    if (source)
        source->volume = 1.0f;  // not the volume of its last use
    else
        source = NewSource();
    if (!source) return nullptr;
    // The new number marks this use. If a timed loop held the source as use 7 and it is now handed
    // out as use 12, the loop's stop callback sees the difference and leaves the new sound alone.
    uses_[source->GetInstanceID()] = ++useCounter_;
    if (addList) AddSource(source);
    return source;
}

uint64_t SoundMgr::UseOf(const engine::AudioSource* source) const {
    auto it = uses_.find(source->GetInstanceID());
    return it == uses_.end() ? 0 : it->second;
}

void SoundMgr::AddSource(engine::AudioSource* source) {
    Sources.emplace_back(source);
}

// Sources join at the back and are taken from the front. The caller must also drop the source from
// the list that tracked it, or it would be pooled again while in use elsewhere.
void SoundMgr::ToPool(engine::AudioSource* source) {
    source->enabled(false);
    Pools.emplace_back(source);
}

void SoundMgr::Update() {
    if (updating_) return;
    struct Walking {
        bool& flag;
        explicit Walking(bool& f) : flag(f) { flag = true; }
        ~Walking() { flag = false; }
    } walking(updating_);
    // Kept sources move down in place. By index: a disabled source's own
    // callbacks may add sources (past n) while the walk runs.
    const size_t n = Sources.size();
    // With three sources of which the second has stopped, the third moves to index 1 and keep ends
    // at 2, so the erase removes index 2 only. Sources added during the walk sit from n on and
    // slide down behind the kept ones.
    size_t keep = 0;
    for (size_t i = 0; i < n; ++i) {
        engine::AudioSource* source = Sources[i].get();
        if (source && source->isPlaying()) {
            if (keep != i) Sources[keep] = Sources[i];
            ++keep;
            continue;
        }
        if (source) ToPool(source);  // a source destroyed from outside is dropped
    }
    Sources.erase(Sources.begin() + std::ptrdiff_t(keep), Sources.begin() + std::ptrdiff_t(n));
    // An entry with no source and taken still false is waiting for its clip, so it stays.
    for (auto& [id, info] : playings) {
        engine::AudioSource* source = info.audio.get();
        if (!source) {
            if (info.taken) s_temps.push_back(id);  // destroyed from outside
            continue;
        }
        if (!source->isPlaying()) {
            ToPool(source);
            s_temps.push_back(id);
        }
    }
    // The ids are collected first because erasing an entry inside the range-for would invalidate
    // its iterator.
    for (int32_t id : s_temps) playings.erase(id);
    s_temps.clear();
}

namespace {
// A delivery's context: the manager's serial and one word of its own.
uint64_t Context(uint32_t serial, uint32_t word) {
    // The serial fills the upper 32 bits and the word the lower: serial 3 with word 5 gives
    // 0x0000000300000005, which FindOf and Word take apart again.
    return (uint64_t(serial) << 32) | word;
}
uint32_t Word(uint64_t context) {
    return uint32_t(context & 0xFFFFFFFFu);
}
}  // namespace

SoundMgr* SoundMgr::FindOf(uint64_t context) {
    return Find(uint32_t(context >> 32));
}

void SoundMgr::PlayOnceSound(const std::string& name) {
    if (!isUIClickSound || name.empty()) return;
    // The word is 0 because a click sound has nothing of its own to carry; its volume is read when
    // the clip arrives.
    AutoAudioClip::Set(name, &SoundMgr::OnceLoaded, Context(serial_, 0));
}

engine::AudioSource* SoundMgr::OnceLoaded(uint64_t context, engine::AudioClip* clip) {
    SoundMgr* self = FindOf(context);
    if (!self) return nullptr;
    // Listing the source in Sources is what lets Update pool it when the sound has ended.
    engine::AudioSource* source = self->GetOrCreate(true);
    if (!source) return nullptr;
    source->enabled(true);
    source->clip = clip;
    source->loop = false;
    source->volume = self->uiClickVoume;
    source->Play();
    return source;
}

engine::AudioSource* SoundMgr::PlayLoop(const std::string& name) {
    engine::AudioSource* source = GetOrCreate(true);
    if (!source) return nullptr;
    // While the clip loads the source is not playing, and Update would pool it if it were listed,
    // so another sound could take it from under this caller.
    source->enabled(false);
    Sources.pop_back();  // listed once its clip starts it
    const uint32_t serial = serial_;
    AutoAudioClip::Set(source, name, [this, serial](engine::AudioSource* s, engine::AudioClip* clip) {
        if (Find(serial) != this || !engine::IsAlive(s)) return;
        s->enabled(true);
        s->loop = true;
        s->clip = clip;
        s->Play();
        AddSource(s);
    });
    return source;
}

void SoundMgr::PlayLoop(const std::string& name, float time) {
    if (name.empty()) return;
    uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(time));
    // The context has room for one 32-bit word, so the float travels as its bit pattern: 1.5f goes
    // as 0x3FC00000 and TimedLoopLoaded copies it back unchanged.
    std::memcpy(&bits, &time, sizeof(bits));
    AutoAudioClip::Set(name, &SoundMgr::TimedLoopLoaded, Context(serial_, bits));
}

engine::AudioSource* SoundMgr::TimedLoopLoaded(uint64_t context, engine::AudioClip* clip) {
    SoundMgr* self = FindOf(context);
    if (!self) return nullptr;
    const uint32_t bits = Word(context);
    float time = 0.0f;
    std::memcpy(&time, &bits, sizeof(time));
    engine::AudioSource* source = self->GetOrCreate(true);
    if (!source) return nullptr;
    source->enabled(true);
    source->loop = true;
    source->clip = clip;
    source->Play();
    engine::Handle<engine::AudioSource> held(source);
    const uint64_t use = self->UseOf(source);
    const uint32_t serial = self->serial_;
    // Stopping only disables the source. It is still in Sources, so Update pools it; calling
    // ToPool here as well would put it in the pool twice.
    auto stop = [self, serial, held, use] {
        engine::AudioSource* s = held.get();
        // Only while the source still serves this loop.
        if (Find(serial) != self || !s || self->UseOf(s) != use) return;
        s->enabled(false);
    };
    App* app = App::my();
    if (app && app->mainTimer()) {
        app->mainTimer()->Register(time, 1, std::move(stop));
    } else {
        LOG::Error("SoundMgr.PlayLoop: no main timer, the loop {0} is switched off at once",
                   GetObjectName(clip));
        stop();
    }
    return source;
}

int32_t SoundMgr::Play(const std::string& name) {
    if (name.empty()) return 0;
    const int32_t id = ++auto_id;
    // The entry exists before the clip is requested, so the delivery finds it even if it comes
    // during the call. Ids start at 1, which leaves 0 for an empty name.
    playings[id] = PlayInfo{id, name, {}, false};
    AutoAudioClip::Set(name, &SoundMgr::OneShotLoaded, Context(serial_, uint32_t(id)));
    return id;
}

engine::AudioSource* SoundMgr::OneShotLoaded(uint64_t context, engine::AudioClip* clip) {
    SoundMgr* self = FindOf(context);
    if (!self) return nullptr;
    auto it = self->playings.find(int32_t(Word(context)));
    if (it == self->playings.end()) return nullptr;  // stopped before the clip came
    // The source is not added to Sources, because playings already tracks it and Update would
    // otherwise pool it from both.
    engine::AudioSource* source = self->GetOrCreate(false);
    // Set before the null test: when no source could be made, Update sees a taken entry without a
    // source and removes it, instead of keeping it as one still loading.
    it->second.taken = true;
    if (!source) return nullptr;
    source->enabled(true);
    source->clip = clip;
    source->loop = false;
    source->Play();
    it->second.audio = engine::Handle<engine::AudioSource>(source);
    return source;
}

// Before the clip arrives there is no source to pool; erasing the entry is enough, since
// OneShotLoaded then finds no id and starts nothing.
void SoundMgr::Stop(int32_t id) {
    auto it = playings.find(id);
    if (it == playings.end()) return;
    engine::AudioSource* source = it->second.audio.get();
    playings.erase(it);
    if (source) ToPool(source);
}

// The name is taken by value because PlayLastBackage passes lastbackage, which is overwritten
// below. With "town" playing, a call for "battle" leaves last "town" and current "battle";
// PlayLastBackage then swaps the two. The current name changes before the clip loads, so asking
// again for a track still loading does nothing.
void SoundMgr::PlayBackage(std::optional<std::string> name, float fadeTime) {
    if (name == curbackage) return;
    lastbackage = curbackage;
    curbackage = name;
    // A null or empty name switches the music off but keeps its source for the next track.
    if (!name || name->empty()) {
        if (engine::AudioSource* music = backage.get()) {
            AutoAudioClip::Cancel(music);  // a track still loading does not start later
            music->enabled(false);
        }
        return;
    }
    engine::AudioSource* music = backage.get();
    if (!music) {
        // The music source comes from NewSource directly and is in neither Sources nor playings,
        // so Update does not pool it when it is silent or disabled.
        music = NewSource();
        if (!music) return;
        backage = engine::Handle<engine::AudioSource>(music);
    }
    const uint32_t serial = serial_;
    AutoAudioClip::Set(music, *name,
                       [this, serial, fadeTime](engine::AudioSource* s, engine::AudioClip* clip) {
                           if (Find(serial) != this) return;
                           OnBackageLoaded(s, clip, fadeTime);
                       });
}

void SoundMgr::OnBackageLoaded(engine::AudioSource*, engine::AudioClip* clip, float fadeTime) {
    engine::AudioSource* music = backage.get();
    if (!music) {
        LOG::Error("end load sound backage == null");
        return;
    }
    music->enabled(true);
    music->loop = true;
    music->clip = clip;
    // Music that is switched off still plays, muted, so OnMusicSetChange can make it heard again
    // without loading the clip.
    music->mute = !isMusicEnable;
    // The old fade must end before the volume is set, or it would go on writing to the same
    // source. With fadeTime 1.5 and musicVoume 0.8 the track starts at 0 and reaches 0.8 after 1.5
    // seconds; with fadeTime 0 it starts at 0.8.
    if (backage_fade.IsActive()) backage_fade.Kill(false);
    backage_fade = {};
    music->volume = fadeTime > 0.0f ? 0.0f : musicVoume;
    music->Play();
    if (fadeTime > 0.0f) {
        engine::Handle<engine::AudioSource> held(music);
        backage_fade = engine::TweenDriver::To(
                           [held] {
                               engine::AudioSource* s = held.get();
                               return s ? s->volume : 0.0f;
                           },
                           [held](float v) {
                               if (engine::AudioSource* s = held.get()) s->volume = v;
                           },
                           musicVoume, fadeTime)
                           .SetEase(engine::DefaultEase)
                           .SetUpdate(engine::UpdateType::Normal, true)
                           .SetTarget(music);
    }
}

void SoundMgr::OnMusicSetChange() {
    engine::AudioSource* music = backage.get();
    // A disabled source needs no change here, because OnBackageLoaded reads both settings when the
    // next track starts.
    if (!music || !music->enabled()) return;
    // A running fade would overwrite the volume set here.
    if (backage_fade.IsActive()) backage_fade.Kill(false);
    backage_fade = {};
    music->mute = !isMusicEnable;
    music->volume = musicVoume;
}

bool SoundMgr::OnClickEvent(ClickData& data) {
    engine::SceneObject* target = data.go;
    if (!engine::IsAlive(target)) return true;
    if (isUIClickSound) {
        // An OnClickSound takes precedence over the button: its own name is played even if the
        // button is not interactable, and an empty name there keeps the click silent.
        if (OnClickSound* named = target->GetComponent<OnClickSound>()) {
            PlayOnceSound(named->soundName);
        } else if (engine::Button* button = target->GetComponent<engine::Button>();
                   button && button->interactable()) {
            PlayOnceSound("click.mp3");
        }
    }
    if (OnClick) {
        // The call runs on a copy, so a handler may replace or clear OnClick while it runs.
        // Exceptions are logged and end here, so the hook still returns true and stays installed.
        auto call = OnClick;
        try {
            call(data);
        } catch (const std::exception& e) {
            LOG::Exception(e);
        } catch (...) {
            LOG::Error("SoundMgr.OnClick: an unknown exception");
        }
    }
    return true;
}

}  // namespace BF

namespace {
using BF::SoundMgr;
// No name and an empty name stay distinct across the runtime: nullopt becomes a null object and
// back, while "" remains a string.
rt::Object NameOf(const std::optional<std::string>& s) {
    return s ? rt::Object::FromString(*s) : rt::Object();
}
std::optional<std::string> NameFrom(const rt::Object& o) {
    if (o.IsNull()) return std::nullopt;
    return o.template As<std::string>();
}
}  // namespace

// The setters for curbackage and lastbackage only store the name and start no music, but
// PlayBackage compares against the stored current name and skips a track that matches it.
DURU_REGISTER_TYPES(RegisterSoundMgr) {
    rt::Class<SoundMgr>(m, "BF.SoundMgr")
        .Field("isUIClickSound", &SoundMgr::isUIClickSound)
        .Field("uiClickVoume", &SoundMgr::uiClickVoume)
        .Field("backage", &SoundMgr::backage)
        .Field("isMusicEnable", &SoundMgr::isMusicEnable)
        .Field("musicVoume", &SoundMgr::musicVoume)
        .Method(
            "get_curbackage", +[](SoundMgr& s) { return NameOf(s.curbackage); })
        .Method(
            "set_curbackage", +[](SoundMgr& s, rt::Object v) { s.curbackage = NameFrom(v); })
        .Method(
            "get_lastbackage", +[](SoundMgr& s) { return NameOf(s.lastbackage); })
        .Method(
            "set_lastbackage", +[](SoundMgr& s, rt::Object v) { s.lastbackage = NameFrom(v); })
        .Method("Update", &SoundMgr::Update)
        .Method("Release", &SoundMgr::Release)
        .Method("Destroy", &SoundMgr::Destroy)
        .Method(
            "GetOrCreate",
            +[](SoundMgr& s, bool addList) {
                return engine::Handle<engine::AudioSource>(s.GetOrCreate(addList));
            })
        .Method("PlayOnceSound", &SoundMgr::PlayOnceSound)
        .Method(
            "PlayLoop",
            +[](SoundMgr& s, std::string name) {
                return engine::Handle<engine::AudioSource>(s.PlayLoop(name));
            })
        .Method(
            "PlayLoop", +[](SoundMgr& s, std::string name, float time) { s.PlayLoop(name, time); })
        .Method("Play", &SoundMgr::Play)
        .Method("Stop", &SoundMgr::Stop)
        .Method(
            "PlayBackage",
            +[](SoundMgr& s, rt::Object name, float fade) { s.PlayBackage(NameFrom(name), fade); })
        .Method(
            "PlayBattle", +[](SoundMgr& s, rt::Object name) { s.PlayBattle(NameFrom(name)); })
        .Method("EndBattle", &SoundMgr::EndBattle)
        .Method("PlayLastBackage", &SoundMgr::PlayLastBackage)
        .Method("OnMusicSetChange", &SoundMgr::OnMusicSetChange)
        .StaticMethod(
            "GetObjectName",
            +[](engine::Handle<engine::Object> o) { return SoundMgr::GetObjectName(o.get()); });
}
