/*
 * Animates values over time through getter and setter callbacks. A maker validates its input,
 * builds a record derived from TweenCore and gives it to the current TweenDriver, which stores it
 * in a slot and returns a handle of driver id, slot and generation. Each step walks one update
 * group's list, adds the frame time to the record's elapsed time, eases the progress and lets the
 * record write its value; Apply takes care of loops and completion. A sequence record moves a
 * playhead instead and writes its member tweens itself. Ended records are only marked dead, and
 * are freed by Compact or Clear once busy_ shows that no walk is still running.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>

#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/tween/EaseEquations.h"

namespace engine {

// ---- eases ---------------------------------------------------------------------------

float EvaluateEase(Ease ease, float p) noexcept {
    using namespace easing;
    // Apart from Linear, each curve gets the same constants, so the result depends on the curve
    // and p alone. Elastic and back curves can leave the range 0 to 1, which is why the punch,
    // shake and path records clamp their progress with Inside.
    switch (ease) {
        case Ease::Linear:
            return p;
        case Ease::InSine:
            return SineEaseIn(p, 0, 1, 1);
        case Ease::OutSine:
            return SineEaseOut(p, 0, 1, 1);
        case Ease::InOutSine:
            return SineEaseInOut(p, 0, 1, 1);
        case Ease::InQuad:
            return QuadEaseIn(p, 0, 1, 1);
        case Ease::OutQuad:
            return QuadEaseOut(p, 0, 1, 1);
        case Ease::InOutQuad:
            return QuadEaseInOut(p, 0, 1, 1);
        case Ease::InCubic:
            return CubicEaseIn(p, 0, 1, 1);
        case Ease::OutCubic:
            return CubicEaseOut(p, 0, 1, 1);
        case Ease::InOutCubic:
            return CubicEaseInOut(p, 0, 1, 1);
        case Ease::InQuart:
            return QuartEaseIn(p, 0, 1, 1);
        case Ease::OutQuart:
            return QuartEaseOut(p, 0, 1, 1);
        case Ease::InOutQuart:
            return QuartEaseInOut(p, 0, 1, 1);
        case Ease::InQuint:
            return QuintEaseIn(p, 0, 1, 1);
        case Ease::OutQuint:
            return QuintEaseOut(p, 0, 1, 1);
        case Ease::InOutQuint:
            return QuintEaseInOut(p, 0, 1, 1);
        case Ease::InExpo:
            return ExpoEaseIn(p, 0, 1, 1);
        case Ease::OutExpo:
            return ExpoEaseOut(p, 0, 1, 1);
        case Ease::InOutExpo:
            return ExpoEaseInOut(p, 0, 1, 1);
        case Ease::InCirc:
            return CircEaseIn(p, 0, 1, 1);
        case Ease::OutCirc:
            return CircEaseOut(p, 0, 1, 1);
        case Ease::InOutCirc:
            return CircEaseInOut(p, 0, 1, 1);
        case Ease::InElastic:
            return ElasticEaseIn(p, 0, 1, 1);
        case Ease::OutElastic:
            return ElasticEaseOut(p, 0, 1, 1);
        case Ease::InOutElastic:
            return ElasticEaseInOut(p, 0, 1, 1);
        case Ease::InBack:
            return BackEaseIn(p, 0, 1, 1);
        case Ease::OutBack:
            return BackEaseOut(p, 0, 1, 1);
        case Ease::InOutBack:
            return BackEaseInOut(p, 0, 1, 1);
        case Ease::InBounce:
            return BounceEaseIn(p, 0, 1, 1);
        case Ease::OutBounce:
            return BounceEaseOut(p, 0, 1, 1);
        case Ease::InOutBounce:
            return BounceEaseInOut(p, 0, 1, 1);
    }
    // A value outside the enumerators plays as linear.
    return p;
}

// ---- tween records -------------------------------------------------------------------

namespace detail {

// State shared by every kind of tween. The driver's slot owns the record, and handles look it up
// on each call instead of keeping a pointer, so freeing a record cannot leave a handle dangling.
struct TweenCore {
    virtual ~TweenCore() = default;
    // The value at eased progress e (0 start, 1 end), and the exact ends.
    virtual void Write(float e) = 0;
    virtual void WriteEnd() = 0;
    virtual void WriteStart() = 0;
    // Reads the start value again (a sequence's member, when first reached).
    virtual void Capture() {}

    // Seconds played over all loops, not within the current cycle; for a member of a sequence, the
    // place within its span. Held as a double because it is a long sum of small frame times.
    double elapsed = 0.0;
    // Seconds of one cycle. A sequence keeps its timeline's length here as well, rounded to float.
    float duration = 0.0f;
    Ease ease = DefaultEase;
    UpdateType group = UpdateType::Normal;
    LoopType loopType = LoopType::Restart;
    // Number of cycles, -1 for an endless tween. Apply reads 0 and other negative counts as 1.
    int loops = 1;
    // Steps by the second frame time (udt) instead of the first, which Update and LateUpdate fill
    // with the unscaled delta.
    bool independent = false;
    bool paused = false;
    // Set as soon as the tween ends. Handles read as inactive from then on, while the record
    // itself stays until the driver compacts.
    bool dead = false;
    // Tells a tween that was given no target from one whose target has been destroyed, since
    // `target` tests false in both cases.
    bool hasTarget = false;
    bool floatValue = false;  // a ValueCore<float>: stepped without the virtual call
    bool sequence = false;    // a SequenceCore
    bool member = false;      // in a sequence (`owner`), which steps it
    // Keeps Enlist from naming a tween twice in one list, which would step it twice in a frame.
    uint8_t lists = 0;        // bit per group: the step lists that name this tween
    Handle<Object> target;
    std::function<void()> onComplete;
    // Not owned. Compact marks the members of a dead sequence dead before it frees anything, so no
    // live member keeps a pointer to a freed sequence.
    TweenCore* owner = nullptr;  // the sequence this is a member of
};

}  // namespace detail

namespace {

using detail::TweenCore;

// A sum of float frame times can fall a rounding short of the float duration.
constexpr double kEndTolerance = 1e-6;

// While true, the engine's own updates do nothing and time moves through the Manual calls.
bool manual_ = false;
// The driver in use, made on demand by Instance. OnDestroy empties it, after which every tween
// handle resolves to nothing.
Handle<TweenDriver> current_;

// Not clamped, so an ease that overshoots carries the value past its end. At t = 1 the sum a + (b
// - a) can miss b by a rounding, hence the separate WriteEnd.
template <class T>
T LerpValue(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}
template <>
Color LerpValue(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Moves a value from `from` to `to`. `from` is read once when the tween is made, and again by
// Capture when a sequence first reaches it.
template <class T>
struct ValueCore final : TweenCore {
    std::function<void(T)> set;
    T from{}, to{};
    std::function<T()> get;  // after the stepped fields: read only by sequences
    void Capture() override { from = get(); }
    void Write(float e) override { set(LerpValue(from, to, e)); }
    void WriteEnd() override { set(to); }
    void WriteStart() override { set(from); }
};

// Progress for shapes that are only defined between the ends.
float Inside(float e) {
    return e >= 0.0f ? (e <= 1.0f ? e : 1.0f) : 0.0f;
}  // NaN gives 0

// A swing around the start value that dies away and ends where it began, so both ends write
// `start`.
struct PunchCore final : TweenCore {
    std::function<Vector3()> get;
    std::function<void(Vector3)> set;
    void Capture() override { start = get(); }
    Vector3 start, punch;
    int vibrato = 10;
    float elasticity = 1.0f;
    void Write(float e) override {
        e = Inside(e);
        // Gives 1 + vibrato half waves over the tween, which the factor (1 - e) shrinks to
        // nothing. With vibrato 1, e = 0.25 gives a wave of 1 and an offset of 0.75 x punch, and e
        // = 0.75 gives a wave of -1 and an offset of -0.25 x punch x elasticity.
        float wave = std::sin(Mathf::PI * e * static_cast<float>(1 + vibrato));
        // Scales only the swings against the punch direction: elasticity 0 removes the recoil, 1
        // keeps it whole.
        if (wave < 0.0f) wave *= elasticity;
        set(start + punch * ((1.0f - e) * wave));
    }
    void WriteEnd() override { set(start); }
    void WriteStart() override { set(start); }
};

// Walks in straight lines through random offsets prepared by Shake, so a looping shake repeats the
// same motion each cycle.
struct ShakeCore final : TweenCore {
    std::function<Vector3()> get;
    std::function<void(Vector3)> set;
    void Capture() override { start = get(); }
    Vector3 start;
    std::vector<Vector3> points;  // offsets, 0 at both ends, evenly spaced in time
    void Write(float e) override {
        e = Inside(e);
        // Shake puts at least one offset between the two zeros, so there are at least 2 segments
        // here. With 4 points there are 3 segments, and e = 0.5 gives 1.5: halfway between points
        // 1 and 2.
        const size_t segments = points.size() - 1;
        const float at = e * static_cast<float>(segments);
        size_t i = static_cast<size_t>(at);
        // At e = 1 the index equals the segment count and points[i + 1] would lie past the end;
        // the last segment at fraction 1 gives the same place.
        if (i >= segments) i = segments - 1;
        set(start + Vector3::LerpUnclamped(points[i], points[i + 1], at - static_cast<float>(i)));
    }
    void WriteEnd() override { set(start); }
    void WriteStart() override { set(start); }
};

// Follows waypoints at an even pace. Measure must run after the points, type and resolution are
// set and before the first Write, which relies on both tables being filled.
struct PathCore final : TweenCore {
    std::function<void(Vector3)> set;
    std::vector<Vector3> points;
    PathType type = PathType::Linear;
    int resolution = 1;
    std::vector<Vector3> samples;  // `resolution` per segment, the waypoints among them
    std::vector<float> lengths;    // cumulative length at each sample, from 0

    // Point at fraction u of a segment: a straight line, or a Catmull-Rom curve that passes
    // through the waypoints. At u = 0 the polynomial reduces to p1 and at u = 1 to p2, so
    // neighbouring segments meet.
    Vector3 At(size_t segment, float u) const {
        const Vector3& p1 = points[segment];
        const Vector3& p2 = points[segment + 1];
        if (type == PathType::Linear) return Vector3::LerpUnclamped(p1, p2, u);
        // The curve needs a neighbour on each side. The first and last segments have none on their
        // outer side, so the end waypoint is used twice.
        const Vector3& p0 = segment > 0 ? points[segment - 1] : p1;
        const Vector3& p3 = segment + 2 < points.size() ? points[segment + 2] : p2;
        const float u2 = u * u, u3 = u2 * u;
        return 0.5f * ((2.0f * p1) + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                       (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
    }
    // Fills `samples` and `lengths` side by side, one length per sample. Three waypoints at
    // resolution 4 give 2 x 4 + 1 = 9 samples.
    void Measure() {
        const size_t segments = points.size() - 1;
        samples.clear();
        samples.reserve(segments * static_cast<size_t>(resolution) + 1);
        for (size_t s = 0; s < segments; ++s) {
            samples.push_back(points[s]);
            // Starts at 1 because fraction 0 is the waypoint itself, pushed just above without
            // going through the curve's rounding.
            for (int r = 1; r < resolution; ++r)
                samples.push_back(At(s, static_cast<float>(r) / static_cast<float>(resolution)));
        }
        samples.push_back(points.back());
        lengths.assign(samples.size(), 0.0f);
        // Summed as a double, so that many short steps are not lost against a long total; only the
        // stored lengths are rounded to float.
        double sum = 0.0;
        for (size_t k = 1; k < samples.size(); ++k) {
            sum += Vector3::Distance(samples[k - 1], samples[k]);
            lengths[k] = static_cast<float>(sum);
        }
    }
    // Constant speed along the sampled outline.
    void Write(float e) override {
        e = Inside(e);
        const float total = lengths.back();
        // Waypoints that all coincide leave no distance to travel, so the value rests on the first
        // one.
        if (!(total > 0.0f)) return set(points[0]);
        const float goal = e * total;
        // The last sample at or before the goal.
        size_t i =
            static_cast<size_t>(std::upper_bound(lengths.begin(), lengths.end(), goal) - lengths.begin());
        // upper_bound finds the first sample past the goal, and the one before it begins the
        // stretch. With lengths 0, 2, 6 and a goal of 3 it finds index 2, so i = 1 and f = (3 - 2)
        // / 4 = 0.25.
        i = i == 0 ? 0 : i - 1;
        // With the goal at the full length i is the last sample, which has no successor; stepping
        // back one gives the last stretch at its end.
        if (i >= lengths.size() - 1) i = lengths.size() - 2;
        const float span = lengths[i + 1] - lengths[i];
        // Repeated waypoints give stretches of length 0, which must not be divided by.
        const float f = span > 0.0f ? Mathf::Clamp01((goal - lengths[i]) / span) : 0.0f;
        set(Vector3::LerpUnclamped(samples[i], samples[i + 1], f));
    }
    void WriteEnd() override { set(points.back()); }
    void WriteStart() override { set(points.front()); }
};

// A duration of 0 is accepted: such a tween reaches its end the first time Apply runs, unless it
// loops for ever.
bool ValidDuration(float duration, const char* what) {
    if (std::isnan(duration) || duration < 0.0f) {
        ReportError("Tween.{0}: the duration {1} is not a time, no tween made", what, duration);
        return false;
    }
    return true;
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Runs one call of a tween's setter or callback; false when it threw.
template <class F>
bool Guarded(F&& f) {
    // Exceptions from user code stop here, so the callers still reach the lines that lower busy_,
    // walking and stepping_ again.
    try {
        f();
        return true;
    } catch (...) {
        ReportException(std::current_exception());
        return false;
    }
}

// Declared ahead because Apply needs it while SequenceCore is not yet defined.
void PlaySequence(TweenCore& c);

// Writes the value at the tween's elapsed time; completes it at the end.
void Apply(TweenCore& c) {
    // A destroyed target ends the tween with no setter call and no callback,
    // also when it is sought or killed with completing.
    if (c.hasTarget && !c.target) {
        c.dead = true;
        return;
    }
    if (c.sequence) return PlaySequence(c);
    const double d = c.duration;
    const int loops = c.loops <= 0 && c.loops != -1 ? 1 : c.loops;
    // Completion is judged on the time of all loops together: a duration of 0.5 with 3 loops
    // completes at 1.5, or up to a millionth of a second sooner.
    const bool complete = loops != -1 && c.elapsed + kEndTolerance >= d * loops;
    if (complete) {
        // Marked before the setter and callback run, so a Kill or Goto from inside them finds an
        // inactive handle and does nothing. Apply does not touch dead_; its callers count the
        // death.
        c.dead = true;
        // An even number of yoyo loops finishes on a way back: 2 loops go out and return, so the
        // final value is the start.
        const bool atStart = c.loopType == LoopType::Yoyo && loops % 2 == 0;
        // When the final setter call throws, the tween still ends but its callback is not run.
        if (!Guarded([&] { atStart ? c.WriteStart() : c.WriteEnd(); })) return;
        if (c.onComplete) {
            // Taken out of the record first, so it runs at most once and its captures are released
            // as soon as it returns.
            std::function<void()> callback = std::move(c.onComplete);
            Guarded(callback);
        }
        return;
    }
    double local = c.elapsed;
    bool backwards = false;
    // Folds the total time into the current cycle. With d = 2 and 3.5 seconds elapsed, the cycle
    // is 1 and local is 1.5; a yoyo runs that cycle backwards, so p = 0.75 becomes 0.25.
    if (d > 0.0 && local >= d) {
        const double cycle = std::floor(local / d);
        local -= cycle * d;
        if (!std::isfinite(local)) local = 0.0;  // an endless loop sought to infinity
        backwards = c.loopType == LoopType::Yoyo && std::fmod(cycle, 2.0) == 1.0;
    }
    // Only an endless tween gets here with a duration of 0, as any other has completed above. It
    // rests at its end value.
    float p = d > 0.0 ? static_cast<float>(local / d) : 1.0f;
    // Mirrored before the ease is applied, so the way back retraces the same curve instead of
    // easing afresh.
    if (backwards) p = 1.0f - p;
    const float e = EvaluateEase(c.ease, p);
    if (!Guarded([&] { c.Write(e); })) c.dead = true;
}

}  // namespace

// The generation rises each time the slot's record is freed, which makes older handles to the slot
// fail in Find. It begins at 1, so a sequence's callback entry, whose slot and generation stay 0,
// finds no record.
struct TweenDriver::Slot {
    std::unique_ptr<TweenCore> core;
    uint32_t generation = 1;
};

// ---- sequences -----------------------------------------------------------------------

namespace detail {

// A timeline of member tweens, each in a slot of its own (so its handle keeps
// working), found again by slot and generation: a member killed on its own
// is skipped from then on.
struct SequenceCore final : TweenCore {
    struct Member {
        uint32_t slot = 0, generation = 0;
        double start = 0.0, span = 0.0;  // on the timeline; span = the member's duration x its loops
        // Both are set once and survive loops: the start value is read the first time the member
        // is written, and its own completion callback runs the first time its end is reached.
        bool captured = false, completed = false;
        bool call = false;  // a callback at `start`, no tween
        bool armed = true;  // a callback: runs when the playhead next passes it forwards
        std::function<void()> callback;
    };
    TweenDriver* driver = nullptr;  // the driver that owns this record
    std::vector<Member> members;    // by start; equal starts in the order placed
    double total = 0.0;             // the timeline's length
    double pos = 0.0;               // the playhead
    // Unlike `pos`, this counts on over all passes, so Walk can tell how many passes lie between
    // two steps.
    double played = 0.0;            // the elapsed time the playhead stands for
    // Set by the first move of the playhead; from then on Building refuses additions.
    bool started = false;
    bool walking = false;  // Play is running: a move asked from a callback is refused

    void Write(float e) override { MoveTo(std::clamp(static_cast<double>(e) * total, 0.0, total)); }
    void WriteEnd() override { MoveTo(total); }
    void WriteStart() override { MoveTo(0.0); }

    // Passes count from 0. In a yoyo loop the odd ones run from the end of the timeline to its
    // start.
    bool PassForward(double pass) const { return loopType != LoopType::Yoyo || std::fmod(pass, 2.0) == 0.0; }

    // Plays from `played` to `elapsed`: the pass the playhead is in is played
    // to its end before the next begins (a restart loop rewinds every member
    // to its start, a yoyo loop turns), so ends and callbacks are never
    // skipped. Passes jumped over whole are not played.
    void Play() {
        if (walking) {
            ReportError("Sequence: moved from inside its own step, ignored");
            return;
        }
        walking = true;
        const bool complete = Walk();
        walking = false;
        // A callback during the walk may have killed the sequence or destroyed its driver, and
        // then the completion callback is not run.
        if (!complete || !Going()) return;
        dead = true;
        if (!onComplete) return;
        std::function<void()> callback = std::move(onComplete);
        Guarded(callback);
    }

    // Plays the timeline up to `elapsed`; true when that is its end.
    bool Walk() {
        const int loops = this->loops <= 0 && this->loops != -1 ? 1 : this->loops;
        const double before = played, now = elapsed;
        played = now;
        const double d = total;
        const bool complete = loops != -1 && now + kEndTolerance >= d * loops;
        if (!complete && !std::isfinite(now)) {
            // An endless sequence sought to infinity has no place there: it stays.
            elapsed = played = before;
            return false;
        }
        // A timeline without length still gets its move, so callbacks at 0 run. In an endless one
        // they run just once, as nothing moves backwards to arm them again.
        if (!(d > 0.0)) {
            MoveTo(0.0);
            return complete;
        }
        // At the very end the division would name one pass too many: with d = 2, 3 loops and now =
        // 6 it gives 3, while the last pass is number 2.
        const double last = complete ? loops - 1 : std::floor(now / d);
        const double first = std::floor(before / d);
        // Finishes the old pass before entering the new one. In a restart loop with d = 2, going
        // from 1.5 to 2.5 moves the playhead to 2, back to 0 and then to 0.5.
        if (last > first) {
            MoveTo(PassForward(first) ? total : 0.0);
            if (!Going()) return false;
            const double begin = PassForward(last) ? 0.0 : total;
            // A yoyo loop entering the next pass is already at the right end, so it turns without
            // a rewind.
            if (pos != begin) MoveTo(begin);
            if (!Going()) return false;
        }
        double to;
        if (complete) {
            // The end is taken as it is and not sent through the ease, so the members land exactly
            // on their final values.
            to = PassForward(last) ? total : 0.0;
        } else {
            float p = static_cast<float>((now - last * d) / d);
            if (!PassForward(last)) p = 1.0f - p;
            // Clamped because an overshooting ease on the sequence would otherwise put the
            // playhead outside the timeline.
            to = std::clamp(static_cast<double>(EvaluateEase(ease, p)) * d, 0.0, d);
        }
        MoveTo(to);
        return complete;
    }

    // Moves the playhead, writing every member between the old and the new
    // place in the order of travel: members passed are left at their end
    // (forwards) or start (backwards), so a jump over several ends in the same
    // state as small steps would. Callbacks run when passed forwards; passing
    // one backwards arms it again.
    void MoveTo(double to) {
        const double from = pos;
        pos = to;
        started = true;
        // Building refuses additions now that `started` is set, so callbacks cannot grow the
        // vector while this walk holds an index and a reference into it.
        const size_t n = members.size();
        // Standing still counts as forwards, so the first move, from 0 to 0, already runs the
        // callbacks placed at 0.
        if (to >= from) {
            for (size_t i = 0; i < n; ++i) {
                Member& m = members[i];
                // Members are sorted by start, so none further on has been reached either.
                if (m.start > to) break;
                if (m.call) {
                    if (!m.armed) continue;
                    // Disarmed before it runs, so later forward moves pass over it until the
                    // playhead has gone back.
                    m.armed = false;
                    if (m.callback) Guarded(m.callback);
                    if (!Going()) return;
                    continue;
                }
                // Ended before the old place, so an earlier move has already left it at its end.
                if (m.start + m.span < from) continue;
                if (!WriteMember(i, to - m.start)) return;
            }
        } else {
            // Runs from last to first. When several members drive the same value, the earliest one
            // is written last, and a rewind to 0 leaves the value where the sequence began.
            for (size_t i = n; i-- > 0;) {
                Member& m = members[i];
                if (m.start > from) continue;
                if (m.call) {
                    // The place moved to is included, so a callback at 0 is armed again by a
                    // restart loop's rewind and runs in every pass played.
                    if (m.start >= to) m.armed = true;
                    continue;
                }
                if (m.start + m.span < to) continue;
                // A member whose start was passed is written at time 0 and so gets its start value
                // back.
                if (!WriteMember(i, std::max(0.0, to - m.start))) return;
            }
        }
    }

    // Writes member i at `t` seconds into its span; false when the walk must
    // stop (this sequence was killed or its driver destroyed by a callback).
    bool WriteMember(size_t i, double t) {
        Member& m = members[i];
        TweenCore* c = driver->Find(m.slot, m.generation);
        if (!c || c->dead) return true;
        // A destroyed target ends only this member; the rest of the sequence plays on.
        if (c->hasTarget && !c->target) {
            c->dead = true;
            // Counted here because whoever stepped the sequence counts only the sequence's own
            // death.
            ++driver->dead_;
            return true;
        }
        bool ok = true;
        // Reading the start this late lets a member begin from what the members before it left
        // behind, and not from the value at the time it was made.
        if (!m.captured) {
            m.captured = true;
            ok = Guarded([&] { c->Capture(); });
        }
        ok = ok && Guarded([&] { WriteAt(*c, t, m.span); });
        // A getter or setter that throws costs only this member; the walk continues with the next.
        if (!ok) {
            c->dead = true;
            ++driver->dead_;
            return Going();
        }
        if (t >= m.span && !m.completed) {
            m.completed = true;
            if (c->onComplete) {
                std::function<void()> callback = std::move(c->onComplete);
                Guarded(callback);
            }
        }
        return Going();
    }
    // False once this sequence was killed or its driver destroyed by a callback.
    bool Going() const { return !driver->cleared_ && !dead; }

    // A member's value `t` seconds into its span, its own loops included.
    static void WriteAt(TweenCore& c, double t, double span) {
        // Place turns away endless members and RefuseMember blocks later changes to their loops,
        // so -1 need not be handled here.
        const int loops = c.loops <= 0 ? 1 : c.loops;
        c.elapsed = std::clamp(t, 0.0, span);
        if (t <= 0.0) return c.WriteStart();
        if (t >= span) return c.loopType == LoopType::Yoyo && loops % 2 == 0 ? c.WriteStart() : c.WriteEnd();
        const double d = c.duration;
        double local = t;
        bool backwards = false;
        // The same folding as in Apply, but within the span. A yoyo member with duration 1 and 2
        // loops, at t = 1.25, is in cycle 1 with local 0.25, so p ends up as 0.75.
        if (d > 0.0 && local >= d) {
            const double cycle = std::floor(local / d);
            local -= cycle * d;
            backwards = c.loopType == LoopType::Yoyo && std::fmod(cycle, 2.0) == 1.0;
        }
        float p = d > 0.0 ? static_cast<float>(local / d) : 1.0f;
        if (backwards) p = 1.0f - p;
        c.Write(EvaluateEase(c.ease, p));
    }
};

}  // namespace detail

using detail::SequenceCore;

namespace {
void PlaySequence(TweenCore& c) {
    // The cast holds because the `sequence` flag is set only by NewSequence, on a SequenceCore.
    static_cast<SequenceCore&>(c).Play();
}
}  // namespace

// Settings that belong to a member's sequence once it is appended.
static bool RefuseMember(const TweenCore* c, const char* what) {
    // An inactive handle is not refused here, so the callers must still test for null themselves.
    if (!c || !c->owner) return false;
    ReportError("Tween.{0}: the tween plays in a sequence, set it on the sequence; ignored", what);
    return true;
}

detail::SequenceCore* Sequence::sequence() const {
    TweenCore* c = core();
    return c && c->sequence ? static_cast<SequenceCore*>(c) : nullptr;
}

// A place on the timeline: a time of 0 or more.
static bool ValidPlace(double at, const char* what, const char* name) {
    if (std::isnan(at) || at < 0.0 || std::isinf(at)) {
        ReportError("Sequence.{0}: the {1} {2} is not a time of 0 or more, nothing added", what, name, at);
        return false;
    }
    return true;
}

// The sequence when it may still be built; else logs why not.
static SequenceCore* Building(SequenceCore* s, const char* what) {
    if (!s) {
        ReportError("Sequence.{0}: the sequence is not active, nothing added", what);
        return nullptr;
    }
    if (s->started) {
        ReportError("Sequence.{0}: the sequence has started playing, nothing added", what);
        return nullptr;
    }
    return s;
}

// Keeps the members ordered by start; a member placed at an existing start
// goes after the ones already there.
static void Place(SequenceCore& s, SequenceCore::Member m) {
    // upper_bound passes over equal starts: placing 1 among 0, 1, 1, 2 puts it just before the 2.
    auto at = std::upper_bound(s.members.begin(), s.members.end(), m.start,
                               [](double start, const SequenceCore::Member& x) { return start < x.start; });
    // The furthest end counts, so inserting something short in the middle leaves the length as it
    // was.
    s.total = std::max(s.total, m.start + m.span);
    s.duration = static_cast<float>(s.total);
    s.members.insert(at, std::move(m));
}

// Takes over a tween that already exists. It keeps its slot and handle, so it can still be killed,
// eased or given a callback on its own.
Sequence& Sequence::Place(double at, const Tween& member, const char* what) {
    SequenceCore* s = Building(sequence(), what);
    if (!s) return *this;
    const char* fault = nullptr;
    TweenCore* m = member.core();
    if (!m)
        fault = "the tween is not active";
    else if (m->sequence)
        fault = "the tween is a sequence";
    else if (m->owner)
        fault = "the tween is already in a sequence";
    else if (m->loops == -1)
        fault = "the tween loops for ever";
    else if (m->elapsed > 0.0)
        fault = "the tween has started playing";
    if (fault) {
        ReportError("Sequence.{0}: {1}, nothing appended", what, fault);
        return *this;
    }
    // From here on RefuseMember blocks pausing, seeking, looping and regrouping of the tween, and
    // Step passes over it; its entry in the step list goes at the next Compact.
    m->owner = s;
    m->member = true;
    SequenceCore::Member entry;
    entry.slot = member.slot_;
    entry.generation = member.generation_;
    entry.start = at;
    // Loops are part of the span: 0.5 seconds with 4 loops takes up 2 seconds of the timeline.
    entry.span = static_cast<double>(m->duration) * (m->loops <= 0 ? 1 : m->loops);
    // Qualified because the member function of the same name hides the free one.
    engine::Place(*s, std::move(entry));
    return *this;
}

// The end of the timeline is its current total, intervals included. Without an active sequence the
// 0 is not used, as Place reports the error and returns.
Sequence& Sequence::Append(const Tween& member) {
    SequenceCore* s = sequence();
    return Place(s ? s->total : 0.0, member, "Append");
}

Sequence& Sequence::Insert(float atPosition, const Tween& member) {
    if (!ValidPlace(atPosition, "Insert", "position")) return *this;
    return Place(atPosition, member, "Insert");
}

// Adds no entry, only length, so the next Append begins after the gap and a gap at the end delays
// completion.
Sequence& Sequence::AppendInterval(float interval) {
    SequenceCore* s = Building(sequence(), "AppendInterval");
    if (!s || !ValidPlace(interval, "AppendInterval", "interval")) return *this;
    s->total += interval;
    s->duration = static_cast<float>(s->total);
    return *this;
}

Sequence& Sequence::PrependInterval(float interval) {
    SequenceCore* s = Building(sequence(), "PrependInterval");
    if (!s || !ValidPlace(interval, "PrependInterval", "interval")) return *this;
    // All starts shift by the same amount, so the order stays valid without sorting.
    for (SequenceCore::Member& m : s->members) m.start += interval;
    s->total += interval;
    s->duration = static_cast<float>(s->total);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    SequenceCore* s = sequence();
    return PlaceCallback(s ? s->total : 0.0, std::move(callback), "AppendCallback");
}

Sequence& Sequence::InsertCallback(float atPosition, std::function<void()> callback) {
    if (!ValidPlace(atPosition, "InsertCallback", "position")) return *this;
    return PlaceCallback(atPosition, std::move(callback), "InsertCallback");
}

// Stores a callback as an entry without span or tween record, found by the `call` flag.
Sequence& Sequence::PlaceCallback(double at, std::function<void()> callback, const char* what) {
    SequenceCore* s = Building(sequence(), what);
    if (!s) return *this;
    if (!callback) {
        ReportError("Sequence.{0}: no callback given, nothing added", what);
        return *this;
    }
    SequenceCore::Member entry;
    entry.start = at;
    entry.call = true;
    entry.callback = std::move(callback);
    engine::Place(*s, std::move(entry));
    return *this;
}

// Takes a double so that infinity can ask for an endless loop. Rejected counts leave both the loop
// count and the loop type as they were.
Sequence& Sequence::SetLoops(double loops, LoopType type) {
    SequenceCore* s = sequence();
    if (!s) return *this;
    if (std::isnan(loops) || (loops < 0.0 && loops != -1.0) ||
        (std::isfinite(loops) && loops != std::floor(loops))) {
        ReportError(
            "Sequence.SetLoops: the loop count {0} is neither a whole count of 0 or more nor -1 "
            "(for ever), {1} kept",
            loops, s->loops);
        return *this;
    }
    // Infinity and -1 become -1, 0 becomes 1, and 3 stays 3. Larger counts are cut to the greatest
    // int first, since converting a double that does not fit is undefined.
    s->loops = !std::isfinite(loops) || loops == -1.0 ? -1
               : loops == 0.0                         ? 1
                                                      : static_cast<int>(std::min(loops, 2147483647.0));
    s->loopType = type;
    return *this;
}

// Callbacks count as members, and so do tweens killed since they were placed.
int Sequence::MemberCount() const {
    SequenceCore* s = sequence();
    return s ? static_cast<int>(s->members.size()) : 0;
}

// The new sequence is in the step list at once, so it should be filled before the next step: an
// empty one completes on its first. Linear ease keeps the playhead in real time, leaving the
// shaping to the members' own eases.
Sequence TweenDriver::NewSequence() {
    TweenDriver* d = Instance();
    auto core = std::make_unique<SequenceCore>();
    core->driver = d;
    core->sequence = true;
    core->ease = Ease::Linear;
    return Sequence(d->Add(std::move(core)));
}

// ---- handle --------------------------------------------------------------------------

detail::TweenCore* Tween::core() const {
    // Resolves the handle anew on each call. The id check rejects handles from an earlier driver,
    // the generation rejects a reused slot, and a member counts as gone as soon as its sequence is
    // dead, even before Compact marks it.
    TweenDriver* d = current_.get();
    if (!d || d->GetInstanceID() != driver_) return nullptr;
    TweenCore* c = d->Find(slot_, generation_);
    return c && !c->dead && !(c->owner && c->owner->dead) ? c : nullptr;
}

bool Tween::IsActive() const {
    return core() != nullptr;
}
bool Tween::IsPlaying() const {
    TweenCore* c = core();
    return c && !c->paused;
}
float Tween::Elapsed() const {
    TweenCore* c = core();
    return c ? static_cast<float>(c->elapsed) : 0.0f;
}
float Tween::Duration() const {
    TweenCore* c = core();
    return c ? c->duration : 0.0f;
}

Tween& Tween::SetEase(Ease ease) {
    if (TweenCore* c = core()) c->ease = ease;
    return *this;
}
Tween& Tween::SetTarget(const Object* target) {
    if (TweenCore* c = core()) {
        c->target = Handle<Object>(const_cast<Object*>(target));
        c->hasTarget = target != nullptr;
    }
    return *this;
}
// Moving to another group adds the tween to that group's list at once. The old entry stays, is
// passed over by Step because the group differs, and is dropped by Compact.
Tween& Tween::SetUpdate(UpdateType type, bool independentUpdate) {
    TweenCore* c = core();
    if (RefuseMember(c, "SetUpdate")) return *this;
    if (c) {
        c->group = type;
        c->independent = independentUpdate;
        current_.get()->Enlist(slot_, *c);
    }
    return *this;
}
// Holds one callback: a second call replaces the first, and an empty function removes it.
Tween& Tween::OnComplete(std::function<void()> callback) {
    if (TweenCore* c = core()) c->onComplete = std::move(callback);
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    TweenCore* c = core();
    if (RefuseMember(c, "SetLoops")) return *this;
    if (c && c->sequence && loops < -1) {
        ReportError(
            "Sequence.SetLoops: the loop count {0} is neither a whole count of 0 or more nor -1 "
            "(for ever), {1} kept",
            loops, c->loops);
        return *this;
    }
    // Plain tweens take any negative count as endless, while a sequence has already refused counts
    // below -1 above.
    if (c) {
        c->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
        c->loopType = type;
    }
    return *this;
}

void Tween::Kill(bool complete) {
    TweenCore* c = core();
    if (!c) return;
    TweenDriver* d = current_.get();
    ++d->busy_;  // a callback that destroys the driver leaves the record readable
    if (complete) {
        // Jumps to the end of all loops, for example 6 seconds for 3 loops of 2, and lets Apply
        // finish from there. An endless tween has no such end, so it is cut to a single cycle.
        c->elapsed = static_cast<double>(c->duration) * (c->loops == -1 ? 1 : c->loops);
        c->loops = c->loops == -1 ? 1 : c->loops;
        Apply(*c);
    }
    c->dead = true;
    // Counted once here whether or not Apply has already marked the tween dead.
    ++d->dead_;
    d->Leave(false);
}

void Tween::Pause() {
    TweenCore* c = core();
    if (c && !RefuseMember(c, "Pause")) c->paused = true;
}
void Tween::Play() {
    TweenCore* c = core();
    if (c && !RefuseMember(c, "Play")) c->paused = false;
}

// The time runs over all loops. The value is written at once, even for a paused tween, and a time
// at or past the end completes the tween and runs its callback.
void Tween::Goto(float time, bool andPlay) {
    TweenCore* c = core();
    if (!c || RefuseMember(c, "Goto")) return;
    if (std::isnan(time) || time < 0.0f) {
        ReportError("Tween.Goto: the time {0} is not a position, ignored", time);
        return;
    }
    // When false, the pause state stays as it is; nothing is paused.
    if (andPlay) c->paused = false;
    c->elapsed = time;
    TweenDriver* d = current_.get();
    // Holds off Compact and Clear while user code runs, so the record is still there when its
    // `dead` flag is read afterwards.
    ++d->busy_;
    Apply(*c);
    if (c->dead) ++d->dead_;
    d->Leave(false);
}

// ---- driver --------------------------------------------------------------------------

TweenDriver::TweenDriver() = default;
// Defined here, where Slot and the records are complete types, as destroying the slots requires.
TweenDriver::~TweenDriver() = default;

// Makes the driver on first use and keeps it across scene loads. If it is destroyed, the next call
// makes another with its own id, so handles from the old one stay inactive.
TweenDriver* TweenDriver::Instance() {
    if (TweenDriver* d = current_.get()) return d;
    SceneObject* go = SceneObject::Create("TweenDriver");
    TweenDriver* d = go->AddComponent<TweenDriver>();
    Object::DontDestroyOnLoad(go);
    current_ = Handle<TweenDriver>(d);
    return d;
}

// Unlike Instance, creates nothing and returns null when there is no driver.
TweenDriver* TweenDriver::Current() noexcept {
    return current_.get();
}

void TweenDriver::SetManualUpdate(bool manual) noexcept {
    manual_ = manual;
}
bool TweenDriver::manualUpdate() noexcept {
    return manual_;
}

// The Manual calls step whether or not manual updating is switched on; the flag only silences the
// engine's own updates.
void TweenDriver::ManualUpdate(float dt, float udt) {
    Step(UpdateType::Normal, dt, udt);
}
void TweenDriver::ManualLateUpdate(float dt, float udt) {
    Step(UpdateType::Late, dt, udt);
}
void TweenDriver::ManualFixedUpdate(float dt, float udt) {
    Step(UpdateType::Fixed, dt, udt);
}

void TweenDriver::Update() {
    if (!manual_) Step(UpdateType::Normal, Time::deltaTime(), Time::unscaledDeltaTime());
}
void TweenDriver::LateUpdate() {
    if (!manual_) Step(UpdateType::Late, Time::deltaTime(), Time::unscaledDeltaTime());
}
void TweenDriver::FixedUpdate() {
    // Both times are the fixed delta, so independent tweens step like the others in this group.
    if (!manual_) Step(UpdateType::Fixed, Time::fixedDeltaTime(), Time::fixedDeltaTime());
}

void TweenDriver::OnDestroy() {
    // Emptied first, so handles used while the records are being released find no driver.
    if (current_.get() == this) current_.reset();
    Clear();
}

void TweenDriver::Clear() {
    // Marking comes before the busy test, so a walk in progress passes over whatever it has not
    // reached yet.
    for (Slot& s : slots_)
        if (s.core) s.core->dead = true;
    if (busy_) {
        cleared_ = true;  // a running walk still reads the records
        return;
    }
    // Records go before their captured state is released, out of the lists.
    std::vector<Slot> gone = std::move(slots_);
    slots_.clear();
    free_.clear();
    order_.clear();
    for (auto& g : groups_) g.clear();
    dead_ = 0;
}

// Returns dead records as well, so callers must test `dead`. The range test covers handles that
// outlived a Clear, which empties the slots.
TweenDriver::Core* TweenDriver::Find(uint32_t slot, uint32_t generation) const noexcept {
    if (slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[slot];
    return s.generation == generation ? s.core.get() : nullptr;
}

// Includes paused tweens, sequences and their members.
int TweenDriver::ActiveCount() const noexcept {
    int n = 0;
    for (uint32_t i : order_)
        if (!slots_[i].core->dead) ++n;
    return n;
}

Tween TweenDriver::Add(std::unique_ptr<Core> core) {
    uint32_t slot;
    if (!free_.empty()) {
        // A reused slot keeps its raised generation, so handles to its former tween do not match
        // the new one.
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        // This may move the slots, but each record stays where it is on the heap. Step and Kill
        // can therefore keep a TweenCore reference while a callback adds tweens; a Slot reference
        // would not survive that.
        slots_.emplace_back();
    }
    slots_[slot].core = std::move(core);
    order_.push_back(slot);
    Enlist(slot, *slots_[slot].core);
    return Tween(GetInstanceID(), slot, slots_[slot].generation);
}

void TweenDriver::Step(UpdateType group, float dt, float udt) {
    // The flag is shared by all groups, so a callback in one group cannot step another group
    // either.
    if (stepping_) {
        ReportError("TweenDriver: a step was asked from inside a step, ignored");
        return;
    }
    stepping_ = true;
    ++busy_;
    // A negative or NaN frame time moves nothing.
    if (!(dt >= 0.0f)) dt = 0.0f;
    if (!(udt >= 0.0f)) udt = 0.0f;
    // Only this group's list is walked. Tweens added (or moved here) during
    // the walk sit past n and first step next time; one moved away meanwhile
    // is left for its new group.
    const std::vector<uint32_t>& list = groups_[static_cast<size_t>(group)];
    // The list may grow and move its storage while callbacks add tweens, so it is read by index
    // and not by iterator.
    const size_t n = list.size();
    constexpr size_t kAhead = 8;  // records live apart on the heap: ask for them early
    for (size_t i = 0; i < n && !cleared_; ++i) {
        if (i + kAhead < n) {
            const char* ahead = reinterpret_cast<const char*>(slots_[list[i + kAhead]].core.get());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        TweenCore& c = *slots_[list[i]].core;
        if (c.dead || c.group != group || c.member) continue;  // members play in their sequence
        // Tested before the pause, so a paused tween whose target is gone is still cleaned up.
        if (c.hasTarget && !c.target) {
            c.dead = true;
            ++dead_;
            continue;
        }
        if (c.paused) continue;
        c.elapsed += c.independent ? udt : dt;
        // Inside its first cycle a tween neither completes nor loops: the
        // value is the eased share of the time, as Apply works it out.
        const double d = c.duration;
        // The last millionth of a second is left to Apply, so completion is decided in one place
        // with one tolerance.
        if (d > 0.0 && !c.sequence && c.elapsed + kEndTolerance < d) {
            const float e = EvaluateEase(c.ease, static_cast<float>(c.elapsed / d));
            try {
                // MakeValue sets floatValue only for float records, which makes the cast valid;
                // the qualified call is bound directly, without virtual dispatch.
                if (c.floatValue)
                    static_cast<ValueCore<float>&>(c).ValueCore<float>::Write(e);
                else
                    c.Write(e);
            } catch (...) {
                ReportException(std::current_exception());
                c.dead = true;
                ++dead_;
            }
            continue;
        }
        Apply(c);
        if (c.dead) ++dead_;
    }
    stepping_ = false;
    Leave(true);
}

// Closes each ++busy_, and only the outermost call cleans up, since inner ones still have a walk
// above them. After a single kill, 40 dead out of 70 compacts because 80 > 70, while 40 out of 100
// waits.
void TweenDriver::Leave(bool compact) {
    if (--busy_ > 0) return;
    if (cleared_) {
        // Lowered first; with busy_ at 0 this Clear goes through and frees the records.
        cleared_ = false;
        Clear();
        return;
    }
    // After a single kill the list is compacted once half of it is dead.
    if (compact ? dead_ > 0 : (dead_ > 32 && dead_ * 2 > order_.size())) Compact();
}

void TweenDriver::Enlist(uint32_t slot, Core& core) {
    const uint8_t bit = static_cast<uint8_t>(1u << static_cast<unsigned>(core.group));
    // A tween moved away and back before a Compact still has its old entry here, so it must not
    // get a second one.
    if (core.lists & bit) return;
    core.lists |= bit;
    groups_[static_cast<size_t>(core.group)].push_back(slot);
}

void TweenDriver::Compact() {
    // Members of a dead sequence die with it.
    for (uint32_t slot : order_) {
        Core& c = *slots_[slot].core;
        // Sequences cannot hold sequences, so one pass over the records marks every member.
        if (!c.dead || !c.sequence) continue;
        for (const SequenceCore::Member& m : static_cast<SequenceCore&>(c).members)
            if (Core* member = Find(m.slot, m.generation)) member->dead = true;
    }
    // The step lists drop dead tweens, members of sequences and those now in
    // another group first, while every listed record still exists.
    for (size_t g = 0; g < groups_.size(); ++g) {
        std::vector<uint32_t>& list = groups_[g];
        size_t w = 0;
        for (uint32_t slot : list) {
            Core& c = *slots_[slot].core;
            if (c.dead || c.member || static_cast<size_t>(c.group) != g)
                c.lists &= static_cast<uint8_t>(~(1u << g));
            else
                list[w++] = slot;
        }
        list.resize(w);
    }
    std::vector<std::unique_ptr<Core>> gone;
    size_t w = 0;
    for (size_t r = 0; r < order_.size(); ++r) {
        const uint32_t slot = order_[r];
        Slot& s = slots_[slot];
        if (s.core->dead) {
            gone.push_back(std::move(s.core));
            // Outdates all handles to the freed record before the slot is offered for reuse.
            ++s.generation;
            free_.push_back(slot);
        } else {
            order_[w++] = slot;
        }
    }
    order_.resize(w);
    // The count only helps decide when to compact; what is freed depends on each record's own
    // flag.
    dead_ = 0;
    // `gone` releases the records' captured state here, after the lists are whole.
}

// Kills every live tween that `pick` chooses, completing it first when asked.
template <class Pick>
int TweenDriver::KillMatching(Pick pick, bool complete) {
    int count = 0;
    // Fixed before the walk, so tweens made by completion callbacks are not killed along with the
    // rest.
    const size_t n = order_.size();
    ++busy_;
    for (size_t i = 0; i < n; ++i) {
        TweenCore* c = slots_[order_[i]].core.get();
        if (c->dead || !pick(*c)) continue;
        ++count;
        if (complete) {
            c->elapsed = static_cast<double>(c->duration) * (c->loops == -1 ? 1 : c->loops);
            c->loops = c->loops == -1 ? 1 : c->loops;
            Apply(*c);
        }
        c->dead = true;
        ++dead_;
    }
    Leave(true);
    return count;
}

// Compares ids, so the tweens' targets are not dereferenced. A null target kills nothing,
// including tweens that have no target.
int TweenDriver::Kill(const Object* target, bool complete) {
    TweenDriver* d = current_.get();
    if (!d || !target) return 0;
    const int32_t id = target->GetInstanceID();
    return d->KillMatching([id](const TweenCore& c) { return c.hasTarget && c.target.id() == id; }, complete);
}

int TweenDriver::KillAll(bool complete) {
    TweenDriver* d = current_.get();
    if (!d) return 0;
    return d->KillMatching([](const TweenCore&) { return true; }, complete);
}

// ---- makers --------------------------------------------------------------------------

template <class T>
Tween TweenDriver::MakeValue(std::function<T()> getter, std::function<void(T)> setter, T end,
                             float duration) {
    if (!ValidDuration(duration, "To")) return {};
    if (!getter || !setter) {
        ReportError("Tween.To: no getter or setter, no tween made");
        return {};
    }
    auto core = std::make_unique<ValueCore<T>>();
    try {
        // Read before Instance is called, so a getter that throws leaves neither a tween nor a
        // newly made driver.
        core->from = getter();
    } catch (...) {
        ReportException(std::current_exception());
        return {};
    }
    core->get = std::move(getter);
    core->set = std::move(setter);
    core->to = end;
    core->duration = duration;
    core->floatValue = std::is_same_v<T, float>;
    return Instance()->Add(std::move(core));
}

// These overloads are where MakeValue is instantiated, one for each value type that can be
// tweened.
Tween TweenDriver::To(std::function<float()> g, std::function<void(float)> s, float end, float duration) {
    return MakeValue<float>(std::move(g), std::move(s), end, duration);
}
Tween TweenDriver::To(std::function<Vector2()> g, std::function<void(Vector2)> s, Vector2 end,
                      float duration) {
    return MakeValue<Vector2>(std::move(g), std::move(s), end, duration);
}
Tween TweenDriver::To(std::function<Vector3()> g, std::function<void(Vector3)> s, Vector3 end,
                      float duration) {
    return MakeValue<Vector3>(std::move(g), std::move(s), end, duration);
}
Tween TweenDriver::To(std::function<Color()> g, std::function<void(Color)> s, Color end, float duration) {
    return MakeValue<Color>(std::move(g), std::move(s), end, duration);
}

Tween TweenDriver::Punch(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 punch,
                         float duration, int vibrato, float elasticity) {
    if (!ValidDuration(duration, "Punch")) return {};
    if (!getter || !setter) {
        ReportError("Tween.Punch: no getter or setter, no tween made");
        return {};
    }
    auto core = std::make_unique<PunchCore>();
    if (!Guarded([&] { core->start = getter(); })) return {};
    core->get = std::move(getter);
    core->set = std::move(setter);
    core->punch = punch;
    // Even with vibrato 0 one half wave remains: a single push out and back.
    core->vibrato = std::clamp(vibrato, 0, 1000);
    core->elasticity = std::isnan(elasticity) ? 1.0f : Mathf::Clamp01(elasticity);
    core->duration = duration;
    return Instance()->Add(std::move(core));
}

Tween TweenDriver::Shake(std::function<Vector3()> getter, std::function<void(Vector3)> setter, float duration,
                         Vector3 strength, int vibrato, float randomness, bool fadeOut) {
    if (!ValidDuration(duration, "Shake")) return {};
    if (!getter || !setter) {
        ReportError("Tween.Shake: no getter or setter, no tween made");
        return {};
    }
    auto core = std::make_unique<ShakeCore>();
    if (!Guarded([&] { core->start = getter(); })) return {};
    core->get = std::move(getter);
    core->set = std::move(setter);
    core->duration = duration;
    // There are n offsets between two zeros, which gives n + 1 segments and at least one real
    // excursion.
    const int n = std::clamp(vibrato, 1, 1000);
    // Degrees turned to radians. 0 makes each offset point straight back from the one before, 180
    // allows any turn, and NaN counts as 0.
    const float spread =
        std::isnan(randomness) ? 0.0f : Mathf::Clamp(randomness, 0.0f, 180.0f) * Mathf::Deg2Rad;
    core->points.reserve(static_cast<size_t>(n) + 2);
    core->points.push_back(Vector3::zero());
    Vector3 dir = Random::onUnitSphere();
    for (int k = 1; k <= n; ++k) {
        if (k > 1) {
            // The reverse of the previous direction, turned by up to `spread`.
            const Vector3 back = -dir;
            // The cross product gives a direction at right angles to `back`. It vanishes when the
            // random direction is parallel, so the z axis is tried next, and if `back` lies along
            // z itself, the x axis is at right angles.
            Vector3 side = Vector3::Cross(back, Random::onUnitSphere());
            if (side.sqrMagnitude() < 1e-12f) side = Vector3::Cross(back, Vector3(0.0f, 0.0f, 1.0f));
            if (side.sqrMagnitude() < 1e-12f) side = Vector3(1.0f, 0.0f, 0.0f);
            side = side.normalized();
            const float angle = Random::Range(-spread, spread);
            // Turns `back` by the angle within the plane of the two unit vectors; normalizing
            // again only removes rounding.
            dir = (back * std::cos(angle) + side * std::sin(angle)).normalized();
        }
        // With n = 4 the offsets are scaled by 1, 0.75, 0.5 and 0.25, and the closing zero
        // completes the fade.
        const float fade = fadeOut ? 1.0f - static_cast<float>(k - 1) / static_cast<float>(n) : 1.0f;
        core->points.push_back(Vector3::Scale(strength, dir) * fade);
    }
    core->points.push_back(Vector3::zero());
    return Instance()->Add(std::move(core));
}

Tween TweenDriver::Path(std::function<void(Vector3)> setter, std::vector<Vector3> waypoints, float duration,
                        PathType type, PathMode, int resolution) {
    if (!ValidDuration(duration, "Path")) return {};
    if (!setter) {
        ReportError("Tween.Path: no setter, no tween made");
        return {};
    }
    // Measure and At read waypoints in pairs, so a single one would leave no segment.
    if (waypoints.size() < 2) {
        ReportError("Tween.Path: {0} waypoint(s), a path needs 2 or more, no tween made",
                    static_cast<int>(waypoints.size()));
        return {};
    }
    for (const Vector3& p : waypoints)
        if (!Finite(p)) {
            ReportError("Tween.Path: a waypoint is not a finite point, no tween made");
            return {};
        }
    if (resolution < 1) {
        ReportError("Tween.Path: the resolution {0} is below 1, 1 is used", resolution);
        resolution = 1;
    }
    // Bounds the length table: at most about a million samples.
    const size_t segments = waypoints.size() - 1;
    // 11 waypoints make 10 segments, so each may have up to 100000 samples. The lower bound of 1
    // keeps the division in At valid for very long lists.
    const size_t cap = std::max<size_t>(1, 1000000 / segments);
    if (static_cast<size_t>(resolution) > cap) resolution = static_cast<int>(cap);
    auto core = std::make_unique<PathCore>();
    core->set = std::move(setter);
    core->points = std::move(waypoints);
    core->type = type;
    // Straight segments need no samples between their waypoints to be measured exactly.
    core->resolution = type == PathType::Linear ? 1 : resolution;
    core->duration = duration;
    core->Measure();
    // Finite waypoints can still lie so far apart that their distance overflows to infinity, and
    // Write could not find a place along such a length.
    if (!std::isfinite(core->lengths.back())) {
        ReportError("Tween.Path: the path is too long to measure, no tween made");
        return {};
    }
    return Instance()->Add(std::move(core));
}

}  // namespace engine
