/*
 * Owns the engine's objects by id and runs their lifecycle: creation, activation, frame callbacks,
 * messages, routines and destruction. Adopt puts an object into the id table, and Retire moves it
 * to a graveyard, where its memory stays readable until Compact frees it. Callbacks can change
 * nearly everything here, so code that calls them looks objects up again by id, and the lists keep
 * null holes instead of shifting. walkDepth_ and routineDepth_ count running walks, and Compact
 * does nothing until both are zero. Destroy queues a request, and RunEndOfFrame carries it out
 * through DestroyImmediate.
 */
#include "engine/objects/World.h"

#include <algorithm>

#include "engine/log/Report.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/objects/ChangeWatch.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/ScratchVector.h"
#include "runtime/Type.h"

namespace engine {

// Moves on by one for each Retire and once for whatever DestroyAll drops at its end, so it tells
// that something went, not exactly how many.
uint64_t detail::g_destroyedObjects = 0;

namespace {
uint32_t g_nextInstanceId = 1;
// Asked by NewSceneObject when set; ReplaceTransform makes its rect transform directly.
std::unique_ptr<RectTransform> (*g_rectMaker)() = nullptr;

// Ids count up; after the largest they start again at 1, passing over live ones.
int32_t NextInstanceId() {
    const auto& world = detail::World::Get();
    for (;;) {
        auto id = static_cast<int32_t>(g_nextInstanceId++);
        // After 0x7FFFFFFF is handed out the counter stands at 0x80000000 and returns to 1, so ids
        // stay positive and 0 is not given out.
        if (g_nextInstanceId > 0x7FFFFFFFu) g_nextInstanceId = 1;
        if (!world.IsAlive(id)) return id;
    }
}
}  // namespace


void testing::SetRectTransformMaker(std::unique_ptr<RectTransform> (*make)()) noexcept { g_rectMaker = make; }

void testing::SetNextInstanceId(int32_t id) noexcept {
    // Zero and negative ids fall back to 1, which keeps the counter in the range NextInstanceId
    // relies on.
    g_nextInstanceId = id > 0 ? static_cast<uint32_t>(id) : 1u;
}

// ---- Object -----------------------------------------------------------------

Object::Object(std::string name) : instanceId_(NextInstanceId()), name_(std::move(name)) {}
Object::~Object() = default;

const rt::Type* Object::RuntimeType() const noexcept {
    if (typeGetter_)
        if (const rt::Type* t = typeGetter_()) return t;
    // Classes made outside the engine's makers, or not registered: the nearest engine class.
    if (dynamic_cast<const RectTransform*>(this)) return rt::TypeOf<RectTransform>();
    // The tests run from derived to base: a RectTransform would pass the Transform test too, and
    // both pass the Component test.
    if (dynamic_cast<const Transform*>(this)) return rt::TypeOf<Transform>();
    if (dynamic_cast<const Behaviour*>(this)) return rt::TypeOf<Behaviour>();
    if (dynamic_cast<const Component*>(this)) return rt::TypeOf<Component>();
    if (dynamic_cast<const SceneObject*>(this)) return rt::TypeOf<SceneObject>();
    return rt::TypeOf<Object>();
}

// Wraps the address of the complete object together with its id, the pair UnboxObject checks
// later. A dead object, or one without a registered type, gives an empty value.
rt::Object Box(const Object* o) {
    if (!IsAlive(o)) return {};
    const rt::Type* t = o->RuntimeType();
    if (!t) return {};
    return rt::Object::FromExternal(t, const_cast<void*>(dynamic_cast<const void*>(o)),
                                    static_cast<uint32_t>(o->GetInstanceID()));
}

Object* UnboxObject(const rt::Object& v) noexcept {
    if (v.kind() != rt::ObjectKind::External) return nullptr;
    if (v.GetType()->ExternalOwner() != &detail::World::Get()) return nullptr;
    Object* o = detail::World::Get().Find(static_cast<int32_t>(v.ExternalId()));
    // Both must agree: an address can be reused by a later allocation, and an id can come round
    // again after the counter wraps.
    return o && dynamic_cast<const void*>(o) == v.RawAddress() ? o : nullptr;
}

bool Object::IsAlive(int32_t id) noexcept { return detail::World::Get().IsAlive(id); }
Object* Object::FindByInstanceID(int32_t id) noexcept { return detail::World::Get().Find(id); }
void Object::Destroy(Object* o, float delay) { detail::World::Get().Destroy(o, delay); }
void Object::DestroyImmediate(Object* o) { detail::World::Get().DestroyImmediate(o); }

void Object::DontDestroyOnLoad(Object* o) {
    if (!engine::IsAlive(o)) return;
    SceneObject* go = dynamic_cast<SceneObject*>(o);
    // A component stands for its scene object; objects that are neither are ignored.
    if (!go)
        if (auto* c = dynamic_cast<Component*>(o)) go = c->sceneObject();
    if (!go) return;
    if (go->transform()->parent()) {
        ReportError("DontDestroyOnLoad only works for root objects: '{0}' has a parent", go->name());
        return;
    }
    // Set on the root alone. UnlinkChild copies it to a child that leaves the tree.
    go->dontDestroyOnLoad_ = true;
}

namespace detail {

const std::vector<Component*>& AllComponents() { return World::Get().components(); }

World& World::Get() {
    static World world;
    return world;
}

// Finds the object by id and compares addresses without reading through the given pointer, so a
// stale pointer may be asked about. The address must be that of the complete object, as
// dynamic_cast to void yields it.
bool World::IsAlive(const void* object, uint32_t id) const noexcept {
    Object* o = Find(static_cast<int32_t>(id));
    return o && dynamic_cast<const void*>(o) == object;
}

// The high bits of the id pick a page and the low bits a slot in it. Pages are made when first
// needed, so ids far apart cost little more than null page pointers.
void IdIndex::Set(int32_t id, Object* o) {
    const uint32_t u = static_cast<uint32_t>(id);
    const size_t p = u >> kShift;
    if (p >= pages_.size()) pages_.resize(p + 1);
    if (!pages_[p]) pages_[p] = std::make_unique<Page>();
    Object*& slot = pages_[p]->slots[u & kMask];
    // Replacing an entry must not count twice, or the page would never reach zero in Clear and be
    // freed.
    if (!slot) ++pages_[p]->used;
    slot = o;
}

void IdIndex::Clear(int32_t id) noexcept {
    const uint32_t u = static_cast<uint32_t>(id);
    const size_t p = u >> kShift;
    if (p >= pages_.size() || !pages_[p]) return;
    Object*& slot = pages_[p]->slots[u & kMask];
    if (!slot) return;
    slot = nullptr;
    // The last entry gone frees the page, and empty pages at the end are trimmed. Empty ones in
    // the middle stay as null pointers, since the position is part of the id.
    if (--pages_[p]->used == 0) {
        pages_[p].reset();
        while (!pages_.empty() && !pages_.back()) pages_.pop_back();
    }
}

void World::Adopt(std::unique_ptr<Object> o) {
    // Id and pointer are read before the move, after which objects_ is the owner and index_ holds
    // a bare pointer for quick lookup.
    int32_t id = o->GetInstanceID();
    Object* p = o.get();
    auto [it, added] = objects_.emplace(id, std::move(o));
    if (added) index_.Set(id, p);
}

// Takes the object out of the id table, so lookups and handles no longer find it, but keeps its
// memory in the graveyard. An object that is not in the table, such as one retired before, is left
// alone.
void World::Retire(Object* o) {
    auto it = objects_.find(o->GetInstanceID());
    if (it == objects_.end()) return;
    if (auto* c = dynamic_cast<Component*>(o)) {
        // The stored index is checked against the list before use. The slot is set to null, not
        // erased, because running walks go by index and the other components' indices must stay
        // right.
        if (c->allIndex_ < components_.size() && components_[c->allIndex_] == c) {
            components_[c->allIndex_] = nullptr;
            ++holes_;
        }
        if (auto* b = dynamic_cast<Behaviour*>(c); b && b->listIndex_ < behaviours_.size() &&
                                                   behaviours_[b->listIndex_] == b) {
            behaviours_[b->listIndex_] = nullptr;
        }
    }
    if (auto* c = dynamic_cast<Component*>(o)) c->retired_ = true;
    graveyard_.push_back(std::move(it->second));
    objects_.erase(it);
    // The object can still be read here: the graveyard owns it now.
    index_.Clear(o->GetInstanceID());
    ++detail::g_destroyedObjects;
}

Object* World::AdoptObject(std::unique_ptr<Object> o) {
    Object* p = o.get();
    Adopt(std::move(o));
    return p;
}

SceneObject* World::NewSceneObject(std::string name, bool rect) { return NewSceneObject(std::move(name), rect, nullptr); }

// Builds the object and its transform as a pair. The transform is the first component, and linking
// comes last because LinkChild marks the transform and reads its scene object. A null parent makes
// a root.
SceneObject* World::NewSceneObject(std::string name, bool rect, Transform* parent) {
    std::unique_ptr<SceneObject> go(new SceneObject(std::move(name)));
    SceneObject* p = go.get();
    p->SetRuntimeTypeGetter(&rt::TypeOf<SceneObject>);
    p->sceneHandle_ = activeScene;
    Adopt(std::move(go));
    std::unique_ptr<Transform> t;
    if (rect) t = g_rectMaker ? g_rectMaker() : std::unique_ptr<RectTransform>(new RectTransform());
    else t.reset(new Transform());
    Transform* tp = t.get();
    tp->SetRuntimeTypeGetter(rect ? &rt::TypeOf<RectTransform> : &rt::TypeOf<Transform>);
    tp->sceneObject_ = p;
    p->transform_ = tp;
    p->components_.push_back(tp);
    // The position it is about to take, which Retire uses to find the slot without a search.
    tp->allIndex_ = static_cast<uint32_t>(components_.size());
    components_.push_back(tp);
    Adopt(std::move(t));
    LinkChild(parent, tp, -1);
    return p;
}

Component* World::AddComponent(SceneObject* go, std::unique_ptr<Component> c) {
    if (!engine::IsAlive(go) || go->destroying_) {
        ReportError("AddComponent: the scene object is destroyed");
        return nullptr;
    }
    Component* p = c.get();
    // Kept because Awake or OnEnable may destroy the component; the last line then returns null
    // instead of a retired pointer.
    int32_t id = p->GetInstanceID();
    p->sceneObject_ = go;
    go->components_.push_back(p);
    p->allIndex_ = static_cast<uint32_t>(components_.size());
    components_.push_back(p);
    auto* b = dynamic_cast<Behaviour*>(p);
    if (b) {
        b->listIndex_ = static_cast<uint32_t>(behaviours_.size());
        behaviours_.push_back(b);
        // Each behaviour joins both optional lists at first. RunOptional takes out those whose
        // skip flag gets set.
        fixedUpdates_.push_back(b);
        guis_.push_back(b);
        // Added to an object already waiting for its destroy, the behaviour gets no Start or
        // Update in the meantime.
        b->pendingDestroy_ = go->pendingDestroy_;
    }
    Adopt(std::move(c));
    // Comes after Adopt, since Awaken goes on to OnEnable only if the id is found alive. On an
    // inactive object Awake waits until RefreshActive switches it on.
    if (b && go->activeInHierarchy_) Awaken(b);
    return IsAlive(id) ? p : nullptr;
}

RectTransform* World::ReplaceWithRect(SceneObject* go) {
    // One that is there already is returned as it is, so repeated calls keep its settings and the
    // handles to it.
    if (auto* r = dynamic_cast<RectTransform*>(go->transform_)) return r;
    return static_cast<RectTransform*>(ReplaceTransform(go, true));
}

// The new transform takes the old one's placement, parent, children and
// sibling place; handles to the old one read null.
Transform* World::ReplaceTransform(SceneObject* go, bool rect) {
    Transform* old = go->transform_;
    std::unique_ptr<Transform> made(rect ? new RectTransform() : new Transform());
    Transform* n = made.get();
    n->SetRuntimeTypeGetter(rect ? &rt::TypeOf<RectTransform> : &rt::TypeOf<Transform>);
    n->sceneObject_ = go;
    n->localPosition_ = old->localPosition_;
    n->localRotation_ = old->localRotation_;
    n->localScale_ = old->localScale_;
    n->hasChanged_ = true;
    n->changeWatch_ = old->changeWatch_;  // what watched the old one watches this one
    ChangeWatch::Raise(n->changeWatch_);
    n->parent_ = old->parent_;
    // The new transform starts unmarked, and a marked ancestor promises that all below it is
    // marked.
    if (n->parent_) n->parent_->Unmark();
    n->children_ = std::move(old->children_);
    // The old one must let go of its children, as they now belong to the new one.
    old->children_.clear();
    for (Transform* child : n->children_) child->parent_ = n;
    auto& siblings = old->parent_ ? old->parent_->children_ : roots_;
    // Replaced in place, here and in the component list, so the sibling index and the component
    // order do not change.
    std::replace(siblings.begin(), siblings.end(), old, static_cast<Transform*>(n));
    n->rootSlot_ = old->rootSlot_;
    std::replace(go->components_.begin(), go->components_.end(), static_cast<Component*>(old),
                 static_cast<Component*>(n));
    old->parent_ = nullptr;
    go->transform_ = n;
    n->allIndex_ = static_cast<uint32_t>(components_.size());
    components_.push_back(n);
    Adopt(std::move(made));
    // Retired after the lists point to the new transform. Its slot in components_ becomes a hole
    // that Compact closes.
    Retire(old);
    // The placement stays: the anchoring of the new one and of rect-transform
    // children (whose parent's rectangle changed) follows the local positions.
    std::vector<Handle<RectTransform>> resized;
    n->ParentChanged(true, resized);
    for (Transform* child : n->children_) child->ParentChanged(true, resized);
    for (const auto& r : resized)
        if (r) Raise(r->sceneObject_, messages::OnRectTransformDimensionsChange, false);
    return n;
}

// Changes the links, the change marks and the pending-destroy marks. Activation is left to the
// caller, as SetParent does with RefreshActive, because that runs callbacks.
void World::LinkChild(Transform* parent, Transform* child, int index) {
    // The parent's subtree no longer is all marked, nor is its watch known.
    if (parent) parent->Unmark();
    child->parent_ = parent;
    if (!parent) {
        // An index counts live roots, not holes. With 5 slots of which 2 are holes, an index of 3
        // or more, or a negative one, appends at slot 5; a smaller one closes the holes first and
        // then inserts.
        size_t live = roots_.size() - rootHoles_;
        if (index < 0 || static_cast<size_t>(index) >= live) {
            child->rootSlot_ = static_cast<uint32_t>(roots_.size());
            roots_.push_back(child);
        } else {
            CompactRoots();
            roots_.insert(roots_.begin() + index, child);
            for (size_t i = static_cast<size_t>(index); i < roots_.size(); ++i)
                roots_[i]->rootSlot_ = static_cast<uint32_t>(i);
        }
    } else {
        auto& list = parent->children_;
        if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
        list.insert(list.begin() + index, child);
    }
    // The world placement now depends on another parent, so kept values here and below are
    // dropped.
    child->MarkChanged();
    // The child may have come under a parent that waits for its destroy, or have left one.
    RefreshPending(child->sceneObject_);
}

void World::UnlinkChild(Transform* child) {
    if (Transform* parent = child->parent_) {
        // A child that becomes a root stays in its scene.
        SceneObject* top = parent->root()->sceneObject_;
        child->sceneObject_->sceneHandle_ = top->sceneHandle_;
        child->sceneObject_->dontDestroyOnLoad_ = top->dontDestroyOnLoad_;
        auto& list = parent->children_;
        auto it = std::find(list.begin(), list.end(), child);
        if (it != list.end()) list.erase(it);
        child->parent_ = nullptr;
        child->MarkChanged();
        return;
    }
    size_t slot = child->rootSlot_;
    // The slot is a hint; if another entry stands there, a search finds the right one.
    if (slot >= roots_.size() || roots_[slot] != child) {
        auto it = std::find(roots_.begin(), roots_.end(), child);
        if (it == roots_.end()) return;
        slot = static_cast<size_t>(it - roots_.begin());
    }
    // A hole instead of an erase keeps the slots of the other roots valid.
    roots_[slot] = nullptr;
    // The compaction below needs at least 65 holes making up more than half the list: 65 among 129
    // entries qualify, 65 among 130 do not.
    ++rootHoles_;
    child->MarkChanged();
    // Many holes: close them now, so the list stays small while nobody reads it.
    if (rootHoles_ > 64 && rootHoles_ * 2 > roots_.size()) CompactRoots();
}

void World::CompactRoots() const {
    std::erase(roots_, nullptr);
    // After this each root's slot is exact again and the list has no nulls, which code that
    // indexes it relies on.
    for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->rootSlot_ = static_cast<uint32_t>(i);
    rootHoles_ = 0;
}

void World::MoveRoot(int from, int to) {
    // Indices from callers count live roots, so holes must go first.
    CompactRoots();
    if (from < 0 || to < 0 || from >= static_cast<int>(roots_.size()) || to >= static_cast<int>(roots_.size())) return;
    Transform* t = roots_[static_cast<size_t>(from)];
    roots_.erase(roots_.begin() + from);
    roots_.insert(roots_.begin() + to, t);
    // Roots outside the span keep their places: a move from 1 to 3 renumbers slots 1, 2 and 3.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        roots_[static_cast<size_t>(i)]->rootSlot_ = static_cast<uint32_t>(i);
}

// ---- lifecycle ----------------------------------------------------------------

void World::Call(Behaviour* b, void (Behaviour::*fn)()) {
    // An exception ends here as a report, so one failing behaviour neither stops the walk for the
    // others nor skips the lowering of walkDepth_ after it.
    try {
        (b->*fn)();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

void World::Awaken(Behaviour* b) {
    if (!b->awake_ && !b->destroying_) {
        // Set before the call, so an Awake that switches its own object off and on does not run a
        // second time.
        b->awake_ = true;
        Call(b, &Behaviour::Awake);
    }
    // Awake may have destroyed the behaviour; OnEnable must not follow then.
    if (IsAlive(b->GetInstanceID())) UpdateEnabledState(b);
}

// Compares the state the behaviour should have with the one last announced and calls back only on
// a difference, so OnEnable and OnDisable alternate. Switching off an object whose behaviour is
// already disabled calls nothing.
void World::UpdateEnabledState(Behaviour* b) {
    SceneObject* go = b->sceneObject_;
    bool desired = b->awake_ && b->enabled_ && !b->destroying_ && go->activeInHierarchy_ && !go->destroying_;
    if (desired == b->enabledState_) return;
    // Stored before the callback, so a nested call made from inside it sees the new state and does
    // not announce it again.
    b->enabledState_ = desired;
    Call(b, desired ? &Behaviour::OnEnable : &Behaviour::OnDisable);
}

void World::Collect(SceneObject* go, std::vector<SceneObject*>& out) {
    // An object comes before its children; DestroyImmediate walks the result backwards to retire
    // children first.
    out.push_back(go);
    for (size_t i = 0; i < go->transform_->children_.size(); ++i)
        Collect(go->transform_->children_[i]->sceneObject_, out);
}

namespace {
// The pointer is used only after the id was found alive, since an earlier callback may have
// destroyed the behaviour.
struct BehaviourRef {
    int32_t id;
    Behaviour* b;
};
// The object's behaviours as they are now, in a borrowed list (callbacks run
// over it may change the components; a warm frame takes no memory for it).
class BehavioursOf {
public:
    explicit BehavioursOf(const SceneObject* go) {
        for (Component* c : go->components())
            if (auto* b = dynamic_cast<Behaviour*>(c)) list_->push_back({b->GetInstanceID(), b});
    }
    auto begin() { return list_->begin(); }
    auto end() { return list_->end(); }

private:
    ScratchVector<BehaviourRef> list_;
};
}  // namespace

// Works in two passes: first the active flags of the subtree are settled, then the callbacks run,
// so a callback sees finished flags and not a half-updated tree.
void World::RefreshActive(SceneObject* root) {
    ScratchVector<int32_t> changedList;
    std::vector<int32_t>& changed = *changedList;
    auto recompute = [&](auto& self, SceneObject* o, bool parentActive) -> void {
        bool now = o->activeSelf_ && parentActive;
        // Children depend on this value alone, so if it stays the same the subtree below is
        // already right. A child switched off itself stays off when its parent comes on, and
        // nothing under it is visited.
        if (now == o->activeInHierarchy_) return;
        o->activeInHierarchy_ = now;
        // Ids, not pointers: a callback for one object may destroy another further on in the list.
        changed.push_back(o->GetInstanceID());
        for (size_t i = 0; i < o->transform_->children_.size(); ++i)
            self(self, o->transform_->children_[i]->sceneObject_, now);
    };
    Transform* parent = root->transform_->parent_;
    // A root has no parent to hold it back, so its own flag decides.
    recompute(recompute, root, parent ? parent->sceneObject_->activeInHierarchy_ : true);
    // Callbacks may change the hierarchy again; each object is handled by its state now.
    for (int32_t id : changed) {
        auto* go = static_cast<SceneObject*>(Find(id));
        if (!go) continue;
        for (auto [bid, b] : BehavioursOf(go)) {
            if (!IsAlive(bid)) continue;
            if (go->activeInHierarchy_) {
                Awaken(b);
            } else {
                UpdateEnabledState(b);
                // Routines stop for good when their object goes inactive; switching it on again
                // does not resume them.
                StopRoutines(b);
            }
        }
    }
}

// An object is marked while it or an ancestor waits for its destroy at the end
// of the frame; the marks follow the hierarchy as it is now, so a child moved
// out of a marked parent lives on, and one moved in goes with it.
void World::RefreshPending(SceneObject* go) {
    Transform* parent = go->transform_->parent_;
    bool pending = go->destroyRequested_ || (parent && parent->sceneObject_->pendingDestroy_);
    bool changed = pending != go->pendingDestroy_;
    go->pendingDestroy_ = pending;
    // Done even when the object's own mark stays the same. A behaviour with its own destroy
    // request stays marked when its object's mark is lifted.
    for (Component* c : go->components_)
        if (auto* b = dynamic_cast<Behaviour*>(c)) b->pendingDestroy_ = b->destroyRequested_ || pending;
    if (!changed) return;  // the children follow this object, which kept its mark
    for (Transform* t : go->transform_->children_) RefreshPending(t->sceneObject_);
}

void World::Destroy(Object* o, float delay) {
    if (!engine::IsAlive(o)) return;
    // A plain transform is refused because a scene object needs one; a rect transform is accepted
    // since DestroyImmediate puts a plain one in its place.
    if (dynamic_cast<Transform*>(o) && !dynamic_cast<RectTransform*>(o)) {
        ReportError("Destroy: a transform cannot be removed; destroy its scene object '{0}' instead", o->name());
        return;
    }
    if (delay < 0.0f) delay = 0.0f;
    // Stored by id, so an object destroyed earlier by other means is simply not found when its
    // time comes.
    pending_.push_back({o->GetInstanceID(), time.time, delay});
    // Without a delay the mark is set at once, and Start, Update and routines pass the object over
    // for the rest of the frame. With a delay it keeps running until it is due.
    if (delay == 0.0f) {
        if (auto* go = dynamic_cast<SceneObject*>(o)) {
            go->destroyRequested_ = true;
            RefreshPending(go);
        } else if (auto* b = dynamic_cast<Behaviour*>(o)) {
            b->destroyRequested_ = b->pendingDestroy_ = true;
        }
    }
}

void World::DestroyImmediate(Object* o) {
    if (!engine::IsAlive(o)) return;
    if (auto* go = dynamic_cast<SceneObject*>(o)) {
        // A callback that destroys the same object again ends here.
        if (go->destroying_) return;
        std::vector<SceneObject*> tree;
        Collect(go, tree);
        std::vector<int32_t> ids;
        for (SceneObject* x : tree) {
            // The whole tree is flagged before the first callback: UpdateEnabledState then wants
            // everything off, and AddComponent and SetParent refuse these objects.
            x->destroying_ = true;
            ids.push_back(x->GetInstanceID());
        }
        // Looks each object and behaviour up again for every pass, since the callbacks of one may
        // destroy others.
        auto each = [&](auto&& fn) {
            for (int32_t id : ids)
                if (auto* x = static_cast<SceneObject*>(Find(id)))
                    for (auto [bid, b] : BehavioursOf(x))
                        if (IsAlive(bid)) fn(b);
        };
        // The order is OnDisable for the whole tree, then OnDestroy, then stopping routines, so no
        // OnDestroy meets a behaviour of the tree that has yet to be disabled.
        each([&](Behaviour* b) { UpdateEnabledState(b); });
        each([&](Behaviour* b) {
            // A behaviour that was not awakened gets no OnDestroy. The flag is set before the
            // call, which keeps it from running twice.
            if (b->awake_ && !b->destroying_) {
                b->destroying_ = true;
                Call(b, &Behaviour::OnDestroy);
            }
            b->destroying_ = true;
        });
        each([&](Behaviour* b) { StopRoutines(b); });
        if (!IsAlive(go->GetInstanceID())) return;
        Transform* parent = go->transform_->parent_;
        // A handle, and null for a root; Raise passes over null and over a parent that is itself
        // being destroyed.
        Handle<SceneObject> parentObject(parent ? parent->sceneObject_ : nullptr);
        UnlinkChild(go->transform_);
        // Children added by the callbacks above go with their parent.
        tree.clear();
        Collect(go, tree);
        // Backwards, so children are retired before their parents, and the components of an object
        // before the object.
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
            std::vector<Component*> comps = (*it)->components_;
            for (Component* c : comps) Retire(c);
            Retire(*it);
        }
        Raise(parentObject.get(), messages::OnTransformChildrenChanged, false);
        return;
    }
    if (auto* r = dynamic_cast<RectTransform*>(o)) {
        // A rect transform gives way to a plain one with the same placement.
        SceneObject* go = r->sceneObject_;
        if (go->destroying_) return;
        Handle<RectTransform> rect(r);
        Raise(go, messages::OnRectTransformRemoved, false);
        // The handler may have removed the rect transform or destroyed its object, so both are
        // checked before the swap.
        if (rect && !go->destroying_) ReplaceTransform(go, false);
        return;
    }
    if (dynamic_cast<Transform*>(o)) {
        ReportError("Destroy: a transform cannot be removed; destroy its scene object '{0}' instead", o->name());
        return;
    }
    if (auto* c = dynamic_cast<Component*>(o)) {
        if (c->destroying_) return;
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            // Set first, because it makes UpdateEnabledState switch the behaviour off; OnDisable
            // thus runs before OnDestroy.
            b->destroying_ = true;
            UpdateEnabledState(b);
            if (b->awake_) Call(b, &Behaviour::OnDestroy);
            StopRoutines(b);
        }
        c->destroying_ = true;
        // A callback above may have destroyed the whole scene object, and this component with it.
        if (!IsAlive(c->GetInstanceID())) return;
        auto& list = c->sceneObject_->components_;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        Retire(c);
        return;
    }
    // Objects that are neither scene objects nor components have no callbacks and no links to
    // undo.
    Retire(o);
}

void World::DestroyAll() {
    // OnDisable and OnDestroy may create new objects, so it goes round again, at most 8 times, in
    // case they keep doing so.
    for (int round = 0; round < 8 && !objects_.empty(); ++round) {
        // Ids are taken first, since destroying one root may destroy others or change the root
        // list.
        std::vector<int32_t> roots;
        for (Transform* t : this->roots()) roots.push_back(t->sceneObject_->GetInstanceID());
        for (int32_t id : roots)
            if (Object* o = Find(id)) DestroyImmediate(o);
        std::vector<Object*> rest;
        for (auto& [id, o] : objects_)
            if (!dynamic_cast<Component*>(o.get()) && !dynamic_cast<SceneObject*>(o.get())) rest.push_back(o.get());
        for (Object* o : rest) DestroyImmediate(o);
    }
    // Whatever the callbacks kept creating is dropped without further calls.
    for (auto& [id, o] : objects_) graveyard_.push_back(std::move(o));
    // These objects did not pass through Retire, so the counter is moved here to show that objects
    // went.
    if (!objects_.empty()) ++detail::g_destroyedObjects;
    objects_.clear();
    index_.ClearAll();
    roots_.clear();
    rootHoles_ = 0;
    activeScene = 0;
    ++epoch;
    components_.clear();
    behaviours_.clear();
    fixedUpdates_.clear();
    guis_.clear();
    holes_ = 0;
    pending_.clear();
    routines_.clear();
    // Freed last, when the lists and routines no longer point at the objects.
    graveyard_.clear();
}

// ---- frame phases ---------------------------------------------------------------

void World::RunStarts() {
    // Keeps Compact from freeing objects or renumbering the lists while this loop runs, even if a
    // callback gets there.
    ++walkDepth_;
    // The count is taken before the loop, so behaviours added by a Start wait for the next run.
    // Access goes by index because adding may move the list's storage.
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        if (b && b->enabledState_ && !b->started_ && !b->pendingDestroy_) {
            // Set before the call: a Start that throws is reported once and not tried again.
            b->started_ = true;
            Call(b, &Behaviour::Start);
        }
    }
    --walkDepth_;
}

void World::RunFixedUpdates() { RunOptional(fixedUpdates_, &Behaviour::FixedUpdate, &Behaviour::noFixedUpdate_); }
void World::RunGui() { RunOptional(guis_, &Behaviour::OnGUI, &Behaviour::noGui_); }

// The base class's empty FixedUpdate and OnGUI set the skip flag, so after
// one call a class without its own stays out of the walk.
void World::RunOptional(std::vector<Behaviour*>& list, void (Behaviour::*fn)(), bool Behaviour::*skip) {
    ++walkDepth_;
    size_t n = list.size();
    bool drop = false;
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list[i];
        // Retired entries are still in this list, unlike in behaviours_ where Retire leaves a
        // null, so the flag is tested before anything else.
        if (b->retired_ || b->*skip) {
            drop = true;
            continue;
        }
        if (b->enabledState_ && b->started_ && !b->pendingDestroy_) Call(b, fn);
    }
    --walkDepth_;
    // Retired entries are still in the graveyard here: it is emptied only by Compact.
    if (drop) std::erase_if(list, [skip](Behaviour* b) { return b->retired_ || b->*skip; });
}

void World::RunUpdates() { RunStarted(&Behaviour::Update); }
void World::RunLateUpdates() { RunStarted(&Behaviour::LateUpdate); }

// Behaviours added during the walk wait for the next frame.
void World::RunStarted(void (Behaviour::*fn)()) {
    ++walkDepth_;
    size_t n = behaviours_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours_[i];
        // The flags are read at this point and not before the walk, so a behaviour disabled or
        // destroyed by an earlier one in the same walk is passed over.
        if (b && b->enabledState_ && b->started_ && !b->pendingDestroy_) Call(b, fn);
    }
    --walkDepth_;
}

void World::NotifyApplication(int kind, bool value) {
    // A copy of the receivers with their ids, as handlers may add or destroy behaviours; the id
    // check below passes over those that went.
    std::vector<BehaviourRef> all;
    for (Behaviour* b : behaviours_)
        if (b && b->enabledState_) all.push_back({b->GetInstanceID(), b});
    for (auto [id, b] : all) {
        if (!IsAlive(id)) continue;
        try {
            // Kind 0 is quit and ignores the value, 1 is focus, and anything else is pause.
            if (kind == 0) b->OnApplicationQuit();
            else if (kind == 1) b->OnApplicationFocus(value);
            else b->OnApplicationPause(value);
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
}

void World::RunEndOfFrame() {
    std::vector<Pending> later;
    // Destroys requested by OnDisable/OnDestroy of this pass run in the same frame.
    for (int round = 0; round < 8 && !pending_.empty(); ++round) {
        // Taken out of pending_ first, because DestroyImmediate runs callbacks that may queue
        // more. An OnDestroy that queues another object in round one sees it go in round two.
        std::vector<Pending> batch = std::move(pending_);
        pending_.clear();
        for (const Pending& p : batch) {
            if (Elapsed(time.time, p.since, p.delay)) {
                if (Object* o = Find(p.id)) DestroyImmediate(o);
            } else {
                later.push_back(p);
            }
        }
    }
    // Requests left after the eighth round join the delayed ones and are looked at again next
    // frame.
    later.insert(later.end(), pending_.begin(), pending_.end());
    pending_ = std::move(later);
    Compact();
}

void World::Compact() {
    // A running walk holds indices and bare pointers, and a running routine holds a reference to
    // its record; both would break if the lists shrank or objects were freed.
    if (walkDepth_ != 0 || routineDepth_ != 0) return;
    std::erase_if(routines_, [](const std::unique_ptr<RoutineRecord>& r) { return r->stopped; });
    // These two lists hold bare pointers to retired behaviours, so they are cleaned before the
    // graveyard is emptied below.
    std::erase_if(fixedUpdates_, [](Behaviour* b) { return b->retired_; });
    std::erase_if(guis_, [](Behaviour* b) { return b->retired_; });
    // Behaviours are components too, so a hole in behaviours_ comes with one in components_, and
    // one count serves both lists.
    if (holes_ > 0) {
        std::erase(components_, nullptr);
        // The stored indices must match the closed-up list, or Retire would not find the slot.
        for (size_t i = 0; i < components_.size(); ++i) components_[i]->allIndex_ = static_cast<uint32_t>(i);
        std::erase(behaviours_, nullptr);
        for (size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->listIndex_ = static_cast<uint32_t>(i);
        holes_ = 0;
    }
    graveyard_.clear();
}

// ---- messages -------------------------------------------------------------------

namespace {
void GatherReceivers(SceneObject* go, bool subtree, std::vector<Component*>& out) {
    // An inactive object cuts off its whole subtree, since nothing below it can be active in the
    // hierarchy.
    if (!go->activeInHierarchy()) return;
    for (Component* c : go->components()) out.push_back(c);
    if (subtree)
        for (Transform* t : go->transform()->children()) GatherReceivers(t->sceneObject(), true, out);
}
}  // namespace

// The receivers are taken before the first call; one destroyed or deactivated
// meanwhile is passed over. Destroyed ones stay readable: the graveyard is
// not emptied while a walk runs.
bool World::Dispatch(SceneObject* go, MessageName message, std::span<const rt::Object> args, bool subtree) {
    if (!engine::IsAlive(go) || !message) return false;
    // dispatch_ serves as a stack shared by nested calls. If an outer message holds entries 0 to
    // 2, a message sent by a handler begins at 3 and trims the list back to 3 when done, leaving
    // the outer entries in place.
    size_t begin = dispatch_.size();
    GatherReceivers(go, subtree, dispatch_);
    size_t end = dispatch_.size();
    ++walkDepth_;
    bool received = false;
    for (size_t i = begin; i < end; ++i) {
        // Read by index each time, because a nested message may grow the list and move its
        // storage.
        Component* c = dispatch_[i];
        if (c->retired_ || !c->sceneObject_->activeInHierarchy_) continue;
        const MessageTable* table = c->messageTable();
        const MessageTable::Handler* h = table ? table->Find(message) : nullptr;
        if (!h) continue;
        // Counts as received once a handler is found, even if the arguments do not fit or the
        // handler throws.
        received = true;
        try {
            if (!(*h)(*c, args))
                ReportError("SendMessage {0}: the argument list does not fit the handler on '{1}'", message.text(), c->name());
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    --walkDepth_;
    dispatch_.resize(begin);
    return received;
}

// For the engine's own messages: a null or dying object is passed over, and no receiver is needed,
// so the result is dropped.
void World::Raise(SceneObject* go, MessageName message, bool subtree) {
    if (go && !go->destroying_) Dispatch(go, message, {}, subtree);
}

// ---- routines -------------------------------------------------------------------

RoutineHandle World::StartRoutine(Behaviour* owner, rt::Routine routine) {
    if (!engine::IsAlive(owner) || owner->destroying_) return {};
    if (!owner->sceneObject_->activeInHierarchy_) {
        ReportError("StartCoroutine: '{0}' is inactive; the routine was not started", owner->name());
        return {};
    }
    if (!routine.Valid()) return {};
    auto rec = std::make_unique<RoutineRecord>();
    // The reference survives other routines being started, because the list holds pointers to the
    // records and growing it moves just those.
    RoutineRecord& r = *rec;
    r.id = nextRoutineId_++;
    // Passes over 0 when the counter wraps.
    if (nextRoutineId_ == 0) nextRoutineId_ = 1;
    r.owner = owner->GetInstanceID();
    r.ownerPtr = owner;
    r.stack.push_back(std::move(routine));
    routines_.push_back(std::move(rec));
    // The routine runs up to its first wait before the handle is returned, so it may already be
    // finished by then.
    StepRoutine(r);
    return {r.id};
}

void World::StopRoutine(Behaviour* owner, RoutineHandle h) {
    // Sets a flag and leaves the record in the list, as the routine may be the one running now.
    // The owner must match, so a behaviour cannot stop another's routine by its handle.
    for (auto& r : routines_)
        if (r->id == h.id && r->owner == owner->GetInstanceID()) r->stopped = true;
}

void World::StopRoutines(Behaviour* owner) {
    int32_t id = owner->GetInstanceID();
    for (auto& r : routines_)
        if (r->owner == id) r->stopped = true;
}

// Runs a routine up to its next real wait. The stack holds nested routines with the innermost at
// the back; entering or leaving one goes on within the same step.
void World::StepRoutine(RoutineRecord& r) {
    ++routineDepth_;
    r.waitObject.reset();
    while (!r.stopped) {
        if (r.stack.empty()) {
            r.stopped = true;
            break;
        }
        bool more = false;
        try {
            more = r.stack.back().MoveNext();
        } catch (...) {
            ReportException(std::current_exception());
            // An exception in a nested routine ends the whole stack; it is not passed to the
            // routine that started it.
            r.stopped = true;
            break;
        }
        // The code just run may have stopped this very routine, for instance by deactivating its
        // object.
        if (r.stopped) break;
        if (!more) {
            // A finished nested routine hands control back to its parent at once.
            r.stack.pop_back();
            continue;
        }
        rt::YieldValue& y = r.stack.back().Current();
        // RoutineDue compares with this frame, so a routine does not resume in the frame it
        // yielded in.
        r.afterFrame = time.frameCount;
        if (y.kind() == rt::YieldValue::Kind::Nested) {
            // Moved into a local first, since push_back may move the stack that the yielded value
            // came from.
            rt::Routine child = y.TakeNested();
            r.stack.push_back(std::move(child));
            continue;
        }
        // The fallback: a yielded value that is none of the kinds below waits for the next frame.
        r.wait = RoutineRecord::Wait::Frame;
        if (y.kind() == rt::YieldValue::Kind::Object) {
            if (auto* w = y.As<WaitForSeconds>()) {
                r.wait = RoutineRecord::Wait::Scaled;
                r.since = time.time;
                r.seconds = w->seconds;
            } else if (auto* w = y.As<WaitForSecondsRealtime>()) {
                r.wait = RoutineRecord::Wait::Real;
                r.since = time.realtime;
                r.seconds = w->seconds;
            } else if (y.As<WaitCondition>()) {
                r.wait = RoutineRecord::Wait::Custom;
                r.waitObject = y.object();
            }
        }
        break;
    }
    --routineDepth_;
}

bool World::RoutineDue(const RoutineRecord& r) const {
    // A wait of 0 seconds yielded in frame 10 is therefore due in frame 11 at the earliest.
    if (time.frameCount <= r.afterFrame) return false;
    switch (r.wait) {
        case RoutineRecord::Wait::Frame: return true;
        case RoutineRecord::Wait::Scaled: return Elapsed(time.time, r.since, r.seconds);
        case RoutineRecord::Wait::Real: return Elapsed(time.realtime, r.since, r.seconds);
        case RoutineRecord::Wait::Custom: {
            auto* w = dynamic_cast<WaitCondition*>(r.waitObject.get());
            try {
                return !w || !w->keepWaiting();
            } catch (...) {
                ReportException(std::current_exception());
                // A condition that throws counts as met, so the routine goes on instead of
                // reporting again each frame.
                return true;
            }
        }
    }
    return true;
}

void World::RunRoutines() {
    // Routines started during this loop have already made their first step in StartRoutine, so
    // they are left for the next run.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineRecord* r = routines_[i].get();
        if (r->stopped) continue;
        // Checked by id before ownerPtr is read, since the owner's memory may have been freed by
        // then.
        if (!IsAlive(r->owner)) {
            r->stopped = true;
            continue;
        }
        if (r->ownerPtr->pendingDestroy_) continue;  // goes at the end of this frame
        if (RoutineDue(*r)) StepRoutine(*r);
    }
    // Stopped records are erased only when no step or walk is under way further up, because those
    // may still hold a reference or an index.
    if (routineDepth_ == 0 && walkDepth_ == 0)
        std::erase_if(routines_, [](const std::unique_ptr<RoutineRecord>& r) { return r->stopped; });
}

}  // namespace detail
}  // namespace engine
