/*
 * Builds sprites on demand from a packed atlas and matches late-bound sprites to atlases by tag
 * and name. An atlas indexes its packed entries once at creation and caches the sprites it makes
 * through handles. The manager's state is shared by its static calls: Track binds a sprite at once
 * or queues it and may raise the request event, while Register records the atlas, binds the queued
 * sprites that match and then raises the registered event. That state belongs to one world and is
 * emptied when the world's epoch changes, but the listeners of both events stay.
 */
#include "engine/render/SpriteAtlas.h"

#include <algorithm>
#include <set>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

// ---- SpriteAtlas ------------------------------------------------------------------------

SpriteAtlas* SpriteAtlas::Create(std::string name, std::string tag, Texture2D* texture, std::vector<Packed> sprites) {
    // The constructor is private, so std::make_unique could not be used here.
    std::unique_ptr<SpriteAtlas> a(new SpriteAtlas(std::move(name)));
    a->tag_ = std::move(tag);
    a->texture_ = texture;
    a->packed_ = std::move(sprites);
    // try_emplace keeps the first index for a repeated name: with names a, b, a, a lookup of a
    // gives entry 0 and entry 2 is not reachable by name.
    for (size_t i = 0; i < a->packed_.size(); ++i) a->byName_.try_emplace(a->packed_[i].name, i);
    a->SetRuntimeTypeGetter(&rt::TypeOf<SpriteAtlas>);
    return static_cast<SpriteAtlas*>(detail::World::Get().AdoptObject(std::move(a)));
}

const SpriteAtlas::Packed* SpriteAtlas::FindPacked(std::string_view name) const noexcept {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &packed_[it->second];
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const noexcept {
    return engine::IsAlive(sprite) && sprite->atlasTag() == tag_ && FindPacked(sprite->name()) != nullptr;
}

Sprite* SpriteAtlas::GetSprite(std::string_view name) {
    const Packed* p = FindPacked(name);
    if (!p) return nullptr;
    // A new slot holds an empty handle, and a slot whose sprite was destroyed reads as null too,
    // so both cases fall through to making the sprite. If the texture is dead the slot stays empty
    // and a later ask tries again.
    auto& slot = made_[p->name];
    if (Sprite* s = slot.get()) return s;
    if (!engine::IsAlive(texture_.get())) return nullptr;
    slot = Sprite::Create(texture_.get(), p->rect, p->pivot, p->pixelsPerUnit, p->name);
    return slot.get();
}

// Entries that give no sprite are skipped, so the result can be shorter than spriteCount(); a
// repeated name yields the same sprite twice.
std::vector<Sprite*> SpriteAtlas::GetSprites() {
    std::vector<Sprite*> out;
    out.reserve(packed_.size());
    for (const Packed& p : packed_)
        if (Sprite* s = GetSprite(p.name)) out.push_back(s);
    return out;
}

std::vector<Sprite*> SpriteAtlas::madeSprites() const {
    std::vector<Sprite*> out;
    for (const auto& [name, h] : made_)
        if (Sprite* s = h.get()) out.push_back(s);
    return out;
}

// ---- SpriteAtlasManager -----------------------------------------------------------------

namespace {

struct AtlasState {
    uint32_t epoch = 0;
    std::unordered_map<std::string, Handle<SpriteAtlas>> registered;
    std::vector<Handle<Sprite>> waiting;
    std::set<std::string, std::less<>> asked;  // tags whose request has no answer yet
};

AtlasState& State() {
    static AtlasState s;
    // Registrations and waiting sprites belong to one world.
    uint32_t now = detail::World::Get().epoch;
    // The check runs on each access, so stale entries go the first time the state is used in a new
    // world.
    if (s.epoch != now) {
        s.epoch = now;
        s.registered.clear();
        s.waiting.clear();
        s.asked.clear();
    }
    return s;
}

void DropDead(std::vector<Handle<Sprite>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Handle<Sprite>& h) { return !h; }), list.end());
}

}  // namespace

SpriteAtlasManager::RequestEvent SpriteAtlasManager::atlasRequested;

SpriteAtlasManager::RequestEvent::Token SpriteAtlasManager::RequestEvent::AddListener(RequestFunction f) {
    if (!f) return nullptr;
    // std::function objects cannot be compared, so the shared pointer is the listener's identity:
    // adding one function twice gives two tokens, each removed on its own.
    auto t = std::make_shared<const RequestFunction>(std::move(f));
    listeners_.push_back(t);
    return t;
}

bool SpriteAtlasManager::RequestEvent::RemoveListener(const Token& token) {
    auto it = std::find(listeners_.begin(), listeners_.end(), token);
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void SpriteAtlasManager::RequestEvent::RemoveAllListeners() { listeners_.clear(); }

void SpriteAtlasManager::RequestEvent::Invoke(const std::string& tag, const Answer& answer) {
    // Listeners as they are now: one may add or remove others.
    std::vector<Token> now = listeners_;
    // The copied tokens share ownership, so a listener may remove itself while running, and one
    // removed by an earlier listener is still called this round.
    for (const Token& l : now) {
        try {
            (*l)(tag, answer);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
}

SpriteAtlasManager::RegisteredEvent SpriteAtlasManager::atlasRegistered;

SpriteAtlasManager::RegisteredEvent::Token SpriteAtlasManager::RegisteredEvent::AddListener(Function f) {
    if (!f) return nullptr;
    auto t = std::make_shared<const Function>(std::move(f));
    listeners_.push_back(t);
    return t;
}

bool SpriteAtlasManager::RegisteredEvent::RemoveListener(const Token& token) {
    auto it = std::find(listeners_.begin(), listeners_.end(), token);
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void SpriteAtlasManager::RegisteredEvent::Invoke(SpriteAtlas* atlas) {
    std::vector<Token> now = listeners_;
    Handle<SpriteAtlas> alive(atlas);
    for (const Token& l : now) {
        if (!alive) break;  // a listener destroyed it
        try {
            (*l)(atlas);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
}

bool SpriteAtlasManager::Register(SpriteAtlas* atlas) {
    if (!engine::IsAlive(atlas)) {
        ReportError("SpriteAtlasManager.Register: the atlas is null or destroyed");
        return false;
    }
    if (!engine::IsAlive(atlas->texture())) {
        ReportError("SpriteAtlasManager.Register: the atlas '{0}' has no texture", atlas->name());
        return false;
    }
    auto& s = State();
    s.registered[atlas->tag()] = atlas;
    // With the tag no longer marked as asked, a later sprite that this atlas does not contain can
    // raise a new request.
    s.asked.erase(atlas->tag());
    // Must come before the loop, which uses each handle's sprite without a null check.
    DropDead(s.waiting);
    std::vector<Handle<Sprite>> still;
    for (const Handle<Sprite>& h : s.waiting) {
        Sprite* sprite = h.get();
        if (sprite->atlasTag() == atlas->tag()) {
            if (const SpriteAtlas::Packed* p = atlas->FindPacked(sprite->name())) {
                sprite->Bind(atlas->texture(), p->rect);
                continue;
            }
        }
        still.push_back(h);
    }
    // Stored before the event is raised, because a listener may call Track, and sprites it queues
    // would be lost if the list were replaced afterwards.
    s.waiting = std::move(still);
    atlasRegistered.Invoke(atlas);
    return true;
}

SpriteAtlas* SpriteAtlasManager::Find(std::string_view tag) {
    auto& s = State();
    auto it = s.registered.find(std::string(tag));
    return it == s.registered.end() ? nullptr : it->second.get();
}

void SpriteAtlasManager::Track(Sprite* sprite) {
    if (!engine::IsAlive(sprite) || !sprite->packed() || sprite->isBound()) return;
    auto& s = State();
    if (SpriteAtlas* atlas = Find(sprite->atlasTag())) {
        if (const SpriteAtlas::Packed* p = atlas->FindPacked(sprite->name()); p && engine::IsAlive(atlas->texture())) {
            sprite->Bind(atlas->texture(), p->rect);
            return;
        }
    }
    s.waiting.push_back(sprite);
    // A copy, since listeners run below and the answer may be called after the sprite is gone.
    const std::string tag = sprite->atlasTag();
    // Without listeners the tag is not marked, so a listener added later is still asked when the
    // next sprite of that tag is tracked.
    if (s.asked.count(tag) || atlasRequested.listenerCount() == 0) return;
    // Marked before the call because a listener may answer at once; marking afterwards would leave
    // an answered tag blocked.
    s.asked.insert(tag);
    uint32_t epoch = s.epoch;
    atlasRequested.Invoke(tag, [tag, epoch](SpriteAtlas* atlas) {
        auto& st = State();
        // An answer kept until another world is current does nothing.
        if (st.epoch != epoch) return;
        // Cleared for a null answer too, so the next tracked sprite of the tag asks again.
        st.asked.erase(tag);
        if (atlas) Register(atlas);
    });
}

size_t SpriteAtlasManager::waitingCount() {
    auto& s = State();
    DropDead(s.waiting);
    return s.waiting.size();
}

void SpriteAtlasManager::Reset() {
    auto& s = State();
    s.registered.clear();
    s.waiting.clear();
    s.asked.clear();
    atlasRequested.RemoveAllListeners();
    atlasRegistered.RemoveAllListeners();
}

}  // namespace engine
