#pragma once
// One cell of a small cell-map A*, with its search state.
#include <cstdint>

namespace BF {

class ASStarPoint {
public:
    ASStarPoint(int32_t x, int32_t y, ASStarPoint* parent) : X(x), Y(y), parent_(parent) {}

    // The cell this one was reached from in the last search; not owned.
    ASStarPoint* Parent() const { return parent_; }
    void Parent(ASStarPoint* value) { parent_ = value; }

    // A cheaper way in: the new parent and G, with F = G + H.
    void UpdateParent(ASStarPoint* parent, int32_t g) {
        parent_ = parent;
        G = g;
        F = g + H;
    }

    int32_t H = 0;
    int32_t X;
    int32_t Y;
    int32_t G = 0;
    int32_t F = 0;
    bool Walkable = false;

private:
    ASStarPoint* parent_;
};

}  // namespace BF
