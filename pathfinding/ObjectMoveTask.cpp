/*
 * Registers ObjectMoveTask and its Update method with the runtime's type registry.
 */
#include "pathfinding/ObjectMoveTask.h"

#include "runtime/Builder.h"

DURU_REGISTER_TYPES(RegisterObjectMoveTask) {
    using BF::ObjectMoveTask;
    rt::Class<ObjectMoveTask>(m, "BF.ObjectMoveTask").Method("Update", &ObjectMoveTask::Update);
}
