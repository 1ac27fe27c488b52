// The sorted objects of the depth-sort benchmark: a point, and the z and
// order last given.
#include <memory>

#include "grids/diamond/IVirtualZ.h"

namespace {

// A minimal sortable object for the depth sort: it is never paused, destroyed or united, and it
// simply stores the z and order that SetZ hands it. MakeObject returns it behind the interface, so
// callers reach it only through virtual calls.
class Obj : public BF::IVirtualZ {
public:
    Obj(float x_, float y_) : x(x_), y(y_) {}
    float interval() const override { return -1.5f; }
    bool isVZDestroy() const override { return false; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return false; }
    float zValue() const override { return z; }
    int32_t sortingOrder() const override { return order; }
    void SetZ(float value, int32_t o) override {
        z = value;
        order = o;
    }
    const rt::Object& vzCustomData() const override { return data; }
    void vzCustomData(rt::Object v) override { data = std::move(v); }
    // p is written only when the point lies inside rect. Its z is 0, not the z last stored by
    // SetZ.
    bool isContain(const BF::xRect& rect, engine::Vector3& p) override {
        if (!rect.isContain(x, y)) return false;
        p = engine::Vector3(x, y, 0);
        return true;
    }
    float x, y, z = 0;
    int32_t order = 0;
    rt::Object data;
};

}  // namespace

std::unique_ptr<BF::IVirtualZ> MakeObject(float x, float y) {
    return std::make_unique<Obj>(x, y);
}
