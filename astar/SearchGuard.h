#pragma once
// A finder's lock for one search, refusing a call from inside its own search
// (a direction source or debug callback that searches or resets again on the
// same thread would otherwise wait for ever on the finder's lock).
#include <atomic>
#include <mutex>
#include <thread>

namespace AStar::detail {

class SearchGuard {
public:
    // Takes the lock, or answers false (taking nothing) on the thread that holds it.
    bool Enter() {
        if (mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id()) return false;
        mLock.lock();
        mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void Leave() {
        mOwner.store(std::thread::id(), std::memory_order_relaxed);
        mLock.unlock();
    }

private:
    std::mutex mLock;
    std::atomic<std::thread::id> mOwner{};
};

// Holds the guard for a scope when it could be entered.
class SearchScope {
public:
    explicit SearchScope(SearchGuard& g) : mGuard(g), mEntered(g.Enter()) {}
    ~SearchScope() {
        if (mEntered) mGuard.Leave();
    }
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;
    bool entered() const { return mEntered; }

private:
    SearchGuard& mGuard;
    bool mEntered;
};

}  // namespace AStar::detail
