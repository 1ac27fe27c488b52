#include "anim/AutoAudioClip.h"

#include <memory>
#include <typeinfo>

#include "core/log/LOG.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IntGroup.h"
#include "runtime/Registry.h"

namespace BF {

bool AutoAudioClip::GetAssetPath(std::string& name) {
    if (name.find('.') == std::string::npos) name += ".mp3";
    // The completed name is looked up, then replaced by its path in place
    // (its storage is reused by the callers' scratch texts).
    thread_local std::string found;
    if (!IntGroup::TryGetValue(IntGroup::Bale, name, found)) return false;
    name.assign(found);
    return true;
}

void AutoAudioClip::Awake() {
    Base::Awake();
    enabled(false);
}

namespace {
// The source's binding. The class is final, so its exact type is compared,
// which is cheaper than a cast per component.
AutoAudioClip* BindingOf(const engine::AudioSource* source) {
    for (engine::Component* c : source->sceneObject()->components())
        if (c && typeid(*c) == typeid(AutoAudioClip)) return static_cast<AutoAudioClip*>(c);
    return nullptr;
}

// Reused texts for the resolved paths, one per nesting level of Set (a
// callback may play again); deeper levels use a text of their own.
class Scratch {
public:
    explicit Scratch(const std::string& name) : own_(depth_ < kLevels ? nullptr : new std::string) {
        text_ = own_ ? own_.get() : &levels_[size_t(depth_)];
        ++depth_;
        text_->assign(name);
    }
    ~Scratch() { --depth_; }
    std::string& text() { return *text_; }

private:
    static constexpr int kLevels = 4;
    static inline thread_local std::string levels_[kLevels];
    static inline thread_local int depth_ = 0;
    std::unique_ptr<std::string> own_;
    std::string* text_;
};
}  // namespace

void AutoAudioClip::NextFrame(std::function<void()> action) {
    const auto& frames = TimerMgrObj::Instance();
    if (!frames) {
        LOG::Error("AutoAudioClip: no frame manager, a missing clip's callback is dropped");
        return;
    }
    frames->AddUpdate(std::move(action));
}

uint64_t AutoAudioClip::NextRequest(engine::AudioSource* source, bool dropLoad) {
    if (!engine::IsAlive(source)) return 0;
    AutoAudioClip* binding = BindingOf(source);
    if (!binding) binding = source->sceneObject()->AddComponent<AutoAudioClip>();
    if (IAsset* running = binding->request; dropLoad && running && !running->isDone()) {
        binding->request = nullptr;
        running->SubRef();  // its end finds another request and does nothing
    }
    return ++binding->latest_;
}

uint64_t AutoAudioClip::LatestOf(engine::AudioSource* source) {
    const AutoAudioClip* binding = BindingOf(source);
    return binding ? binding->latest_ : 0;
}

void AutoAudioClip::Cancel(engine::AudioSource* source) {
    NextRequest(source, true);
}

void AutoAudioClip::Set(engine::AudioSource* source, const std::string& name, SourceEnd onEnd) {
    Scratch scratch(name);
    std::string& path = scratch.text();
    if (!GetAssetPath(path)) {
        const uint64_t request = NextRequest(source, true);
        if (!onEnd) return;
        engine::Handle<engine::AudioSource> held(source);
        NextFrame([held, onEnd, request] {
            engine::AudioSource* s = held.get();
            if (s && LatestOf(s) != request) return;  // a later request took over
            onEnd(s, nullptr);
        });
        return;
    }
    NextRequest(source, false);  // the binding abandons a running load itself
    Base::Set<AutoAudioClip>(source, path, std::move(onEnd), loader);
}

void AutoAudioClip::Set(const std::string& name, ClipEnd onEnd) {
    if (!onEnd) return;
    Scratch scratch(name);
    std::string& path = scratch.text();
    if (!GetAssetPath(path)) {
        NextFrame([onEnd] { onEnd(nullptr); });
        return;
    }
    Base::Set<AutoAudioClip>(path, std::move(onEnd), loader);
}

namespace {
// Binds a delivered clip's asset to the source the callback chose (the
// binding's earlier assets are given back); no source: the asset is given back.
void BindTo(engine::AudioSource* source, IAsset* handle) {
    if (!engine::IsAlive(source)) {
        handle->SubRef();
        return;
    }
    AutoAudioClip* binding = BindingOf(source);
    if (binding)
        binding->ReleaseAll();
    else
        binding = source->sceneObject()->AddComponent<AutoAudioClip>();
    binding->request = handle;
}
}  // namespace

void AutoAudioClip::Set(const std::string& name, ClipFn onEnd, uint64_t context) {
    if (!onEnd) return;
    Scratch scratch(name);
    std::string& path = scratch.text();
    if (!GetAssetPath(path)) {
        NextFrame([onEnd, context] { onEnd(context, nullptr); });
        return;
    }
    IAsset* live = AssetManager::GetRequest(path);
    if (live && live->isDone()) {
        live->AddRef();
        BindTo(onEnd(context, As(live)), live);
        return;
    }
    AssetEnd end = [onEnd, context](IAsset* handle) {
        if (!handle) return;
        try {
            BindTo(onEnd(context, As(handle)), handle);
        } catch (const std::exception& e) {
            // The handle's reference is not given back in that case.
            LOG::Exception(e);
        }
    };
    if (loader)
        loader(path, std::move(end));
    else
        DefaultLoad(path, std::move(end));
}

void AutoAudioClip::Set(engine::AudioSource* source, const std::string& name) {
    std::string path = name;
    if (!GetAssetPath(path)) {
        NextRequest(source, true);
        return;
    }
    NextRequest(source, false);
    Base::Set<AutoAudioClip>(
        source, path,
        [](engine::AudioSource* s, engine::AudioClip* c) {
            if (s) s->clip = c;
        },
        loader);
}

rt::Routine AutoAudioClip::SetAsync(engine::AudioSource* source, std::string name) {
    std::string path = name;
    if (!GetAssetPath(path)) {
        NextRequest(source, true);
        co_return;
    }
    NextRequest(source, false);
    auto done = std::make_shared<bool>(false);
    Base::Set<AutoAudioClip>(
        source, path,
        [done](engine::AudioSource* s, engine::AudioClip* c) {
            if (s) s->clip = c;
            *done = true;
        },
        loader);
    while (!*done) co_yield nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterAutoAudioClip) {
    using namespace BF;
    engine::ComponentClass<AutoAudioClip>(m, "BF.AutoAudioClip")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "Set", +[](engine::Handle<engine::AudioSource> s,
                       std::string name) { AutoAudioClip::Set(s.get(), name); })
        .StaticMethod(
            "SetAsync", +[](engine::Handle<engine::AudioSource> s, std::string name) {
                return AutoAudioClip::SetAsync(s.get(), std::move(name));
            });
}
