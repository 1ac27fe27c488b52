/*
 * Builds, links, starts and tears down graphs of playables, calling their behaviours' notices on
 * the way. CreatePlayable constructs playables in block storage, and Connect links them so that
 * each feeds at most one other and no cycle forms. Teardown has stages: Destroy sends the notices
 * while everything is still readable, Release then cuts the links and frees the behaviours, and
 * the destructor ends the playables themselves. `notifying_` counts the notices in progress so
 * that Release cannot free a behaviour whose code is running.
 */
#include "engine/timeline/Playable.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "engine/log/Report.h"
#include "engine/objects/Object.h"
#include "engine/timeline/PlayableDirector.h"

namespace engine {

// A negative count would become a huge size in the cast, so CreatePlayable checks the range first.
Playable::Playable(PlayableGraph* graph, std::unique_ptr<PlayableBehaviour> behaviour, int32_t inputCount)
    : graph_(graph), behaviour_(std::move(behaviour)), inputs_(static_cast<size_t>(inputCount)) {}

bool Playable::IsValid() const noexcept {
    return graph_->IsValid();
}

PlayableGraph::PlayableGraph(Object* resolver)
    : resolverId_(resolver ? resolver->GetInstanceID() : 0), resolver_(resolver) {}

PlayableGraph::~PlayableGraph() {
    Destroy();
    // Playables were built by placement new in raw slots; freeing the blocks runs no destructors,
    // so they are called here.
    for (Playable* p : playables_) p->~Playable();
}

Object* PlayableGraph::GetResolver() const noexcept {
    // The stored pointer may be stale, so it is only compared with what the id finds, never
    // dereferenced first.
    if (!resolver_ || Object::FindByInstanceID(resolverId_) != resolver_) return nullptr;
    return resolver_;
}

PlayableDirector* PlayableGraph::director() const noexcept {
    return dynamic_cast<PlayableDirector*>(GetResolver());
}

Playable* PlayableGraph::CreatePlayable(std::unique_ptr<PlayableBehaviour> behaviour, int32_t inputCount) {
    if (destroyed_) {
        ReportError("PlayableGraph.CreatePlayable: the graph was destroyed");
        return nullptr;
    }
    if (inputCount < 0 || inputCount > kMaxInputCount) {
        ReportError("PlayableGraph.CreatePlayable: an input count of {0} is refused (0 to {1})", inputCount,
                    kMaxInputCount);
        return nullptr;
    }
    if (blockUsed_ == blockCapacity_) {
        // Block sizes run 8, 16, 32, 64, 64: the ninth playable opens the block of 16. Full blocks
        // are never moved, which keeps addresses stable.
        const size_t size = blocks_.empty() ? kFirstBlockSize : std::min(blockCapacity_ * 2, kBlockSize);
        blocks_.push_back(std::make_unique<Slot[]>(size));
        blockCapacity_ = size;
        blockUsed_ = 0;
    }
    // Room is made before construction so that push_back cannot throw afterwards and leave a live
    // playable that no list would destroy.
    playables_.reserve(playables_.size() + 1);
    Playable* p = new (&blocks_.back()[blockUsed_]) Playable(this, std::move(behaviour), inputCount);
    ++blockUsed_;
    playables_.push_back(p);
    if (PlayableBehaviour* b = p->behaviour()) {
        ++notifying_;
        try {
            b->OnPlayableCreate(*p);
        } catch (...) {
            ReportException(std::current_exception());
        }
        --notifying_;
    }
    return p;
}

bool PlayableGraph::Connect(Playable* source, Playable* destination, int32_t inputIndex, float weight) {
    if (destroyed_) {
        ReportError("PlayableGraph.Connect: the graph was destroyed");
        return false;
    }
    if (!source || !destination) {
        ReportError("PlayableGraph.Connect: a null playable");
        return false;
    }
    if (&source->graph() != this || &destination->graph() != this) {
        ReportError("PlayableGraph.Connect: the playable belongs to another graph");
        return false;
    }
    if (source == destination) {
        ReportError("PlayableGraph.Connect: a playable cannot be its own input");
        return false;
    }
    if (inputIndex < 0 || inputIndex >= destination->GetInputCount()) {
        ReportError("PlayableGraph.Connect: input {0} is out of range (the playable has {1})", inputIndex,
                    destination->GetInputCount());
        return false;
    }
    Playable::Input& slot = destination->inputs_[static_cast<size_t>(inputIndex)];
    if (slot.playable) {
        ReportError("PlayableGraph.Connect: input {0} is already connected", inputIndex);
        return false;
    }
    if (source->output_) {
        ReportError("PlayableGraph.Connect: the playable already feeds another playable");
        return false;
    }
    // Refuse a cycle: walking the destination's outputs must not reach the source.
    for (Playable* p = destination; p; p = p->output_)
        if (p == source) {
            // With A already feeding B, connecting B to A starts at A, steps to its output B and
            // finds the source. The walk ends because earlier links passed this same check.
            ReportError("PlayableGraph.Connect: the connection would make a cycle");
            return false;
        }
    // Both directions of the link are set only after every check, so a refusal changes nothing.
    slot.playable = source;
    slot.weight = std::isnan(weight) ? 0.0f : weight;
    source->output_ = destination;
    return true;
}

Playable* PlayableGraph::GetPlayable(int32_t index) const noexcept {
    if (index < 0 || index >= GetPlayableCount()) return nullptr;
    return playables_[static_cast<size_t>(index)];
}

bool PlayableGraph::Play() {
    if (started_ || destroyed_) return false;
    // Set before the notices, so a Play call from inside one returns false.
    started_ = true;
    ++notifying_;
    // The playables there now: one a notice makes is not told (a notice
    // that kept making them would never end the walk).
    const size_t count = playables_.size();
    // Indexing survives a notice that grows the list. If a notice destroys the graph, the walk
    // stops, and behaviours it had not reached have already had OnGraphStop without OnGraphStart.
    for (size_t i = 0; i < count && !destroyed_; ++i) {
        Playable* p = playables_[i];
        if (PlayableBehaviour* b = p->behaviour()) {
            try {
                b->OnGraphStart(*p);
            } catch (...) {
                ReportException(std::current_exception());
            }
        }
    }
    --notifying_;
    return true;
}

void PlayableGraph::Destroy() {
    if (destroyed_) return;
    // Set first, so a nested Destroy returns and CreatePlayable refuses, which keeps the list
    // fixed during both walks.
    destroyed_ = true;
    ++notifying_;
    const size_t count = playables_.size();
    if (started_) {
        for (size_t i = 0; i < count; ++i) {
            Playable* p = playables_[i];
            if (PlayableBehaviour* b = p->behaviour()) {
                try {
                    b->OnGraphStop(*p);
                } catch (...) {
                    ReportException(std::current_exception());
                }
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        Playable* p = playables_[i];
        if (PlayableBehaviour* b = p->behaviour()) {
            try {
                b->OnPlayableDestroy(*p);
            } catch (...) {
                ReportException(std::current_exception());
            }
        }
    }
    --notifying_;
}

void PlayableGraph::Release() {
    // A call during a notice is not queued; it has to be made again later.
    if (!destroyed_ || released_ || notifying_ > 0) return;
    released_ = true;
    for (Playable* p : playables_) {
        p->inputs_ = {};
        p->output_ = nullptr;
    }
    // Behaviours go after every link is cut: a behaviour's destructor reads no freed playable.
    for (Playable* p : playables_) p->behaviour_.reset();
}

}  // namespace engine
