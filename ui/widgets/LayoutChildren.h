#pragma once
// What the framework's layout components share: collecting the children
// they place into a kept list (no allocation once it has grown), and a
// once-per-component switch for the errors they log.
#include <cstdint>
#include <vector>

namespace engine {
class RectTransform;
class Transform;
}  // namespace engine

namespace BF {

// The rectangle children of `parent` in child order; with `skipInactive`
// only those active in the hierarchy.
void CollectRectChildren(engine::Transform* parent, bool skipInactive,
                         std::vector<engine::RectTransform*>& out);
// The children a layout group lays out: rectangle children active in the
// hierarchy whose enabled layout ignorers do not take them out.
void CollectLayoutChildren(engine::Transform* parent, std::vector<engine::RectTransform*>& out);

// One bit per kind of fault: true the first time a kind is seen.
class LogOnce {
public:
    bool First(int kind) noexcept {
        const uint32_t bit = 1u << (kind & 31);
        if (bits_ & bit) return false;
        bits_ |= bit;
        return true;
    }

private:
    uint32_t bits_ = 0;
};

}  // namespace BF
