#pragma once
// The build-in drop the sprite way and wall forms share: the pieces of each
// group appear together, one group per `waittime`, each falling from
// `distance` above its place to its place over `time` (a position tween that
// stops moving a piece once it no longer shows what it was dropped for).
// `onEnd` runs after the last wait; what it throws is logged.
//   shown(owner, item) -> the piece's sprite renderer while it still shows
//                         the item, else null (also once the owner is gone)
//   endOf(item, renderer) -> where the piece comes to rest (world)
#include <exception>
#include <functional>
#include <vector>

#include "core/log/Log.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "runtime/Routine.h"

namespace BF {

template <class Owner, class Item, class Shown, class End>
rt::Routine DropIn(engine::Handle<Owner> self, std::vector<std::vector<Item>> groups, float distance,
                   float time, float waittime, std::function<void()> onEnd, Shown shown, End endOf) {
    for (auto& g : groups)
        for (auto& item : g)
            if (engine::SpriteRenderer* sr = shown(self.get(), item)) sr->enabled(false);
    for (auto& g : groups) {
        for (auto& item : g) {
            engine::SpriteRenderer* sr = shown(self.get(), item);
            if (!sr) continue;
            sr->enabled(true);
            engine::Transform* t = sr->transform();
            const engine::Vector3 end = endOf(item, sr);
            t->position({end.x, end.y + distance, end.z});
            engine::Handle<engine::Transform> th(t);
            engine::TweenDriver::To([th] { return th ? th->position() : engine::Vector3(); },
                                    [th, self, item, shown](engine::Vector3 v) {
                                        engine::Transform* tt = th.get();
                                        if (tt && shown(self.get(), item)) tt->position(v);
                                    },
                                    end, time)
                .SetTarget(sr->sceneObject());
        }
        co_yield rt::MakeRef<engine::WaitForSeconds>(waittime);
    }
    if (onEnd) {
        try {
            onEnd();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

}  // namespace BF
