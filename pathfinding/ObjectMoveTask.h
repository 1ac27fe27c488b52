#pragma once
// ObjectMoveTask: a list of moving objects, each with its positions, speed,
// path and search task. Kept as a declared shape: its updates do nothing.
#include <vector>

#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class PointPath;
class STLFindPathTask;

class MoveObj {
public:
    engine::Vector2 current;
    engine::Vector2 start;
    engine::Vector2 end;
    float speed = 0;
    PointPath* path = nullptr;            // not owned
    STLFindPathTask* findTask = nullptr;  // not owned
    void Update(float) {}
};

class ObjectMoveTask final : public rt::Instance {
public:
    std::vector<MoveObj> objs;
    void Update(float) {}
};

}  // namespace BF
