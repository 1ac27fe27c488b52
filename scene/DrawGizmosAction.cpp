/*
 * Keeps a list of callbacks that supply polylines and draws their lines and spheres on each
 * overlay draw. A callback that throws is logged and stays in the list for the next draw.
 */
#include "scene/DrawGizmosAction.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Gizmos.h"

namespace BF {

void DrawGizmosAction::Add(Func func) {
    if (!func) return;
    CreateInstance();
    if (DrawGizmosAction* d = Instance()) d->funcs.push_back(std::move(func));
}

void DrawGizmosAction::OnDrawGizmos() {
    // Running backwards lets the erase below shift just entries already visited: with three
    // callbacks the order is 2, 1, 0, and dropping 1 leaves 0 in place.
    for (size_t i = funcs.size(); i-- > 0;) {
        if (i >= funcs.size()) continue;  // a callback removed others
        Points points;
        try {
            Func f = funcs[i];  // a callback may add to the list
            points = f();
        } catch (const std::exception& e) {
            Log::Error("DrawGizmosAction: a polyline callback failed: {0}", e.what());
            continue;
        } catch (...) {
            Log::Error("DrawGizmosAction: a polyline callback failed");
            continue;
        }
        if (!points) {
            funcs.erase(funcs.begin() + std::ptrdiff_t(i));
            continue;
        }
        const std::vector<engine::Vector3>& p = *points;
        // An empty or single-point list draws nothing but keeps its callback; three points give
        // two lines and three spheres.
        for (size_t k = 1; k < p.size(); ++k) {
            const engine::Vector3 a(p[k - 1].x, p[k - 1].y, 1), b(p[k].x, p[k].y, 1);
            engine::Gizmos::DrawLine(a, b);
            if (k == 1) engine::Gizmos::DrawSphere(a, 0.1f);
            engine::Gizmos::DrawSphere(b, 0.1f);
        }
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDrawGizmosAction) {
    using BF::DrawGizmosAction;
    engine::ComponentClass<DrawGizmosAction>(m, "BF.DrawGizmosAction")
        .Base<engine::Behaviour>()
        .Method("OnDrawGizmos", &DrawGizmosAction::OnDrawGizmos);
}
