/*
 * Plays keyframe animations of flat textured regions: it checks and holds the region and key data,
 * keeps a playing time per component and turns the pose at that time into a mesh of quads. A step
 * moves the time and marks the component dirty; the late update then rebuilds the mesh if the
 * update mode in force allows it. Steps come from each component's own `Update` or, in manual
 * mode, from `Skeletons::Update` walking the enabled components. Both routes share one spacing
 * setting, which skips steps but saves their time. A track starts once `Initialize` has bound an
 * asset; a name given earlier waits.
 */
#include "engine/animation/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {

// Shared by all skeletons. `spacing` is kept as the maximum of `requests`. `steps` serves manual
// stepping, while `lastFrame` and `lastFrameAdvances` serve the automatic one, so neither disturbs
// the other's rhythm.
struct State {
    bool manual = false;
    std::map<std::string, int32_t, std::less<>> requests;
    int32_t spacing = 0;
    int64_t steps = 0;       // manual steps counted
    int32_t lastFrame = -1;  // the frame whose automatic step was decided
    bool lastFrameAdvances = true;
    std::vector<Handle<SkeletonAnimation>> live;
    int32_t walking = 0;  // Update or LateUpdate is walking `live`: entries are emptied, not erased
};

// A function static is made on first use, so code that runs during static initialisation can call
// in here too.
State& S() {
    static State s;
    return s;
}

// Has to run after a change to `requests`. With 1 and 3 requested the result is 3, the sparsest
// updating; with none it is 0.
void Recompute() {
    int32_t m = 0;
    for (const auto& [key, n] : S().requests) m = std::max(m, n);
    S().spacing = m;
}

// True when the step is to be skipped. A spacing of 2 lets steps 0, 3 and 6 run and skips 1, 2, 4
// and 5. The sum is made in 64 bits because INT32_MAX plus one would overflow an int32.
bool Spaced(int64_t step) {
    return S().spacing > 0 && step % (int64_t(S().spacing) + 1) != 0;
}

// Runs a caller's callback. An exception is reported and stops here, so the step or mesh build
// around it carries on.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

// A walk of the enabled skeletons; at its end the entries emptied meanwhile go.
struct Walk {
    // Counted, not flagged, because walks nest when a callback steps the skeletons again. An inner
    // walk that erased entries would shift them under the outer one's index, so erasing waits for
    // the outermost.
    Walk() { ++S().walking; }
    ~Walk() {
        if (--S().walking == 0)
            std::erase_if(S().live, [](const Handle<SkeletonAnimation>& h) { return !h; });
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
};

// Lets negative values pass, as positions may be negative; sizes and times are tested for that
// separately.
bool Finite(float v) {
    return std::isfinite(v);
}

}  // namespace

// ---- data asset ------------------------------------------------------------------------

SkeletonDataAsset* SkeletonDataAsset::Create(std::string name) {
    return ScriptableObject::CreateInstance<SkeletonDataAsset>(std::move(name));
}

Material* SkeletonDataAsset::material() const {
    return material_.get();
}
void SkeletonDataAsset::material(Material* m) {
    material_ = m;
}

// Replaces the mode's whole list and drops nulls, so an empty vector puts that mode back on the
// normal material (see `MaterialFor`).
void SkeletonDataAsset::SetBlendMaterials(SkeletonBlendMode mode, std::vector<Material*> materials) {
    std::vector<Handle<Material>>* list = mode == SkeletonBlendMode::Additive   ? &additive_
                                          : mode == SkeletonBlendMode::Multiply ? &multiply_
                                          : mode == SkeletonBlendMode::Screen   ? &screen_
                                                                                : nullptr;
    if (!list) {
        ReportError(
            "SkeletonDataAsset.SetBlendMaterials: {0}: the normal blend mode has one material, set "
            "through material(); ignored",
            name());
        return;
    }
    list->clear();
    for (Material* m : materials)
        if (m) list->emplace_back(m);
}

// The first entry whose handle still gives a material wins. A mode without one, and the normal
// mode, use `material_`, which may itself be null.
Material* SkeletonDataAsset::MaterialFor(SkeletonBlendMode mode) const {
    const std::vector<Handle<Material>>* list = mode == SkeletonBlendMode::Additive   ? &additive_
                                                : mode == SkeletonBlendMode::Multiply ? &multiply_
                                                : mode == SkeletonBlendMode::Screen   ? &screen_
                                                                                      : nullptr;
    if (list)
        for (const Handle<Material>& h : *list)
            if (Material* m = h.get()) return m;
    return material_.get();
}

// Regions are appended and known by index, which the keys refer to, so an accepted region keeps
// its number until the asset is loaded again.
bool SkeletonDataAsset::AddRegion(SkeletonRegion r) {
    const char* fault = nullptr;
    // Finiteness is tested first because NaN would slip through the size test, NaN < 0 being
    // false. The blend mode's range of 0 to 3 is what lets `BuildMesh` cast the number to the
    // enum.
    if (!Finite(r.x) || !Finite(r.y) || !Finite(r.width) || !Finite(r.height) || !Finite(r.u) ||
        !Finite(r.v) || !Finite(r.uWidth) || !Finite(r.vHeight))
        fault = "a coordinate is not a finite number";
    else if (r.width < 0.0f || r.height < 0.0f)
        fault = "its size is negative";
    else if (r.blendMode < 0 || r.blendMode > 3)
        fault = "its blend mode is unknown";
    if (fault) {
        ReportError("SkeletonDataAsset: {0}: the region \"{1}\" is refused: {2}", name(), r.name, fault);
        return false;
    }
    regions_.push_back(std::move(r));
    return true;
}

// Regions must be added first, since the keys are checked against those present now. One bad key
// refuses the whole animation. A successful add may move the stored animations in memory, so a
// pointer from `FindAnimation` must not be kept across it.
bool SkeletonDataAsset::AddAnimation(SkeletonAnimationData a) {
    std::string fault;
    if (a.name.empty())
        fault = "its name is empty";
    else if (FindAnimation(a.name))
        fault = "the name is taken";
    else if (!(a.duration >= 0.0f) || std::isinf(a.duration))
        fault = "its duration is not a time of 0 or more";
    else
        for (const SkeletonKey& k : a.keys) {
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused. A key at 0 or at exactly the duration passes.
            if (!(k.time >= 0.0f && k.time <= a.duration)) {
                fault = "a key's time lies outside the animation";
                break;
            }
            if (k.region < 0 || static_cast<size_t>(k.region) >= regions_.size()) {
                fault = "a key names no region";
                break;
            }
            if (!Finite(k.x) || !Finite(k.y) || !Finite(k.alpha)) {
                fault = "a key's value is not a finite number";
                break;
            }
        }
    if (!fault.empty()) {
        ReportError("SkeletonDataAsset: {0}: the animation \"{1}\" is refused: {2}", name(), a.name, fault);
        return false;
    }
    // By region (the drawing order), then time: a build walks the keys once.
    std::stable_sort(a.keys.begin(), a.keys.end(), [](const SkeletonKey& l, const SkeletonKey& r) {
        // Two keys of one region at one time stay in the order given, which makes a jump:
        // `BuildMesh` moves towards the first and goes on from the second.
        return l.region != r.region ? l.region < r.region : l.time < r.time;
    });
    animations_.push_back(std::move(a));
    return true;
}

const SkeletonAnimationData* SkeletonDataAsset::FindAnimation(std::string_view n) const noexcept {
    for (const SkeletonAnimationData& a : animations_)
        if (a.name == n) return &a;
    return nullptr;
}

// Turns the stored fields into the checked run-time lists, through the same `AddRegion` and
// `AddAnimation` that code calls. The lists are cleared first, so loading again does not double
// the entries.
void SkeletonDataAsset::OnAfterLoad() {
    material_ = storedMaterial;
    auto take = [](const rt::ArrayOf<Handle<Material>>& from, std::vector<Handle<Material>>& to) {
        to.clear();
        for (size_t i = 0; i < from.Count(); ++i)
            if (Handle<Material> h = from[i]) to.push_back(h);
    };
    take(storedAdditive, additive_);
    take(storedMultiply, multiply_);
    take(storedScreen, screen_);
    regions_.clear();
    animations_.clear();
    // Keys name stored regions; a refused region must not shift the ones
    // after it onto other pictures: each stored index maps to its accepted
    // one, and the keys of a refused region are left out (reported).
    std::vector<int32_t> accepted(storedRegions.Count(), -1);
    // With three stored regions of which the middle one is refused, `accepted` holds 0, -1, 1, and
    // a key for stored region 2 ends up on region 1.
    for (size_t i = 0; i < storedRegions.Count(); ++i)
        if (AddRegion(storedRegions[i])) accepted[i] = static_cast<int32_t>(regions_.size() - 1);
    for (size_t i = 0; i < storedAnimations.Count(); ++i) {
        const StoredAnimation s = storedAnimations[i];
        SkeletonAnimationData a{s.name, s.duration, {}};
        // A key list longer than the animation could use is no reason to allocate it.
        const size_t n = s.keys.Count();
        a.keys.reserve(std::min<size_t>(n, 4096));
        size_t dropped = 0;
        for (size_t k = 0; k < n; ++k) {
            const StoredKey sk = s.keys[k];
            int32_t region = sk.region;  // out of range: refused with the animation
            if (region >= 0 && static_cast<size_t>(region) < accepted.size()) {
                region = accepted[static_cast<size_t>(region)];
                if (region < 0) {
                    ++dropped;
                    continue;
                }
            } else if (region >= 0) {
                // The key points past the stored list. `regions_` cannot reach this number, so
                // `AddAnimation` refuses the animation; a negative index is passed on unchanged
                // and meets the same refusal.
                region = INT32_MAX;
            }
            a.keys.push_back({sk.time, region, sk.x, sk.y, sk.alpha});
        }
        if (dropped > 0)
            ReportError("SkeletonDataAsset: {0}: the animation \"{1}\" loses {2} keys of refused regions",
                        name(), s.name, dropped);
        AddAnimation(std::move(a));
    }
}

// ---- skeleton component ----------------------------------------------------------------

SkeletonAnimation::SkeletonAnimation() = default;
SkeletonAnimation::~SkeletonAnimation() = default;

// Reads the asset bound by `Initialize`, not the public field, so assigning another asset changes
// nothing until it is initialised. The track is an index because the asset may move its
// animations; the range test covers an asset reloaded with fewer.
const SkeletonAnimationData* SkeletonAnimation::Track() const {
    const SkeletonDataAsset* asset = setUpFrom_.get();
    if (!asset || track_ < 0 || static_cast<size_t>(track_) >= asset->animations().size()) return nullptr;
    return &asset->animations()[static_cast<size_t>(track_)];
}

// The previous track's callback is dropped without being called. The new name is kept even if it
// cannot start: before `Initialize`, name and callback both wait, while an unknown name is
// reported and its callback discarded.
void SkeletonAnimation::StartTrack(std::string name, std::function<void()> onComplete) {
    animationName = std::move(name);
    time_ = 0.0f;
    pending_ = 0.0f;
    completed_ = false;
    dirty_ = true;
    track_ = -1;
    onComplete_ = nullptr;
    if (animationName.empty()) return;
    if (!valid_) {
        onComplete_ = std::move(onComplete);  // started by Initialize
        return;
    }
    const SkeletonDataAsset* asset = setUpFrom_.get();
    const SkeletonAnimationData* a = asset ? asset->FindAnimation(animationName) : nullptr;
    if (!a) {
        ReportError("SkeletonAnimation: {0}: the skeleton data {1} has no animation \"{2}\"",
                    sceneObject() ? sceneObject()->name() : std::string(),
                    asset ? asset->name() : std::string(), animationName);
        return;
    }
    track_ = static_cast<int32_t>(a - asset->animations().data());
    onComplete_ = std::move(onComplete);
}

// Assigning the name that is already playing does not restart it. The same name without a running
// track is tried again, so it can succeed once the asset has that animation.
void SkeletonAnimation::AnimationName(std::string name) {
    if (name == animationName && (track_ >= 0 || name.empty())) return;
    StartTrack(std::move(name), nullptr);
}

// Restarts the animation even when it is the one playing, unlike `AnimationName`.
void SkeletonAnimation::SetAnimation(std::string name, bool loopValue) {
    loop = loopValue;
    StartTrack(std::move(name), nullptr);
}

// Leaves `loop` as it is. The callback runs once, when the time first reaches the end, for a
// looping track too.
void SkeletonAnimation::Play(std::string name, std::function<void()> onComplete) {
    StartTrack(std::move(name), std::move(onComplete));
}

// An empty name ends the track, and the next build then gives an empty mesh.
void SkeletonAnimation::ClearState() {
    StartTrack(std::string(), nullptr);
}

// ---- SkeletonGraphic

void SkeletonGraphic::Clear() {
    builtFrom_.reset();
    valid_ = false;
    current_.clear();
    currentLoop_ = false;
}

// Initialising again with the same asset keeps the current animation. Otherwise `Clear` runs
// before the asset is tested, so a missing asset leaves the component invalid with nothing
// playing.
void SkeletonGraphic::Initialize(bool overwrite) {
    SkeletonDataAsset* asset = skeletonDataAsset.get();
    if (valid_ && !overwrite && asset && builtFrom_.get() == asset) return;
    Clear();
    if (!asset) {
        ReportError("SkeletonGraphic.Initialize: {0} has no skeleton data asset",
                    sceneObject() ? sceneObject()->name() : std::string());
        return;
    }
    builtFrom_ = asset;
    valid_ = true;
}

// The old track is cleared before the checks, so a call that fails leaves none. On success the
// name and loop flag are noted; no time is kept here.
void SkeletonGraphic::PlayAnimation(const std::string& name, bool loop) {
    current_.clear();
    currentLoop_ = false;
    if (name.empty()) return;  // an empty name only clears the track
    SkeletonDataAsset* asset = builtFrom_.get();
    if (!valid_ || !asset) {
        ReportError("SkeletonGraphic.PlayAnimation: {0} is not initialised; \"{1}\" does not start",
                    sceneObject() ? sceneObject()->name() : std::string(), name);
        return;
    }
    if (!asset->FindAnimation(name)) {
        ReportError("SkeletonGraphic.PlayAnimation: {0} has no animation \"{1}\"", asset->name(), name);
        return;
    }
    current_ = name;
    currentLoop_ = loop;
}

// Does nothing when already bound to this asset and not told to overwrite. Without an asset the
// component becomes invalid, yet `animationName` and a waiting callback stay for a later call.
void SkeletonAnimation::Initialize(bool overwrite) {
    SkeletonDataAsset* asset = skeletonDataAsset.get();
    if (valid_ && !overwrite && asset && setUpFrom_.get() == asset) return;
    if (!asset) {
        ReportError("SkeletonAnimation.Initialize: {0} has no skeleton data asset",
                    sceneObject() ? sceneObject()->name() : std::string());
        valid_ = false;
        setUpFrom_.reset();
        track_ = -1;
        return;
    }
    SceneObject* go = sceneObject();
    if (go && !filter_) {
        // A filter or renderer already on the object is reused; one is added where it is missing.
        filter_ = go->GetComponent<MeshFilter>();
        if (!filter_) filter_ = go->AddComponent<MeshFilter>();
    }
    if (go && !renderer_) {
        renderer_ = go->GetComponent<MeshRenderer>();
        if (!renderer_) renderer_ = go->AddComponent<MeshRenderer>();
    }
    // The mesh is made once and kept across later calls, until `OnDestroy` destroys it.
    if (!mesh_) {
        Mesh* m = Mesh::Create(asset->name() + " skeleton");
        m->MarkDynamic();
        mesh_ = m;
    }
    setUpFrom_ = asset;
    valid_ = true;
    // Taken out before `StartTrack`, which clears `onComplete_`. A callback given to `Play` before
    // initialising thus survives, unless `overwrite` asks for a fresh start.
    std::function<void()> pending = overwrite ? nullptr : std::move(onComplete_);
    StartTrack(animationName, std::move(pending));
}

// A component without a renderer counts as invisible.
SkeletonUpdateMode SkeletonAnimation::ModeInForce() const {
    const MeshRenderer* r = renderer_.get();
    return r && r->isVisible() ? updateMode : updateWhenInvisible;
}

// Applies the given seconds together with those saved from skipped steps: after two skipped frames
// of 0.1, a step of 0.1 moves the time by 0.3 x `timeScale`. `advances_` goes up even when the
// mode stops the rest.
void SkeletonAnimation::StepTime(float seconds) {
    if (std::isfinite(seconds)) pending_ += seconds;
    ++advances_;
    // The saved time is thrown away, so once the mode allows steps again the animation goes on
    // from its old time instead of leaping ahead.
    if (ModeInForce() == SkeletonUpdateMode::Nothing) {
        pending_ = 0.0f;
        return;
    }
    const float scale = std::isfinite(timeScale) ? timeScale : 1.0f;
    time_ += pending_ * scale;
    pending_ = 0.0f;
    dirty_ = true;
    const SkeletonAnimationData* a = Track();
    if (!a) return;
    // Past its first pass a track keeps its time within one pass beyond the
    // end: the same pose (looping or held at the end), and a float time that
    // does not grow until small frame times no longer add to it.
    if (a->duration > 0.0f && !(time_ < 2.0f * a->duration))
        time_ =
            std::isfinite(time_) ? a->duration + std::fmod(time_ - a->duration, a->duration) : a->duration;
    // The wrap above keeps the time at or past the end: with a duration of 2, a time of 5 becomes
    // 3, which still counts as complete and loops to the same pose, 1. A duration of 0 completes
    // on the first step that leaves the time at 0 or more.
    if (completed_ || !(time_ >= a->duration)) return;
    completed_ = true;
    if (!onComplete_) return;
    // Moved into a local because the callback may start another track, which sets `onComplete_`
    // anew, or destroy this component. `completed_` is set before the call so that it does not
    // overwrite a new track's flag, and no member is touched afterwards.
    std::function<void()> callback = std::move(onComplete_);
    onComplete_ = nullptr;
    Guarded(callback);
}

// Steps at once, whatever the spacing and manual settings say.
void SkeletonAnimation::Advance(float seconds) {
    StepTime(seconds);
}

// In the other modes `dirty_` stays set, so the mesh catches up once full updates are in force.
void SkeletonAnimation::LateUpdateMesh() {
    if (ModeInForce() == SkeletonUpdateMode::FullUpdate) BuildMesh();
}

Mesh* SkeletonAnimation::currentMesh() const {
    return mesh_.get();
}
MeshRenderer* SkeletonAnimation::meshRenderer() const {
    return renderer_.get();
}

// The returned pointer is the key for removal. The list holds its own reference, so letting go of
// the key does not unregister the listener.
SkeletonAnimation::RebuildListener SkeletonAnimation::AddRebuildListener(
    std::function<void(SkeletonAnimation&)> f) {
    if (!f) return nullptr;
    auto l = std::make_shared<const std::function<void(SkeletonAnimation&)>>(std::move(f));
    listeners_.push_back(l);
    return l;
}

void SkeletonAnimation::RemoveRebuildListener(const RebuildListener& l) {
    std::erase(listeners_, l);
}

// Rebuilds the whole mesh for the current time, in region order. The member vectors are cleared
// rather than replaced, so their memory serves the next build.
void SkeletonAnimation::BuildMesh() {
    if (!valid_) return;
    SkeletonDataAsset* asset = setUpFrom_.get();
    Mesh* mesh = mesh_.get();
    if (!asset || !mesh) {
        ReportError("SkeletonAnimation: {0}: its skeleton data or mesh was destroyed; set it up again",
                    sceneObject() ? sceneObject()->name() : std::string());
        valid_ = false;
        return;
    }
    vertices_.clear();
    uvs_.clear();
    colors_.clear();
    indices_.clear();
    materials_.clear();
    std::vector<int32_t>& runStarts = runStarts_;
    runStarts.clear();

    const SkeletonAnimationData* a = Track();
    float t = 0.0f;
    if (a) {
        // With a duration of 2 and a time of 3, a looping track shows 1 and a track that does not
        // loop holds 2. A negative time, which a negative `timeScale` can give, shows the start.
        t = loop && a->duration > 0.0f ? std::fmod(time_, a->duration) : std::min(time_, a->duration);
        if (!(t >= 0.0f)) t = 0.0f;
    }
    const std::vector<SkeletonRegion>& regions = asset->regions();
    Material* runMaterial = nullptr;
    const size_t keyCount = a ? a->keys.size() : 0;
    // Relies on the order made by `AddAnimation`: the keys of one region lie together. `before`
    // ends as the last key reached, `after` as the first still to come.
    for (size_t g = 0; g < keyCount;) {
        // One region's keys: [g, end), by time.
        const size_t ri = static_cast<size_t>(a->keys[g].region);
        size_t end = g;
        const SkeletonKey* before = nullptr;
        const SkeletonKey* after = nullptr;
        for (; end < keyCount && a->keys[end].region == a->keys[g].region; ++end) {
            const SkeletonKey& k = a->keys[end];
            if (k.time <= t)
                before = &k;
            else if (!after)
                after = &k;
        }
        // Moved on before the skips below, or a skipped region would be visited forever.
        g = end;
        if (ri >= regions.size()) continue;
        if (!before && !after) continue;
        float x, y, alpha;
        // With keys at 1 and 3 and the time at 1.5, f is 0.25. Before the first key or after the
        // last there is one neighbour, and its values are held.
        if (before && after && after->time > before->time) {
            const float f = (t - before->time) / (after->time - before->time);
            x = before->x + (after->x - before->x) * f;
            y = before->y + (after->y - before->y) * f;
            alpha = before->alpha + (after->alpha - before->alpha) * f;
        } else {
            const SkeletonKey* k = before ? before : after;
            x = k->x;
            y = k->y;
            alpha = k->alpha;
        }
        // An invisible region adds no quad and starts no run, so it does not split the submesh of
        // its neighbours.
        if (!(alpha > 0.0f)) continue;
        const SkeletonRegion& r = regions[ri];
        Material* m = singleSubmesh ? asset->material()
                                    : asset->MaterialFor(static_cast<SkeletonBlendMode>(r.blendMode));
        // Successive quads of one material share a submesh. Materials in the order A, A, B, A make
        // three, since merging the last A would change the drawing order. The test for empty is
        // needed because the first material may be null, as `runMaterial` is at the start.
        if (runStarts.empty() || m != runMaterial) {
            runStarts.push_back(static_cast<int32_t>(indices_.size()));
            materials_.push_back(m);
            runMaterial = m;
        }
        // The region's own numbers are scaled by 0.01, the key's offset is not: an x of 50, a
        // width of 200 and a key x of 1 span 1.5 to 3.5.
        const float x0 = r.x * 0.01f + x, y0 = r.y * 0.01f + y;
        const float x1 = x0 + r.width * 0.01f, y1 = y0 + r.height * 0.01f;
        const int32_t base = static_cast<int32_t>(vertices_.size());
        vertices_.insert(vertices_.end(), {{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}});
        uvs_.insert(
            uvs_.end(),
            {{r.u, r.v}, {r.u + r.uWidth, r.v}, {r.u + r.uWidth, r.v + r.vHeight}, {r.u, r.v + r.vHeight}});
        // Capped at 1 before the conversion, as a byte holds no more than 255. An alpha of 0.5
        // gives 127.5, which rounds to 128.
        const uint8_t a8 = static_cast<uint8_t>(std::lround(std::min(alpha, 1.0f) * 255.0f));
        for (int i = 0; i < 4; ++i) colors_.push_back({255, 255, 255, a8});
        // Two triangles over the four corners just added, sharing the diagonal from corner 0 to
        // corner 2.
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    mesh->Clear();
    // A pose without visible regions still gets one submesh, matched by the one material added
    // below.
    mesh->subMeshCount(std::max<int32_t>(1, static_cast<int32_t>(runStarts.size())));
    mesh->SetVertices(vertices_);
    mesh->SetUVs(0, uvs_);
    mesh->SetColors(colors_);
    for (size_t i = 0; i < runStarts.size(); ++i) {
        // A run ends where the next begins: with 18 indices and starts at 0 and 12, the submeshes
        // take 12 and 6.
        const int32_t start = runStarts[i];
        const int32_t end =
            i + 1 < runStarts.size() ? runStarts[i + 1] : static_cast<int32_t>(indices_.size());
        mesh->SetIndices(indices_, start, end - start, MeshTopology::Triangles, static_cast<int32_t>(i));
    }
    mesh->RecalculateBounds();
    if (materials_.empty()) materials_.push_back(asset->material());
    if (MeshFilter* f = filter_.get()) f->sharedMesh(mesh);
    if (MeshRenderer* r = renderer_.get()) r->sharedMaterials(materials_);
    ++rebuilds_;
    // Cleared before the callbacks run, so a listener that starts another track gets the mesh
    // built again.
    dirty_ = false;

    // Listeners may destroy this component or change the lists.
    Handle<SkeletonAnimation> self(this);
    if (materialsUpdated) {
        // Called through a copy, since the callback may assign `materialsUpdated` while it runs.
        std::function<void(SkeletonAnimation&)> callback = materialsUpdated;
        Guarded([&] { callback(*this); });
        if (!self) return;
    }
    if (listeners_.empty()) return;
    // The copy keeps the loop valid and the functions alive when a listener adds or removes
    // others. One removed meanwhile is skipped; one added waits for the next build.
    const std::vector<RebuildListener> listeners = listeners_;
    for (const RebuildListener& l : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
        Guarded([&] { (*l)(*this); });
        if (!self) return;
    }
}

// A skeleton enabled during a walk lands at the end of the list, where that walk still reaches it.
void SkeletonAnimation::OnEnable() {
    S().live.emplace_back(this);
}

void SkeletonAnimation::OnDisable() {
    // While a step walks the list (a callback disabled this one), erasing
    // would shift the skeletons after it and the walk would skip one.
    if (S().walking > 0) {
        for (Handle<SkeletonAnimation>& h : S().live)
            if (h.get() == this) h.reset();
        return;
    }
    std::erase_if(S().live, [this](const Handle<SkeletonAnimation>& h) { return !h || h.get() == this; });
}

// The mesh was made by `Initialize` for this component alone. The filter and renderer may have
// been on the object before and are left there.
void SkeletonAnimation::OnDestroy() {
    if (Mesh* m = mesh_.get()) Object::DestroyImmediate(m);
    mesh_.reset();
}

// The time of a skipped frame is saved, so spacing makes the movement coarser but not slower.
void SkeletonAnimation::Update() {
    if (S().manual) return;
    const float dt = Time::deltaTime();
    if (Skeletons::TakeStep()) {
        StepTime(dt);
    } else {
        pending_ += dt;
    }
}

void SkeletonAnimation::LateUpdate() {
    if (S().manual || !dirty_) return;
    LateUpdateMesh();
}

// ---- stepping --------------------------------------------------------------------------

void Skeletons::SetManual(bool manual) {
    S().manual = manual;
}
bool Skeletons::manual() {
    return S().manual;
}

// One decision serves all skeletons even if a callback changes the spacing partway through the
// frame. With a spacing of 1, the even frames advance.
bool Skeletons::TakeStep() {
    // The frame loop updates each skeleton once per frame: decide once per frame.
    const int32_t frame = Time::frameCount();
    if (frame != S().lastFrame) {
        S().lastFrame = frame;
        S().lastFrameAdvances = !Spaced(frame);
    }
    return S().lastFrameAdvances;
}

// Does not test the manual flag: with it off, the components' own `Update` adds time as well, so
// `SetManual(true)` belongs before the first call.
void Skeletons::Update(float deltaTime) {
    const bool advance = !Spaced(S().steps++);
    // By index, reading the size at each step: a skeleton's step may enable
    // or disable others (see OnDisable).
    auto& live = S().live;
    // `live` refers to the vector itself and not to an element, so it stays valid when an enabled
    // skeleton makes the vector grow.
    const Walk walk;
    for (size_t i = 0; i < live.size(); ++i) {
        SkeletonAnimation* s = live[i].get();
        if (!s) continue;
        if (advance) {
            s->StepTime(deltaTime);
        } else if (std::isfinite(deltaTime)) {
            s->pending_ += deltaTime;
        }
    }
}

// Rebuilds what the steps marked dirty, so it belongs after `Update`. The time passed in is not
// used.
void Skeletons::LateUpdate(float) {
    auto& live = S().live;
    const Walk walk;
    for (size_t i = 0; i < live.size(); ++i) {
        SkeletonAnimation* s = live[i].get();
        if (s && s->dirty_) s->LateUpdateMesh();
    }
}

// A key has one request, and 0 or less withdraws it. With "a" at 1 and "b" at 3 the spacing is 3;
// withdrawing "b" brings it back to 1.
void Skeletons::SetUpdateSpacing(std::string_view key, int32_t n) {
    auto it = S().requests.find(key);
    if (n <= 0) {
        if (it != S().requests.end()) S().requests.erase(it);
    } else if (it != S().requests.end()) {
        it->second = n;
    } else {
        S().requests.emplace(std::string(key), n);
    }
    Recompute();
}

int32_t Skeletons::updateSpacing() {
    return S().spacing;
}

// Setting `lastFrame` to -1 makes `TakeStep` decide anew even within the current frame. The manual
// flag is left as it is.
void Skeletons::ResetSpacing() {
    S().requests.clear();
    S().spacing = 0;
    S().steps = 0;
    S().lastFrame = -1;
}

// Walks a search result instead of `live`, which lacks the disabled skeletons.
void Skeletons::DestroyAll() {
    for (SkeletonAnimation* s : FindObjectsOfType<SkeletonAnimation>(true)) Object::DestroyImmediate(s);
    S().live.clear();
}

// Registers the types under the quoted names, which need not match the C++ ones: the key and
// animation types here are the stored forms, not those a skeleton plays from.
DURU_REGISTER_TYPES(RegisterSkeletons) {
    using Stored = SkeletonDataAsset;
    rt::Class<SkeletonRegion>(m, "OrrinEngine.SkeletonRegion")
        .Field("name", &SkeletonRegion::name)
        .Field("x", &SkeletonRegion::x)
        .Field("y", &SkeletonRegion::y)
        .Field("width", &SkeletonRegion::width)
        .Field("height", &SkeletonRegion::height)
        .Field("u", &SkeletonRegion::u)
        .Field("v", &SkeletonRegion::v)
        .Field("uWidth", &SkeletonRegion::uWidth)
        .Field("vHeight", &SkeletonRegion::vHeight)
        .Field("blendMode", &SkeletonRegion::blendMode);
    rt::Class<Stored::StoredKey>(m, "OrrinEngine.SkeletonKey")
        .Field("time", &Stored::StoredKey::time)
        .Field("region", &Stored::StoredKey::region)
        .Field("x", &Stored::StoredKey::x)
        .Field("y", &Stored::StoredKey::y)
        .Field("alpha", &Stored::StoredKey::alpha);
    rt::Class<Stored::StoredAnimation>(m, "OrrinEngine.SkeletonAnimationData")
        .Field("name", &Stored::StoredAnimation::name)
        .Field("duration", &Stored::StoredAnimation::duration)
        .Field("keys", &Stored::StoredAnimation::keys);
    // The fields bind the `stored` members, so loaded values reach the lists used for playing
    // through `OnAfterLoad`.
    DataAssetClass<SkeletonDataAsset>(m, "OrrinEngine.SkeletonDataAsset")
        .Base<ScriptableObject>()
        .Field("material", &Stored::storedMaterial)
        .Field("additiveMaterials", &Stored::storedAdditive)
        .Field("multiplyMaterials", &Stored::storedMultiply)
        .Field("screenMaterials", &Stored::storedScreen)
        .Field("regions", &Stored::storedRegions)
        .Field("animations", &Stored::storedAnimations);
    // The unary plus below turns the captureless lambda into a plain function pointer.
    ComponentClass<SkeletonAnimation>(m, "OrrinEngine.SkeletonAnimation")
        .Base<Behaviour>()
        .Field("skeletonDataAsset", &SkeletonAnimation::skeletonDataAsset)
        .Field("animationName", &SkeletonAnimation::animationName)
        .Field("loop", &SkeletonAnimation::loop)
        .Field("timeScale", &SkeletonAnimation::timeScale)
        .Field("singleSubmesh", &SkeletonAnimation::singleSubmesh)
        .Method("Initialize", &SkeletonAnimation::Initialize)
        .Method("ClearState", &SkeletonAnimation::ClearState)
        .Method(
            "set_AnimationName",
            +[](SkeletonAnimation& s, std::string name) { s.AnimationName(std::move(name)); })
        .Method("SetAnimation", &SkeletonAnimation::SetAnimation)
        .Method("Advance", &SkeletonAnimation::Advance)
        .Method("LateUpdateMesh", &SkeletonAnimation::LateUpdateMesh);
    ComponentClass<SkeletonGraphic>(m, "OrrinEngine.SkeletonGraphic")
        .Base<Behaviour>()
        .Field("skeletonDataAsset", &SkeletonGraphic::skeletonDataAsset)
        .Field("startingAnimation", &SkeletonGraphic::startingAnimation)
        .Field("startingLoop", &SkeletonGraphic::startingLoop)
        .Method("Clear", &SkeletonGraphic::Clear)
        .Method("Initialize", &SkeletonGraphic::Initialize)
        .Method("SetMaterialDirty", &SkeletonGraphic::SetMaterialDirty)
        .Method("PlayAnimation", &SkeletonGraphic::PlayAnimation);
}

}  // namespace engine
