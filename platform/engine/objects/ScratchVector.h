#pragma once
// A vector borrowed for one call from a pool of its type, for the copies a
// walk takes of a list that callers may change meanwhile: once the pool's
// vectors have grown to their sizes, a frame takes no memory for them.
// Borrowing nests (a walk inside a walk gets a vector of its own).
#include <utility>
#include <vector>

namespace engine {

template <class T>
class ScratchVector {
public:
    ScratchVector() {
        auto& pool = Pool();
        if (!pool.empty()) {
            v_ = std::move(pool.back());
            pool.pop_back();
        }
        v_.clear();
    }
    ~ScratchVector() {
        v_.clear();
        try {
            Pool().push_back(std::move(v_));
        } catch (...) {  // no room to keep it: it is freed
        }
    }
    ScratchVector(const ScratchVector&) = delete;
    ScratchVector& operator=(const ScratchVector&) = delete;

    std::vector<T>& operator*() noexcept { return v_; }
    std::vector<T>* operator->() noexcept { return &v_; }

private:
    static std::vector<std::vector<T>>& Pool() {
        static std::vector<std::vector<T>> pool;
        return pool;
    }
    std::vector<T> v_;
};

}  // namespace engine
