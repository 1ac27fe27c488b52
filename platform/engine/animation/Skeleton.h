#pragma once
// The skeletal runtime, reduced to what the framework uses.
//
// [data]      SkeletonDataAsset: a registered data asset ("OrrinEngine.SkeletonDataAsset",
//             ".asset" files) holding picture regions (quads on the atlas, each
//             with a blend mode), named animations (a duration and keys that
//             place and fade regions over time), the normal material and the
//             material lists of the additive, multiply and screen blend modes.
// [component] SkeletonAnimation: plays one animation on its main track,
//             looping or once, with an optional completion callback; in its
//             late step it builds a mesh of the pose (one quad per shown
//             region) and hands it to the MeshRenderer and MeshFilter on its
//             object, which the rasteriser draws.
// [graphic]   SkeletonGraphic: the UI form; only its transform is used.
// [stepping]  Skeletons: the frame loop steps each enabled skeleton, or, in
//             manual mode, whoever calls Skeletons::Update and
//             Skeletons::LateUpdate. Callers may ask for update spacing under
//             a key: with the largest request n, skeletons advance only on
//             every (n+1)-th step and then by the time gathered since their
//             last advance, so a busy phase costs fewer skeleton updates and
//             no animation time is lost. A request of 0 withdraws the key.
//
// A skeleton rebuilds its mesh only when its pose may have changed (it
// advanced, started or cleared an animation, or was initialised) or a build
// is asked for at once. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/ScriptableObject.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"

namespace engine {

class Material;
class Mesh;
class MeshFilter;
class MeshRenderer;

enum class SkeletonBlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

// A quad of the atlas: its lower-left corner and size in pixels from the
// skeleton's origin (100 pixels a unit), its atlas rectangle (u, v, width,
// height in 0..1) and its blend mode.
struct SkeletonRegion {
    std::string name;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float u = 0.0f, v = 0.0f, uWidth = 1.0f, vHeight = 1.0f;
    int32_t blendMode = 0;  // SkeletonBlendMode
};

// A region's place at a time: an offset in units and an alpha. Between two
// keys of one region the values are interpolated linearly; before the first
// and after the last they hold. A region without keys in an animation is not
// shown in it.
struct SkeletonKey {
    float time = 0.0f;
    int32_t region = 0;
    float x = 0.0f, y = 0.0f;
    float alpha = 1.0f;
};

struct SkeletonAnimationData {
    std::string name;
    float duration = 0.0f;
    std::vector<SkeletonKey> keys;  // by region, then time, when accepted
};

class SkeletonDataAsset final : public ScriptableObject {
public:
    // A new empty data asset made in code.
    static SkeletonDataAsset* Create(std::string name);

    // The material of normal regions, and the blend-mode material lists.
    Material* material() const;
    void material(Material* m);
    const std::vector<Handle<Material>>& additiveMaterials() const noexcept { return additive_; }
    const std::vector<Handle<Material>>& multiplyMaterials() const noexcept { return multiply_; }
    const std::vector<Handle<Material>>& screenMaterials() const noexcept { return screen_; }
    void SetBlendMaterials(SkeletonBlendMode mode, std::vector<Material*> materials);
    // The material a region of that blend mode draws with: the first of its
    // list, else the normal material.
    Material* MaterialFor(SkeletonBlendMode mode) const;

    // Regions in drawing order. Refused (logged, false) when the size or a
    // coordinate is not finite, the size is negative or the blend mode unknown.
    bool AddRegion(SkeletonRegion region);
    const std::vector<SkeletonRegion>& regions() const noexcept { return regions_; }

    // Refused (logged, false, nothing changed) for an empty or repeated name,
    // a NaN, negative or infinite duration, and keys whose time is not in
    // 0..duration or whose region does not exist.
    bool AddAnimation(SkeletonAnimationData animation);
    const std::vector<SkeletonAnimationData>& animations() const noexcept { return animations_; }
    // The animation of that name, or null.
    const SkeletonAnimationData* FindAnimation(std::string_view name) const noexcept;

    // Stored form (read by the data-asset loader, checked after the load
    // like the calls above; refused entries are logged and left out).
    struct StoredKey {
        float time = 0.0f;
        int32_t region = 0;
        float x = 0.0f, y = 0.0f, alpha = 1.0f;
    };
    struct StoredAnimation {
        std::string name;
        float duration = 0.0f;
        rt::ArrayOf<StoredKey> keys;
    };
    Handle<Material> storedMaterial;
    rt::ArrayOf<Handle<Material>> storedAdditive, storedMultiply, storedScreen;
    rt::ArrayOf<SkeletonRegion> storedRegions;
    rt::ArrayOf<StoredAnimation> storedAnimations;

protected:
    void OnAfterLoad() override;

private:
    Handle<Material> material_;
    std::vector<Handle<Material>> additive_, multiply_, screen_;
    std::vector<SkeletonRegion> regions_;
    std::vector<SkeletonAnimationData> animations_;
};

// Update modes: what a skeleton does in a step, for visible and invisible
// states (visible: a camera drew its renderer in the last pass).
enum class SkeletonUpdateMode : int32_t {
    Nothing = 0,               // no time passes
    OnlyAnimationStatus = 1,   // time passes and completions run; no pose, no mesh
    EverythingExceptMesh = 2,  // the pose follows; no mesh is built
    FullUpdate = 3,            // and the late step builds the mesh
};

class SkeletonAnimation : public Behaviour {
public:
    SkeletonAnimation();
    ~SkeletonAnimation() override;

    // Stored.
    std::string animationName;  // at initialise: the animation to start; then the current one
    bool loop = true;
    float timeScale = 1.0f;
    Handle<SkeletonDataAsset> skeletonDataAsset;
    // Every region in one sub-mesh with the normal material, blend modes ignored.
    bool singleSubmesh = false;
    SkeletonUpdateMode updateMode = SkeletonUpdateMode::FullUpdate;
    SkeletonUpdateMode updateWhenInvisible = SkeletonUpdateMode::FullUpdate;

    // Sets the skeleton up from skeletonDataAsset: adds a MeshFilter and a
    // MeshRenderer when missing, makes its mesh and starts animationName.
    // When already set up from that data asset and !overwrite, nothing
    // happens. Without a data asset it is reported and the skeleton stays
    // unset (it advances time, builds no mesh).
    void Initialize(bool overwrite);
    bool valid() const noexcept { return valid_; }

    // Starts `name` on the main track, looping per `loop`; the same name
    // playing already is kept; an empty name clears the track.
    void AnimationName(std::string name);
    // Starts `name` from time 0, looping per `loopValue`.
    void SetAnimation(std::string name, bool loopValue);
    // Starts `name` from time 0, looping per `loop`; `onComplete` runs once,
    // when the play first reaches the animation's end. An animation the data
    // lacks is reported; nothing starts and the callback never runs.
    void Play(std::string name, std::function<void()> onComplete);
    // Empties the main track (the animation name too) and forgets its callback.
    void ClearState();

    float time() const noexcept { return time_; }
    // How many times the skeleton advanced (a spaced-out step does not count).
    int32_t advances() const noexcept { return advances_; }
    // Adds `seconds` to the time gathered and advances by all of it (the
    // hand step; with `seconds` 0 it only applies the animation).
    void Advance(float seconds);
    // The immediate late update: builds the mesh of the pose now when the
    // update mode in force is FullUpdate.
    void LateUpdateMesh();

    // The mesh last built (on the MeshFilter), the renderer that draws it.
    Mesh* currentMesh() const;
    MeshRenderer* meshRenderer() const;
    int32_t rebuilds() const noexcept { return rebuilds_; }

    // After each build, once the renderer has its materials: one callback,
    // replaced by the next one set; then every rebuild listener.
    std::function<void(SkeletonAnimation&)> materialsUpdated;
    using RebuildListener = std::shared_ptr<const std::function<void(SkeletonAnimation&)>>;
    RebuildListener AddRebuildListener(std::function<void(SkeletonAnimation&)> f);
    void RemoveRebuildListener(const RebuildListener& l);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    friend class Skeletons;
    SkeletonUpdateMode ModeInForce() const;
    const SkeletonAnimationData* Track() const;
    void StartTrack(std::string name, std::function<void()> onComplete);
    void StepTime(float seconds);
    void BuildMesh();

    float time_ = 0.0f;
    int32_t advances_ = 0;
    int32_t rebuilds_ = 0;
    float pending_ = 0.0f;  // time gathered over spaced-out steps
    bool valid_ = false;
    bool dirty_ = true;       // the pose may differ from the last mesh
    int32_t track_ = -1;      // the main track's animation in setUpFrom_, -1 for none
    bool completed_ = false;  // the play reached its end
    std::function<void()> onComplete_;
    Handle<SkeletonDataAsset> setUpFrom_;
    Handle<Mesh> mesh_;  // made at initialise, destroyed with the component
    Handle<MeshFilter> filter_;
    Handle<MeshRenderer> renderer_;
    std::vector<RebuildListener> listeners_;
    // Scratch of the last build, kept to build without allocating.
    std::vector<Vector3> vertices_;
    std::vector<Vector2> uvs_;
    std::vector<Color32> colors_;
    std::vector<int32_t> indices_;
    std::vector<Material*> materials_;
    std::vector<int32_t> runStarts_;  // first index of each sub-mesh
};

// The UI form of a skeleton: its data, starting animation and the state of
// its main track. It draws nothing of its own.
class SkeletonGraphic : public Behaviour {
public:
    Handle<SkeletonDataAsset> skeletonDataAsset;
    std::string startingAnimation;
    bool startingLoop = true;

    // Drops the skeleton built from the data and empties its track (the
    // stored fields stay).
    void Clear();
    // Builds the skeleton from skeletonDataAsset in its setup pose. When built
    // from that data already and !overwrite, nothing happens. Without data it
    // is reported and the graphic stays unset.
    void Initialize(bool overwrite);
    bool valid() const noexcept { return valid_; }
    // Asks the canvas for the graphic's material again (counted).
    void SetMaterialDirty() noexcept { ++materialDirty_; }
    int32_t materialDirtyCount() const noexcept { return materialDirty_; }
    // Play by name: clears the track, returns the skeleton to its setup pose
    // and starts `name` on the main track, looping per `loop`. An animation
    // the data lacks, or an unset graphic, is reported and the track stays
    // empty; an empty name only clears the track.
    void PlayAnimation(const std::string& name, bool loop);
    const std::string& currentAnimation() const noexcept { return current_; }
    bool currentLoop() const noexcept { return currentLoop_; }

private:
    Handle<SkeletonDataAsset> builtFrom_;
    bool valid_ = false;
    std::string current_;
    bool currentLoop_ = false;
    int32_t materialDirty_ = 0;
};

class Skeletons {
public:
    // Manual mode: the frame loop leaves skeletons alone; Update and
    // LateUpdate step them.
    static void SetManual(bool manual);
    static bool manual();
    // One step of every enabled skeleton (manual mode); spacing applies.
    static void Update(float deltaTime);
    // The late step of every enabled skeleton (manual mode): meshes of
    // changed poses are built.
    static void LateUpdate(float deltaTime);

    // Asks for spacing n under `key` (n <= 0 withdraws the key's request).
    static void SetUpdateSpacing(std::string_view key, int32_t n);
    // The largest request (0 without one).
    static int32_t updateSpacing();
    // Withdraws every request and forgets the step count.
    static void ResetSpacing();
    // Destroys every skeleton component now.
    static void DestroyAll();

private:
    friend class SkeletonAnimation;
    // Whether this step advances skeletons, counting the step.
    static bool TakeStep();
};

}  // namespace engine
