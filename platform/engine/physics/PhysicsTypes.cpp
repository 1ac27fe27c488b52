// Registration of the colliders; stored fields keep the engine's own names.
#include "engine/content/EngineTypes.h"
#include "engine/physics/Colliders.h"
#include "runtime/Registry.h"

namespace engine {

struct PhysicsRegistration {
    static void Add(rt::ModuleBuilder& m) {
        // Stored templates use these quoted names as keys, so renaming one changes the stored
        // format.
        ComponentClass<BoxCollider>(m, "OrrinEngine.BoxCollider")
            .Base<Behaviour>()
            .Field("m_Center", &BoxCollider::center_).NonPublic().Attr<SerializeField>()
            .Field("m_Size", &BoxCollider::size_).NonPublic().Attr<SerializeField>();
        // The offset is registered once on the abstract base; the box and polygon entries below
        // add only their own field.
        ComponentClass<Collider2D>(m, "OrrinEngine.Collider2D")
            .Base<Behaviour>()
            .Abstract()
            .Field("m_Offset", &Collider2D::offset_)
            .NonPublic()
            .Attr<SerializeField>();
        ComponentClass<BoxCollider2D>(m, "OrrinEngine.BoxCollider2D")
            .Base<Collider2D>()
            .Field("m_Size", &BoxCollider2D::size_)
            .NonPublic()
            .Attr<SerializeField>();
        // Registers storedPoints_, not points_: OnBeforeStore fills the array and OnAfterRestore
        // copies it back, so the two hooks and this field must stay in step.
        ComponentClass<PolygonCollider2D>(m, "OrrinEngine.PolygonCollider2D")
            .Base<Collider2D>()
            .Field("m_Points", &PolygonCollider2D::storedPoints_)
            .NonPublic()
            .Attr<SerializeField>();
    }
};

DURU_REGISTER_TYPES(RegisterPhysicsTypes) { PhysicsRegistration::Add(m); }

}  // namespace engine
