#pragma once
// Playable graphs: the evaluated form of a timeline while a director plays it.
//
// A graph owns its playables. A playable has a behaviour (or none), a fixed
// number of input slots (each holding another playable of the same graph, or
// nothing, and a weight), a local time and a duration. A director builds one
// graph per play: per track one mixer playable whose inputs are the track's
// clips, in clip order (PlayableDirector.h says what it sets each frame).
//
//   Playable* p = graph.CreatePlayable<MyMixer>(inputCount);
//   MyMixer* m = p->GetBehaviour<MyMixer>();
//
// Behaviours hear of the graph's start and of their playable's destruction;
// mixers get the per-frame call with the bound object of their track. What a
// behaviour's notice throws is reported; the others still get theirs.
// Playables stay at one address until the graph is freed. A director keeps
// the graphs it destroyed (their behaviours freed, their playables emptied)
// until it is destroyed itself, so a playable or graph kept from one reads as
// invalid rather than freed. Main thread only.
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace engine {

class Object;
class Playable;
class PlayableDirector;
class PlayableGraph;

// How a frame came to be evaluated.
enum class FrameEvaluationType : uint8_t {
    Evaluate = 0,  // by hand: PlayableDirector::Evaluate, or the frame shown when playback starts
    Playback = 1,  // the director's own advance in the frame loop
};

// What one evaluated frame tells a mixer.
struct FrameData {
    uint64_t frameId = 0;    // the graph's evaluated frames, counted from 1
    double deltaTime = 0.0;  // seconds the director's time moved for this frame (0 when evaluated by hand)
    float weight = 1.0f;     // the playable's own weight (a track's mixer: 1)
    float effectiveWeight = 1.0f;
    FrameEvaluationType evaluationType = FrameEvaluationType::Evaluate;
    bool timeLooped = false;  // the director's time wrapped round this frame (loop end mode)
    bool timeHeld = false;    // the director's time is held at the end (hold end mode)
};

// The code of one playable. Every notice has an empty default.
class PlayableBehaviour {
public:
    virtual ~PlayableBehaviour() = default;

    // Once, right after its playable was made (the behaviour is in place).
    virtual void OnPlayableCreate(Playable& playable) {}
    // When the graph starts playing (once per graph).
    virtual void OnGraphStart(Playable& playable) {}
    // When a started graph is destroyed, before the destroy notices.
    virtual void OnGraphStop(Playable& playable) {}
    // Once, when the graph is destroyed; the playable and its inputs are still
    // readable here, the graph frees them afterwards.
    virtual void OnPlayableDestroy(Playable& playable) {}
    // Each evaluated frame, for a track's mixer: its inputs' weights, local
    // times and durations are set; `playerData` is the object the director
    // binds to the track (null when unbound or destroyed).
    virtual void ProcessFrame(Playable& playable, const FrameData& info, Object* playerData) {}
};

class Playable {
public:
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    PlayableGraph& graph() const noexcept { return *graph_; }
    PlayableBehaviour* behaviour() const noexcept { return behaviour_.get(); }
    template <class T>
    T* GetBehaviour() const noexcept {
        return dynamic_cast<T*>(behaviour_.get());
    }

    int32_t GetInputCount() const noexcept { return static_cast<int32_t>(inputs_.size()); }
    // The playable in an input slot; null for an empty slot or an index out of range.
    // (These accessors are inline: mixers call them per input every frame.)
    Playable* GetInput(int32_t index) const noexcept {
        return InRange(index) ? inputs_[static_cast<size_t>(index)].playable : nullptr;
    }
    // 0 for an index out of range.
    float GetInputWeight(int32_t index) const noexcept {
        return InRange(index) ? inputs_[static_cast<size_t>(index)].weight : 0.0f;
    }
    // Out of range: nothing. A NaN weight is taken as 0.
    void SetInputWeight(int32_t index, float weight) noexcept {
        if (InRange(index)) inputs_[static_cast<size_t>(index)].weight = std::isnan(weight) ? 0.0f : weight;
    }
    // The playable this one is an input of; null when it is no input.
    Playable* GetOutput() const noexcept { return output_; }

    // Local time and duration, in seconds. A NaN is refused (the value kept).
    double GetTime() const noexcept { return time_; }
    void SetTime(double seconds) noexcept {
        if (!std::isnan(seconds)) time_ = seconds;
    }
    double GetDuration() const noexcept { return duration_; }
    void SetDuration(double seconds) noexcept {
        if (!std::isnan(seconds)) duration_ = seconds;
    }

    // False once the graph was destroyed.
    bool IsValid() const noexcept;

private:
    friend class PlayableGraph;
    friend class PlayableDirector;
    bool InRange(int32_t index) const noexcept {
        return index >= 0 && static_cast<size_t>(index) < inputs_.size();
    }
    Playable(PlayableGraph* graph, std::unique_ptr<PlayableBehaviour> behaviour, int32_t inputCount);
    struct Input {
        Playable* playable = nullptr;
        float weight = 0.0f;
    };
    PlayableGraph* graph_;
    std::unique_ptr<PlayableBehaviour> behaviour_;
    std::vector<Input> inputs_;
    Playable* output_ = nullptr;
    double time_ = 0.0;
    double duration_ = 0.0;
};

class PlayableGraph {
public:
    // Input slots one playable may have; a count above it is refused (reported).
    static constexpr int32_t kMaxInputCount = 1 << 20;

    // `resolver`: the object that plays the graph (a director), or null.
    explicit PlayableGraph(Object* resolver = nullptr);
    // Destroys the graph (Destroy) and frees the playables.
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    // The object that plays the graph; null when it is gone.
    Object* GetResolver() const noexcept;
    // The resolver when it is a director, else null.
    PlayableDirector* director() const noexcept;

    // A new playable with `inputCount` empty input slots (weights 0) and the
    // behaviour (null: an empty playable). Null, reported, for a negative
    // count or one above kMaxInputCount, or once the graph was destroyed.
    Playable* CreatePlayable(std::unique_ptr<PlayableBehaviour> behaviour, int32_t inputCount = 0);
    template <class T>
    Playable* CreatePlayable(int32_t inputCount = 0) {
        static_assert(std::is_base_of_v<PlayableBehaviour, T>, "CreatePlayable needs a playable behaviour");
        return CreatePlayable(std::make_unique<T>(), inputCount);
    }
    // Puts `source` into input slot `inputIndex` of `destination` with `weight`.
    // False (reported) when either is null or of another graph, the slot is
    // out of range or taken, or `source` already feeds another playable.
    bool Connect(Playable* source, Playable* destination, int32_t inputIndex, float weight = 0.0f);

    // The playables in the order they were made.
    int32_t GetPlayableCount() const noexcept { return static_cast<int32_t>(playables_.size()); }
    Playable* GetPlayable(int32_t index) const noexcept;

    // Graph-start notices to every behaviour, once; false when already started
    // or destroyed. Playables made by a notice are not told.
    bool Play();
    bool IsPlaying() const noexcept { return started_ && !destroyed_; }
    // Graph-stop notices (when started), then every behaviour's destroy
    // notice, in creation order. Once; later calls, also from inside a notice,
    // do nothing. The playables are freed with the graph.
    void Destroy();
    bool IsValid() const noexcept { return !destroyed_; }

private:
    friend class PlayableDirector;
    // After Destroy: frees the behaviours and empties the input lists, the
    // playables themselves kept (behaviour() null, no inputs). Nothing while
    // a notice of this graph runs.
    void Release();

    int32_t resolverId_ = 0;
    Object* resolver_ = nullptr;
    // Playables live in blocks, made side by side, so a director's per-frame
    // pass over a track's mixer and inputs reads neighbouring memory. Blocks
    // grow from kFirstBlockSize to kBlockSize, so a small graph kept after
    // its destruction holds little.
    static constexpr size_t kFirstBlockSize = 8;
    static constexpr size_t kBlockSize = 64;
    struct alignas(Playable) Slot {
        unsigned char bytes[sizeof(Playable)];
    };
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    size_t blockUsed_ = 0;
    size_t blockCapacity_ = 0;
    std::vector<Playable*> playables_;
    bool started_ = false;
    bool destroyed_ = false;
    int32_t notifying_ = 0;  // notices of this graph running
    bool released_ = false;
};

}  // namespace engine
