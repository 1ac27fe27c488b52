#pragma once
// Tweens: values driven from their current value to an end value over a time,
// with an ease, stepped by one driver component.
//
//   engine::Tween t = engine::TweenDriver::To([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f)
//                         .SetEase(engine::Ease::InOutSine).SetTarget(owner).OnComplete([] { ... });
//
// The driver ("TweenDriver", surviving scene loads) is made on first use. It
// steps its tweens in the engine's update, late-update and fixed-update
// phases until SetManualUpdate(true); from then on its owner calls
// ManualUpdate, ManualLateUpdate and ManualFixedUpdate with the frame times.
// Each tween runs in one group (update, late or fixed) on scaled or unscaled
// time. Elapsed time is kept in double; a tween ends on the step whose sum
// reaches its duration (within a microsecond) and then writes its end value
// exactly, calls its completion callback once and reads inactive.
//
// Tween is a handle: it reads inactive once the tween was killed, completed,
// or its driver destroyed, and then does nothing. A tween whose target object
// is destroyed stops with no further setter call or callback. What a setter
// or callback throws is reported; the tween is killed. A tween started from a
// callback first steps in the next step; one killed from a callback is not
// stepped again. Main thread only.
//
// Sequences play member tweens one after another as one tween:
//
//   engine::Sequence s = engine::TweenDriver::NewSequence();
//   s.Append(engine::TweenDriver::To(get, set, 0.0f, 0.1f))
//    .Append(engine::TweenDriver::To(get, set, 1.0f, 0.1f))
//    .SetLoops(2, engine::LoopType::Yoyo);
//   ...
//   s.Kill();  // stops every member
//
// The sequence is the handle: it steps, pauses, seeks, loops, eases (its
// timeline, linear by default) and is killed as one tween; a member reads
// active while its sequence does. A member reads its start value when the
// sequence first reaches it (so a fade back reads where the fade before it
// ended). A yoyo loop plays the whole timeline backwards. A member's own
// loops count inside its span; its completion callback runs the first time
// the sequence passes its end. An empty sequence completes on its first step.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"

namespace engine {

enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int EaseCount = 31;
// The ease of a tween that sets none.
inline constexpr Ease DefaultEase = Ease::OutQuad;
// The eased progress (0 to 1 maps to 0 to 1; not clamped). An ease outside
// the enumeration is linear.
float EvaluateEase(Ease ease, float progress) noexcept;

enum class UpdateType : uint8_t { Normal, Late, Fixed };
enum class LoopType : uint8_t { Restart, Yoyo };
enum class PathType : uint8_t { Linear, CatmullRom };
// Orientation along a path; positions do not depend on it.
enum class PathMode : uint8_t { Ignore, Full3D, TopDown2D, Sidescroller2D };

class TweenDriver;
class Sequence;
namespace detail {
struct TweenCore;
struct SequenceCore;
}  // namespace detail

class Tween {
public:
    Tween() = default;

    bool IsActive() const;   // alive: not killed, not complete, its driver alive
    bool IsPlaying() const;  // active and not paused
    float Elapsed() const;   // seconds into the tween (all loops); 0 when inactive
    float Duration() const;  // one loop; 0 when inactive

    // Settings; on an inactive handle they do nothing.
    Tween& SetEase(Ease ease);
    // The tween stops (no setter call, no callback) once `target` is destroyed.
    Tween& SetTarget(const Object* target);
    Tween& SetUpdate(UpdateType type, bool independentUpdate = false);
    Tween& OnComplete(std::function<void()> callback);
    // loops -1: forever; 0 and 1: once. A yoyo loop plays backwards every
    // second time, so an even count ends at the start value. On a sequence a
    // count below -1 is refused (logged): see Sequence::SetLoops. On a member
    // of a sequence it is refused (logged): set it before appending.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);

    // Kills the tween; with `complete` it first writes its end value and calls
    // its callback. Nothing happens on an inactive handle.
    void Kill(bool complete = false);
    void Pause();
    void Play();
    // Moves to `time` seconds (all loops) and writes the value there; past
    // the end the tween completes. A paused tween stays paused unless
    // `andPlay`. NaN or negative times are reported and ignored.
    void Goto(float time, bool andPlay = false);

    friend bool operator==(const Tween&, const Tween&) = default;

private:
    friend class TweenDriver;
    friend class Sequence;
    friend struct detail::SequenceCore;
    Tween(int32_t driver, uint32_t slot, uint32_t generation)
        : driver_(driver), slot_(slot), generation_(generation) {}
    detail::TweenCore* core() const;
    int32_t driver_ = 0;  // the driver's instance id
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// A sequence's handle (see the top of this file). Pause, Play, Goto, SetUpdate
// and SetLoops on a member's own handle are refused (logged) once it is
// appended: they belong to the sequence.
class Sequence : public Tween {
public:
    Sequence() = default;
    // Appends `member` to play after the members before it. Refused with a
    // logged error, nothing changed, when this sequence is inactive or has
    // started playing, or `member` is inactive, has started, loops forever,
    // is a sequence, is already a member, or belongs to another driver.
    Sequence& Append(const Tween& member);
    // Places `member` at `atPosition` seconds from the start, beside what
    // is there; the timeline grows to its end. Refused like Append, and for a
    // NaN, negative or infinite position.
    Sequence& Insert(float atPosition, const Tween& member);
    // A wait at the end of the timeline.
    Sequence& AppendInterval(float interval);
    // A wait at the start: everything placed so far moves later by `interval`.
    Sequence& PrependInterval(float interval);
    // A callback at the end of the timeline as it stands, or at a place.
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float atPosition, std::function<void()> callback);
    // Intervals, callbacks and places are refused with a logged error when
    // the sequence is inactive or has started, the time is NaN, negative or
    // infinite, or the callback is empty.

    // `loops` passes of the whole timeline: a whole number (0 and 1: once),
    // -1 or +infinity (forever). NaN, fractional counts and negative counts
    // other than -1 are refused with a logged error; the count is kept.
    Sequence& SetLoops(double loops, LoopType type = LoopType::Restart);
    // Members appended (0 on an inactive handle).
    int MemberCount() const;

private:
    friend class TweenDriver;
    explicit Sequence(const Tween& t) : Tween(t) {}
    detail::SequenceCore* sequence() const;
    Sequence& Place(double at, const Tween& member, const char* what);
    Sequence& PlaceCallback(double at, std::function<void()> callback, const char* what);
};

class TweenDriver final : public Behaviour {
public:
    // The driver, made on first use; Current() gives null when none exists.
    static TweenDriver* Instance();
    static TweenDriver* Current() noexcept;

    // Manual stepping: the driver's own frame calls step nothing; the owner
    // calls the three Manual... steps.
    static void SetManualUpdate(bool manual) noexcept;
    static bool manualUpdate() noexcept;

    // Step one group: tweens of that group on scaled time advance by
    // `deltaTime`, independent ones by `unscaledDeltaTime`.
    void ManualUpdate(float deltaTime, float unscaledDeltaTime);
    void ManualLateUpdate(float deltaTime, float unscaledDeltaTime);
    void ManualFixedUpdate(float deltaTime, float unscaledDeltaTime);

    // From the getter's current value to `end` in `duration` seconds. A NaN
    // or negative duration is reported and gives an inactive handle.
    static Tween To(std::function<float()> getter, std::function<void(float)> setter, float end,
                    float duration);
    static Tween To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 end,
                    float duration);
    static Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 end,
                    float duration);
    static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color end,
                    float duration);

    // Swings out towards start + punch and back, `vibrato` extra half-swings
    // decaying to the start value; backward swings are scaled by `elasticity`
    // (0 to 1). Ends exactly at the start value.
    static Tween Punch(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 punch,
                       float duration, int vibrato = 10, float elasticity = 1.0f);
    // Moves through `vibrato` random offsets within `strength` on each axis,
    // each turned up to `randomness` degrees away from the reverse of the one
    // before, smaller towards the end with `fadeOut`. Offsets are drawn from
    // engine::Random when the tween is made. Ends exactly at the start value.
    static Tween Shake(std::function<Vector3()> getter, std::function<void(Vector3)> setter, float duration,
                       Vector3 strength, int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);
    // Through the waypoints at constant speed (measured over `resolution`
    // samples per segment), starting at the first. Fewer than 2 waypoints, a
    // non-finite waypoint or duration is reported and gives an inactive handle;
    // a resolution below 1 is reported and taken as 1.
    static Tween Path(std::function<void(Vector3)> setter, std::vector<Vector3> waypoints, float duration,
                      PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                      int resolution = 10);

    // An empty sequence to append tweens to.
    static Sequence NewSequence();

    // Kills the tweens of `target` (see Tween::Kill); returns how many.
    static int Kill(const Object* target, bool complete = false);
    // Kills every tween; returns how many.
    static int KillAll(bool complete = false);
    // Tweens alive in this driver.
    int ActiveCount() const noexcept;

    TweenDriver();
    ~TweenDriver() override;

protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    friend class Tween;
    friend class Sequence;
    friend struct detail::SequenceCore;
    using Core = detail::TweenCore;
    Tween Add(std::unique_ptr<Core> core);
    void Step(UpdateType group, float deltaTime, float unscaledDeltaTime);
    void Compact();
    void Enlist(uint32_t slot, Core& core);
    // Ends a walk or a single change: empties a driver destroyed meanwhile,
    // else drops killed tweens (all of them, or once half the list is dead).
    void Leave(bool compact);
    template <class Pick>
    int KillMatching(Pick pick, bool complete);
    template <class T>
    static Tween MakeValue(std::function<T()> getter, std::function<void(T)> setter, T end, float duration);
    void Clear();
    Core* Find(uint32_t slot, uint32_t generation) const noexcept;

    struct Slot;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> order_;                  // slots in creation order
    std::array<std::vector<uint32_t>, 3> groups_;  // slots to step, per group
    size_t dead_ = 0;                              // killed tweens still listed
    int busy_ = 0;                                 // walks and changes running; records stay put meanwhile
    bool stepping_ = false;                        // a step is running
    bool cleared_ = false;                         // destroyed while busy: emptied after it
};

}  // namespace engine
