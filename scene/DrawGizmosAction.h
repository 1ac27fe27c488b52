#pragma once
// DrawGizmosAction: polylines drawn in the debug overlay. Each callback
// answers a list of points (x and y used) or null; on every overlay draw the
// callbacks run from the last to the first, a null answer drops its
// callback, and each pair of consecutive points is drawn as a line at z 1
// with a sphere of radius 0.1 at its end (and, for the first pair, at its
// start). The editor host calls OnDrawGizmos; outside the editor the
// overlay draws nothing. Main thread only.
#include <functional>
#include <optional>
#include <vector>

#include "app/host/SingletonScriptor.h"
#include "engine/math/Vector.h"

namespace BF {

class DrawGizmosAction : public SingletonScriptor<DrawGizmosAction> {
public:
    using Points = std::optional<std::vector<engine::Vector3>>;
    using Func = std::function<Points()>;

    std::vector<Func> funcs;

    // Through the instance (made on first use).
    static void Add(Func func);
    void OnDrawGizmos();
};

}  // namespace BF
