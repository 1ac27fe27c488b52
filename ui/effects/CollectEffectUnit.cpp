/*
 * Flies the icons of one request and reports their landing. OnSetData stores the request,
 * CalculatePath fixes the duration and the paths, and OnRefresh takes icons and starts their
 * tweens. The landing is decided by a timer or a frame callback, not by the tweens.
 * OnCompleteCallBack then runs the caller's callback and shakes the target, and OnHide resets the
 * icons and calls onend, which gives the unit back. Icons stay in _itemList for the next flight.
 * The start point is read once; only the end point is followed.
 */
#include "ui/effects/CollectEffectUnit.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "ui/effects/CollectEffectItem.h"
#include "ui/effects/CollectEffectManager.h"
#include "ui/panels/UISystem.h"

namespace BF {

using engine::Vector3;

// End points are expressed in the space of this rect; null when no manager is among the parents.
engine::RectTransform* CollectEffectUnit::managerRect() const {
    auto* m = GetComponentInParent<CollectEffectManager>(true);
    return m ? dynamic_cast<engine::RectTransform*>(m->transform()) : nullptr;
}

const engine::Object* CollectEffectUnit::topCamera() const {
    App* app = App::my();
    UISystem* ui = app ? app->uiSystem() : nullptr;
    return ui ? ui->topCamera.get() : nullptr;
}

void CollectEffectUnit::OnSetData(std::shared_ptr<CollectEffectData> data, int32_t amount,
                                  std::function<void()> end) {
    sceneObject()->SetActive(true);
    // The template is only copied from, so it stays hidden itself.
    if (CollectEffectItem* t = collectItem.get()) t->sceneObject()->SetActive(false);
    Data = std::move(data);
    // PathTick casts the amount to size_t, where a negative value would become huge.
    _amount = std::max(amount, 0);
    _startPos = GetFromPosition();
    // Has to be stored before CalculatePath: without a timer the flight ends inside that call, and
    // the unit would not be given back.
    onend = std::move(end);
    CalculatePath();
}

Vector3 CollectEffectUnit::GetFromPosition() {
    if (!Data) return {};
    // TargetToFrom swaps the ends; GetEndPosition makes the opposite choice.
    auto& point = Data->MoveType == CollectEffectData::PathMoveType::TargetToFrom ? Data->target : Data->from;
    return point ? point->position(managerRect(), topCamera()) : Vector3();
}

Vector3 CollectEffectUnit::GetEndPosition() {
    if (!Data) return {};
    auto& point = Data->MoveType == CollectEffectData::PathMoveType::TargetToFrom ? Data->from : Data->target;
    return point ? point->position(managerRect(), topCamera()) : Vector3();
}

void CollectEffectUnit::CalculatePath() {
    const Vector3 end = GetEndPosition();
    _moveTime = Data ? Data->MoveTime : 0.0f;
    // The negated test also catches NaN, which fails every comparison. MoveTime is a public field,
    // so it may hold values that SetMove would have replaced.
    if (!(_moveTime > 0) || !std::isfinite(_moveTime)) {
        if (!std::isfinite(_moveTime))
            Log::Warning("CollectEffectUnit: a move time of {0} is taken as 0", _moveTime);
        // A distance of 2 gives 1.6 s, 0.5 is raised from 0.4 to 0.7 s, and 300 is cut to 2 s.
        const float d = Vector3::Distance(_startPos, end) * 0.8f;
        _moveTime = std::isfinite(d) ? std::clamp(d, 0.7f, 2.0f) : 2.0f;
    }
    const auto type = Data ? Data->PathType : CollectEffectPathTools::PathType::None;
    _paths = CollectEffectPathTools::GetPaths(_startPos, end, _amount, type);
    _pathSets = CollectEffectPathTools::GetPathsSet(_startPos, end, _amount, type);
    OnRefresh();
}

engine::Tween CollectEffectUnit::PathTween(CollectEffectItem* item, const PathPoints& points) {
    // The setter goes through a handle because the icon may be destroyed while the tween still
    // runs.
    engine::Handle<CollectEffectItem> h(item);
    return engine::TweenDriver::Path(
               [h](Vector3 p) {
                   if (CollectEffectItem* i = h.get()) {
                       if (engine::RectTransform* r = i->Rect())
                           r->anchoredPosition3D(p);
                       else
                           i->transform()->localPosition(p);
                   }
               },
               points, _moveTime, engine::PathType::CatmullRom, engine::PathMode::Full3D, 10)
        .SetEase(engine::Ease::Linear)
        .SetTarget(item);
}

void CollectEffectUnit::OnRefresh() {
    _pathTweenerList.clear();
    otherTweens_.clear();
    if (!objectPools) {
        CollectEffectItem* t = collectItem.get();
        objectPools = std::make_unique<ObjectPools>(
            engine::Handle<engine::SceneObject>(t ? t->sceneObject() : nullptr));
    }
    if (!Data) return;
    // Sizes become scales relative to DefaultSize: a StartSize of 110 over 55 gives scale 2. The
    // fallback also keeps a zero DefaultSize out of the division.
    const float ds = DefaultSize != 0 ? float(DefaultSize) : float(CollectEffectData::DefaultEffectSize);
    const float s0 = float(Data->StartSize) / ds, s1 = float(Data->EndSize) / ds;
    for (int32_t i = 0; i < _amount; ++i) {
        CollectEffectItem* item = GetEffectItem(i);
        if (!item) break;  // logged by the pool
        item->OnReset();
        item->OnSetData(Data->CustomIconPath, Data->ShowEffect, _startPos, {s0, s0, s0});
        engine::Transform* t = item->transform();
        // Scaling ends 0.1 s before the landing, so an icon arrives at its final size; the max
        // keeps very short flights from a negative duration.
        otherTweens_.push_back(engine::TweenDriver::To([t] { return t->localScale(); },
                                                       [t](Vector3 v) { t->localScale(v); }, {s1, s1, s1},
                                                       std::max(_moveTime - 0.1f, 0.0f))
                                   .SetTarget(item));
        // RoateSpeed counts turns per second: 0.5 over a 2 s flight gives 360 degrees.
        const float a = Data->RoateSpeed * 360.0f * _moveTime;
        Vector3 turn;
        bool turns = true;
        if (Data->RoateType == CollectEffectData::EffectRoateType::RoateZ)
            turn = {0, 0, a};
        else if (Data->RoateType == CollectEffectData::EffectRoateType::RoateY)
            turn = {0, a, 0};
        else
            turns = false;
        if (turns) {
            // Angles are tweened as numbers, so a turn may pass 360 degrees.
            auto angles = std::make_shared<Vector3>();
            otherTweens_.push_back(engine::TweenDriver::To([angles] { return *angles; },
                                                           [angles, t](Vector3 v) {
                                                               *angles = v;
                                                               t->localEulerAngles(v);
                                                           },
                                                           turn, _moveTime)
                                       .SetTarget(item));
        }
        if (size_t(i) < _paths.size()) _pathTweenerList.push_back(PathTween(item, _paths[size_t(i)]));
    }
    // Drops the clock of an earlier flight, which would otherwise end this one too soon.
    ClearTimer();
    if (Data->NeedUpdatePosition) {
        _pathNowTime = 0;
        curStep = 0;
        reAims = 0;
        // Without frame callbacks control falls through to the timer below, and the icons land
        // where the end point was at the start.
        if (const auto& frames = TimerMgrObj::Instance()) {
            engine::Handle<CollectEffectUnit> self(this);
            frame_ = frames->AddUpdate([self] {
                // A destroyed unit answers false, as PathTick does once the flight is over.
                CollectEffectUnit* u = self.get();
                return u && u->PathTick();
            });
            return;
        }
        Log::Error("CollectEffectUnit: no frame callbacks; the end point is not followed");
    }
    if (ITimerMgr* timer = Timer()) {
        engine::Handle<CollectEffectUnit> self(this);
        _pathTimerId = timer->Register(_moveTime, 1, [self] {
            if (CollectEffectUnit* u = self.get()) {
                // Cleared first so that OnCompleteCallBack does not cancel an id that is already
                // spent.
                u->_pathTimerId = 0;  // a one-call timer: done
                u->OnCompleteCallBack();
            }
        });
        return;
    }
    Log::Error("CollectEffectUnit: no timer; the icons land at once");
    OnCompleteCallBack();
}

// Keeps two clocks: _pathNowTime is the age of the flight and decides the landing, curStep is the
// time since the last re-aim and returns to 0 at each one.
bool CollectEffectUnit::PathTick() {
    const float dt = TimeReal::deltaTime();
    curStep += dt;
    _pathNowTime += dt;
    if (_moveTime <= _pathNowTime) {
        // Emptied before landing, so that ClearTimer, reached through OnHide, does not cancel the
        // callback that is running now.
        frame_ = nullptr;
        OnCompleteCallBack();
        return false;
    }
    if (curStep < _pathTimeStep) return true;
    curStep = 0;
    ++reAims;
    const Vector3 end = GetEndPosition();
    if (!Data) return false;
    // Applies the kept sets to the new end, so the offsets do not jump at random on each re-aim.
    for (size_t i = 0; i < _paths.size() && i < _pathSets.size(); ++i)
        _paths[i] =
            CollectEffectPathTools::UpdatePathsByPathSet(_startPos, end, _pathSets[i], Data->PathType);
    // The old path tweens still head for the old end and would fight the new ones over the
    // position. Scale and turn tweens sit in otherTweens_ and run on.
    for (engine::Tween& t : _pathTweenerList) t.Kill();
    _pathTweenerList.clear();
    for (size_t i = 0; i < _itemList.size() && i < size_t(_amount) && i < _paths.size(); ++i) {
        CollectEffectItem* item = _itemList[i].get();
        if (!item || _paths[i].empty()) continue;
        item->OnReset();
        item->OnSetData(Data->CustomIconPath, Data->ShowEffect, _paths[i].front(), {1, 1, 1});
        engine::Tween t = PathTween(item, _paths[i]);
        // The new tween covers the whole path in the full time, so it is moved to the flight's
        // age: at 0.6 s of 2 s an icon goes on from 30 percent of the way and still lands on time.
        t.Goto(_pathNowTime, true);
        _pathTweenerList.push_back(t);
    }
    return true;
}

void CollectEffectUnit::OnCompleteCallBack() {
    if (_pathTimerId != 0) {
        if (ITimerMgr* timer = Timer()) timer->Cancel(_pathTimerId);
        _pathTimerId = 0;
    }
    // The local copy keeps the request alive even if the callback makes the unit drop Data.
    if (std::shared_ptr<CollectEffectData> data = Data) {
        if (data->CallBack) {
            // Copied so that a callback which replaces CallBack does not destroy the function
            // being run. An exception is logged and goes no further, so the shake and OnHide still
            // follow and the unit is given back.
            std::function<void()> cb = data->CallBack;
            try {
                cb();
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
        engine::Transform* t = data->target ? data->target->transform() : nullptr;
        if (data->ShakenType == CollectEffectData::ShakeTranType::Shake && t) {
            // Flights may land in quick succession on one target. Ending the earlier shake and
            // setting the scale to 1 keeps the new shake from taking a half-shaken scale as its
            // base.
            engine::TweenDriver::Kill(t);
            t->localScale({1, 1, 1});
            engine::TweenDriver::Shake([t] { return t->localScale(); }, [t](Vector3 v) { t->localScale(v); },
                                       0.5f, {1, 1, 1}, 10, 90, true)
                .SetTarget(t);
        }
    }
    OnHide();
}

// The one place where scale and turn tweens are killed; other methods only clear the lists.
void CollectEffectUnit::KillItemTweens() {
    for (engine::Tween& t : _pathTweenerList) t.Kill();
    for (engine::Tween& t : otherTweens_) t.Kill();
    _pathTweenerList.clear();
    otherTweens_.clear();
}

void CollectEffectUnit::OnHide() {
    // Switching the object off leads to OnDisable, which kills the tweens before the icons are
    // reset below.
    sceneObject()->SetActive(false);
    _pathTweenerList.clear();
    for (auto& h : _itemList)
        if (CollectEffectItem* i = h.get()) i->OnReset();
    ClearTimer();
    Data = nullptr;
    // onend is moved out and emptied before the call, because end() returns this unit to the pool
    // and may lead back here; a second pass then finds nothing to call. The explicit null is
    // needed as a moved-from std::function has no defined content.
    if (std::function<void()> end = std::move(onend)) {
        onend = nullptr;
        end();
    }
}

// Runs more than once per landing, from OnHide and OnDisable; the zeroed id keeps the timer from
// being cancelled twice.
void CollectEffectUnit::ClearTimer() {
    frame_.Cannel();
    frame_ = nullptr;
    if (_pathTimerId != 0) {
        if (ITimerMgr* timer = Timer()) timer->Cancel(_pathTimerId);
        _pathTimerId = 0;
    }
}

// Unlike OnHide, this calls neither the request's CallBack nor onend, so a flight cut short
// reports no landing.
void CollectEffectUnit::OnDisable() {
    // Taken back (or hidden) mid-flight: nothing of this flight runs on.
    ClearTimer();
    KillItemTweens();
    EventAgentMono::OnDisable();
}

CollectEffectItem* CollectEffectUnit::GetEffectItem(int32_t index) {
    // Erasing moves the later icons down, so the same index is tested again: with a dead icon at 1
    // and a live one at 2, index 1 returns the live one.
    while (!_itemList.empty() && size_t(index) < _itemList.size() && !_itemList[size_t(index)].get())
        _itemList.erase(_itemList.begin() + index);  // destroyed from outside: replaced
    if (size_t(index) < _itemList.size()) return _itemList[size_t(index)].get();
    // New icons go to the end of the list, which matches index only because OnRefresh asks for 0,
    // 1, 2 in order.
    engine::SceneObject* go = objectPools ? objectPools->Get(transform()) : nullptr;
    CollectEffectItem* item = go ? go->GetComponent<CollectEffectItem>() : nullptr;
    if (!item) {
        Log::Error("CollectEffectUnit: the icon template is missing or has no CollectEffectItem");
        return nullptr;
    }
    _itemList.emplace_back(item);
    return item;
}

}  // namespace BF
