#pragma once
// The director: the component that plays a timeline asset on its scene object.
//
// Play builds a graph whose resolver is the director: per track, in track
// order, the mixer from the track's mixer-creation call (graph, the track's
// bound object, the clip count), and per clip, in clip order, the playable
// from the clip asset's playable-creation call (graph, the director's scene
// object) put into the mixer's input of that index. A clip without an asset
// (or whose asset makes none) leaves its input empty; a track whose call
// makes no mixer is left out (reported once).
//
// Each evaluated frame, for every track in order, each input gets
//   weight: 1 inside its clip (start and end included), 0 outside; where two
//           clips overlap (in start order), the earlier fades out and the later
//           fades in linearly across the overlap;
//   local time: the director's time minus the clip's start (also outside the clip);
//   duration: the clip's duration;
// then the mixer's ProcessFrame gets the frame's information and the bound
// object (null when the track is unbound or its object destroyed). A mixer
// reaches its track's clips through its track asset and the director's time
// through playable.graph().director().
//
// Time is kept in double seconds. Playing, the director advances by the
// frame's scaled delta (unscaled with UnscaledGameTime) in the Update phase,
// while enabled on an active object; in Manual mode only Evaluate moves
// anything. Reaching the timeline's duration while playing: Hold keeps the
// time there and the graph alive; Loop wraps the time round; None evaluates
// the end frame and stops. Stop, an end under None, a new asset and the
// director's destruction destroy the graph: every behaviour gets its destroy
// notice. A mixer may stop, pause or destroy the director, or destroy the
// asset, from inside its call: the frame ends there and the graph is
// destroyed once the evaluation returns. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/timeline/Playable.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace engine {

class TimelineAsset;
class TrackAsset;

// What the director does on reaching the end while playing.
enum class DirectorWrapMode : uint8_t {
    Hold = 0,  // stay at the end, the graph kept
    Loop = 1,  // go round from the start
    None = 2,  // evaluate the end, then stop (the graph is destroyed)
};

// Which clock advances a playing director.
enum class DirectorUpdateMode : uint8_t {
    GameTime = 0,          // the frame's scaled delta, in the Update phase
    UnscaledGameTime = 1,  // the frame's unscaled delta, in the Update phase
    Manual = 3,            // nothing advances it; Evaluate shows a set time
};

enum class PlayState : uint8_t { Paused = 0, Playing = 1 };

// A binding as templates store it: the track by name and the object it writes to.
class DirectorBinding final : public rt::Instance {
public:
    std::string track;
    Handle<Object> value;
};

class PlayableDirector : public Behaviour {
public:
    PlayableDirector();
    ~PlayableDirector() override;

    // The timeline played; null when none or destroyed. A new asset destroys
    // the current graph (Stop).
    TimelineAsset* playableAsset() const noexcept;
    void playableAsset(TimelineAsset* asset);

    DirectorWrapMode extrapolationMode = DirectorWrapMode::None;
    DirectorUpdateMode timeUpdateMode = DirectorUpdateMode::GameTime;
    // Plays when the component wakes up with an asset set.
    bool playOnAwake = true;
    // The time Play starts from: at the first Play or Evaluate when the time
    // was never set, and after a stop (seconds).
    double initialTime = 0.0;

    // The director's time in seconds. Setting it moves the time only; a NaN
    // or an infinity is refused (reported) and the time kept.
    double time() const noexcept { return time_; }
    void time(double seconds);
    // The asset's duration (0 without one).
    double duration() const;

    PlayState state() const noexcept { return state_; }
    // Builds the graph when there is none (graph-start notices), plays from
    // the current time and evaluates that frame at once. Without an asset:
    // reported, nothing happens. Play(asset) sets the asset first.
    void Play();
    void Play(TimelineAsset* asset);
    // Keeps the graph and the time; Play or Resume goes on.
    void Pause();
    void Resume();
    // Destroys the graph (destroy notices), the time back to initialTime, paused.
    void Stop();
    // Evaluates the frame at the current time without advancing it, building
    // the graph when there is none (the director then stays paused).
    void Evaluate();
    // The same at a set time (time(seconds), then Evaluate); a refused time
    // evaluates nothing.
    void Evaluate(double seconds);
    // Rebuilds the graph from the asset as it is now, keeping the time and
    // the play state (the old graph's behaviours get their destroy notices).
    void RebuildGraph();

    // The current graph; null while there is none (before Play or Evaluate,
    // and after a stop). A graph the director destroyed, and its playables,
    // stay readable until the director is destroyed: IsValid() is then false,
    // the behaviours are freed and the playables have no inputs.
    PlayableGraph* playableGraph() const noexcept { return graph_.get(); }

    // Bindings: the engine object each track (the key) writes to. A key
    // without a binding set here takes the first stored binding that names
    // it (sceneBindings). The bound object goes to the track's mixer-creation
    // call when the graph is built and to its mixer every frame; the graph
    // looks it up when built and after each change made through these calls
    // (stored bindings edited by hand apply from the next build).
    void SetGenericBinding(const Object* key, Object* value);
    // Null when the key has no binding or its object was destroyed.
    Object* GetGenericBinding(const Object* key) const noexcept;
    // Removes the binding set in code (a stored one naming the key applies again).
    void ClearGenericBinding(const Object* key);
    // Bindings by track name, as templates store them.
    rt::ListOf<rt::Ref<DirectorBinding>> sceneBindings;

    // Evaluated frames since the director was made.
    uint64_t evaluatedFrames() const noexcept { return frames_; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend struct PlayableDirectorFields;
    struct TrackRun;
    struct Binding {
        int32_t key = 0;
        Handle<Object> value;
    };
    void BuildGraph();
    void DestroyGraph();
    void StartAtInitialTime();
    // Destroys the graph when a stop was asked for while busy; true then.
    bool Settle();
    void EvaluateFrame(double deltaTime, FrameEvaluationType type, bool looped, bool held);
    void Advance(double seconds);

    Handle<TimelineAsset> asset_;
    // asset_ as last looked up, at that destroyed-object count (see TrackRun).
    TimelineAsset* assetSeen_ = nullptr;
    uint64_t assetSeenAt_ = UINT64_MAX;
    double time_ = 0.0;
    PlayState state_ = PlayState::Paused;
    std::unique_ptr<PlayableGraph> graph_;
    // The graphs destroyed so far, kept for references callers still hold;
    // shared so that a destroy notice destroying the director frees them safely.
    std::shared_ptr<std::vector<std::unique_ptr<PlayableGraph>>> retired_;
    std::vector<TrackRun> runs_;
    std::vector<Binding> bindings_;
    uint64_t bindingVersion_ = 0;  // counts changes of bindings_
    uint64_t frames_ = 0;
    uint64_t graphFrames_ = 0;     // frames evaluated by the current graph
    bool timeSet_ = false;         // the time was set (else the first play starts at initialTime)
    int32_t busy_ = 0;             // inside an evaluation or a graph build
    bool destroyPending_ = false;  // Stop or destruction asked for while busy
    bool dying_ = false;           // destroyed: no new graph
};

}  // namespace engine
