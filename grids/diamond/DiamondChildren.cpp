/*
 * Resolves the grid an overlay component belongs to and makes child objects for it. The lookup
 * writes the grid it finds back into the caller's handle, so the hierarchy is searched again only
 * while that handle is empty.
 */
#include "grids/diamond/DiamondChildren.h"

namespace BF {

namespace detail {

engine::Transform* AddDiamondChildObject(engine::SceneObject* owner, const std::string& name) {
    engine::SceneObject* go = UITools::AddChild(owner);
    go->name(name);
    return go->transform();
}

rt::Ref<DiamondInfo> DiamondOfParent(engine::Handle<IDiamondGridBase>& parent, engine::Component& self) {
    if (!parent) parent = self.GetComponentInParent<IDiamondGridBase>(true);
    IDiamondGridBase* p = parent.get();
    return p ? p->Diamond() : DiamondInfo::Get(0);
}

}  // namespace detail

rt::Ref<DiamondInfo> DiamondChildren::Diamond() {
    return detail::DiamondOfParent(Parent, *this);
}

IDiamondGridBase* DiamondChildren::parent() {
    if (!Parent) Parent = GetComponentInParent<IDiamondGridBase>(true);
    return Parent.get();
}

}  // namespace BF
