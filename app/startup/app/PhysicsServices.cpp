// The engine's 3D and 2D physics as the application steps them: by hand,
// once a frame, by the frame time.
#include "app/startup/app/AppNeighbours.h"
#include "camera/GlobalBoxCollider2D.h"
#include "camera/GlobalClickBoxes.h"
#include "engine/physics/Physics.h"

namespace BF {

void PhysicsServices::Manual() {
    engine::Physics::autoSimulation = false;
    engine::Physics2D::autoSimulation = false;
}

void PhysicsServices::Simulate3D(float deltaTime) { engine::Physics::Simulate(deltaTime); }
void PhysicsServices::Simulate2D(float deltaTime) { engine::Physics2D::Simulate(deltaTime); }

void PhysicsServices::ReleaseClickColliders() { GlobalBoxCollider2D::Release(); }

void AppNeighbours::UsePhysics() {
    globalBoxCollider2DRelease = &PhysicsServices::ReleaseClickColliders;
    ClickBoxes::provider = &GlobalClickBoxes::Instance();
    physicsManual = &PhysicsServices::Manual;
    physics3DSimulate = &PhysicsServices::Simulate3D;
    physics2DSimulate = &PhysicsServices::Simulate2D;
}

}  // namespace BF
