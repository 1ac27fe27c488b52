#pragma once
// RefCount<T>: base of pooled records shared by several holders. A record is
// taken from Buff<T> with count 0 (Take), each holder AddRefs it, and the
// SubRef that brings the count to 0 resets it and returns it to Buff<T>.
// Between Take and that SubRef the record is owned by its count; holders keep
// plain pointers to it. The count is atomic, so a record may be counted up on
// one thread and down on another.
//
//     class TimerData : public BF::RefCount<TimerData> { void Free() override; ... };
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "core/log/Log.h"
#include "engine/log/EngineLog.h"

namespace BF {

template <class T>
class RefCount : public IFree {
public:
    int32_t refCount() const noexcept { return _refCount.load(std::memory_order_acquire); }

    void AddRef() noexcept { _refCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this call returned the record to its pool. Going below zero
    // keeps the count at -1 and is logged: someone let go twice.
    bool SubRef() {
        const int32_t now = _refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (now == 0) {
            Buff<T>::Free(std::unique_ptr<T>(static_cast<T*>(this)));
            return true;
        }
        if (now < 0) Log::Error("{0}:{1} SubRef below zero! refCount:{2}", Buff<T>::TypeName(), DebugInfo(), now);
        return false;
    }
    // Reports to the engine's log a record that is used while nobody counts it.
    void CheckError() {
        if (refCount() > 0) return;
        std::string text = Buff<T>::TypeName();
        text += ':';
        text += DebugInfo();
        text += " 无计数，却还被调用!";
        engine::EngineLog::LogError(text);
    }

    // A record from the pool with count 0, owned by its count from now on.
    static T* Take() { return Buff<T>::Get().release(); }

protected:
    RefCount() = default;
    RefCount(const RefCount&) noexcept : IFree() {}
    RefCount& operator=(const RefCount&) noexcept { return *this; }
    // Resets the count; deriving records call it from their Free().
    void ResetRef() noexcept { _refCount.store(0, std::memory_order_relaxed); }
    // Identifies the record in error lines; by default its type name.
    virtual std::string DebugInfo() { return Buff<T>::TypeName(); }

private:
    std::atomic<int32_t> _refCount{0};
};

}  // namespace BF
