/*
 * Places scene objects late in the frame from a source read afresh on each visit: a parent, a
 * target or a tween path. TweenPathModel first creates or destroys children until they match the
 * path's points, then positions them; FindNearWalker only queries pathfinding data and draws a
 * marker. Handles are resolved on each visit because the objects behind them can disappear between
 * frames, and a visit without its source ends early.
 */
#include "pathfinding/FollowTarget.h"

#include "camera/CameraHelpers.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/Transform.h"
#include "engine/render/Gizmos.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/STLFindPathTask.h"
#include "runtime/Builder.h"

namespace BF {

// ---- FixEulerAngles

void FixEulerAngles::Install() {
    // Set before the list registers its shared late call.
    lateupdate_group = 2;
}

void FixEulerAngles::OnCheck() {
    if (!tt) tt = transform();  // visited before its Start
    engine::Transform* parent = tt->parent();
    if (!parent) return;
    // Position is shared by all instances, so it is filled completely here and means nothing after
    // this visit. With a parent at z = 5 and the default Z the object lands at 4.5.
    Position = tt->position();
    Position.z = parent->position().z + Z;
    tt->position(Position);
    // The world rotation is set, not the local one, so a turned parent does not tilt the child.
    tt->eulerAngles(Zero);
}

// ---- FollowTarget

void FollowTarget::CustomLateUpdate() {
    engine::Transform* t = target.get();
    if (!t) return;  // none, or destroyed meanwhile
    const engine::Vector3 p = t->position();
    // With the defaults, a target at (3, 4, 7) puts this object at (3, 4, -20); with isFixZ off it
    // goes to (3, 4, 7).
    transform()->position({p.x, p.y, isFixZ ? zValue : p.z});
}

// ---- TweenPathModel

void TweenPathModel::DestroyChild(int index) {
    engine::Transform* child = transform()->GetChild(index);
    // Taken out of the hierarchy at once: the engine destroys at the end of
    // the frame, and the count of children must drop now.
    child->SetParent(nullptr, true);
    engine::Object::Destroy(child->sceneObject());
}

void TweenPathModel::CustomLateUpdate() {
    engine::Transform* self = transform();
    zel::Animator::TweenPath* path = tweenPath.get();
    engine::SceneObject* copyOf = model.get();
    SceneCamera* camera = scene.get();
    // Losing any one of the three inputs removes all copies. Every child counts as a copy, so
    // children added by other means are destroyed too.
    if (!path || !copyOf || !camera) {
        while (self->childCount() > 0) DestroyChild(0);
        return;
    }
    // Copies of an earlier model cannot be reused, so they are cleared and the loop below makes
    // new ones.
    if (lastModel.get() != copyOf) {
        lastModel.reset();
        while (self->childCount() > 0) DestroyChild(0);
    }
    lastModel = copyOf;
    const rt::ListOf<engine::Vector3> wps = path->wps();
    const int count = path->pointCount();
    while (self->childCount() > count) DestroyChild(0);
    while (self->childCount() < count) {
        if (!engine::InstantiateObject(copyOf, self, false)) {
            Log::Error("TweenPathModel: the model could not be copied");
            // Without this exit a failed copy would repeat forever, as childCount would not grow.
            // The placing loop therefore also checks childCount.
            break;
        }
    }
    for (int i = 0; i < self->childCount() && i < count; ++i) {
        engine::Transform* child = self->GetChild(i);
        // Waypoints are local to the path and need converting before they serve as world
        // positions; pointCount must not exceed the length of wps.
        const engine::Vector3 w = path->localPointToWorld(wps[i]);
        child->position({w.x, w.y, -10});
        camera->SetAngle(child, angle);
    }
}

// ---- FindNearWalker

void FindNearWalker::OnDrawGizmos() {
    if (!engine::Gizmos::isEditor() || !scenes) return;
    const engine::Vector3 p = transform()->position();
    STLFindPathTask::TerrainRef terrain = scenes->FindTerrain({p.x, p.y});
    if (!terrain || !terrain->startFindTask) return;
    // The grid conversions used below belong to this task type; a terrain with another kind of
    // task draws nothing.
    auto* task = dynamic_cast<AStartFindTask*>(terrain->startFindTask.get());
    if (!task) return;
    engine::Vector2Int cell;
    if (!task->ToPathFindPoint({p.x, p.y}, cell)) return;  // off the terrain's grid
    int32_t x = cell.x, y = cell.y;
    if (!task->GetNearWalker(x, y)) return;
    const engine::Vector2 w = task->ToWorldPos(x, y);
    // The cell supplies only x and y; the object's own z keeps the marker at its depth.
    engine::Gizmos::DrawSphere({w.x, w.y, p.z}, 0.02f);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterFollowTarget) {
    using namespace BF;
    engine::ComponentClass<FixEulerAngles>(m, "BF.FixEulerAngles").Base<engine::Behaviour>();
    engine::ComponentClass<FollowTarget>(m, "BF.FollowTarget")
        .Base<engine::Behaviour>()
        .Field("target", &FollowTarget::target)
        .Field("isFixZ", &FollowTarget::isFixZ)
        .Field("zValue", &FollowTarget::zValue);
    engine::ComponentClass<TweenPathModel>(m, "BF.TweenPathModel")
        .Base<engine::Behaviour>()
        .Field("model", &TweenPathModel::model)
        .Field("tweenPath", &TweenPathModel::tweenPath)
        .Field("angle", &TweenPathModel::angle);
    engine::ComponentClass<FindNearWalker>(m, "BF.FindNearWalker")
        .Base<engine::Behaviour>()
        .Method("OnDrawGizmos", &FindNearWalker::OnDrawGizmos);
}
