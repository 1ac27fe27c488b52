#pragma once
// DiamondChildren: the base of components that hang under a grid (the
// overlays, the collider, the cell labels). DiamondChildrenT<T> (the generic
// form, registered by the classes that use it) adds a child object named
// after T and the T on it, for the asset renderers.
#include <string>

#include "core/uitools/UITools.h"
#include "core/util/UtilityDelegate.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/IDiamondGridBase.h"

namespace BF {

class DiamondChildren : public engine::Behaviour, public IDiamondChildren {
public:
    // The owning grid, cached.
    engine::Handle<IDiamondGridBase> Parent;

    // The parent's geometry; preset 0 without a parent grid.
    rt::Ref<DiamondInfo> Diamond() override;
    void SetParent(IDiamondGridBase* parent) override { Parent = parent; }

protected:
    // Parent, else the nearest grid on this object or above it (then kept).
    IDiamondGridBase* parent();
};

namespace detail {
// The child object of DiamondChildrenT: a new object under `owner` (local
// position zero, rotation identity, scale one, the owner's layer) named name.
engine::Transform* AddDiamondChildObject(engine::SceneObject* owner, const std::string& name);
rt::Ref<DiamondInfo> DiamondOfParent(engine::Handle<IDiamondGridBase>& parent, engine::Component& self);
}  // namespace detail

template <class T>
class DiamondChildrenT : public engine::Behaviour, public IDiamondChildren {
public:
    engine::Handle<IDiamondGridBase> Parent;
    engine::Handle<engine::Transform> _child;
    engine::Handle<T> component;

    rt::Ref<DiamondInfo> Diamond() override { return detail::DiamondOfParent(Parent, *this); }
    void SetParent(IDiamondGridBase* parent) override { Parent = parent; }
    // _child, possibly none; never creates it.
    virtual engine::Transform* rendererTarget() { return _child.get(); }
    // Destroys this component's own object.
    virtual void DestroySelf();
    // child's local scale (scale, scale, scale), local position (offset.x, offset.y, 0).
    virtual void ResetOffset(engine::Vector2& rendererOffset, float scale);

    // component, else the T on child (added when missing), kept.
    T* Get();

protected:
    // _child, else a new child object named after T.
    engine::Transform* child();
    // When component exists: destroyed at once, a fresh T added to child.
    void ResetComponent();
    IDiamondGridBase* parent() {
        if (!Parent) Parent = GetComponentInParent<IDiamondGridBase>(true);
        return Parent.get();
    }
};

template <class T>
engine::Transform* DiamondChildrenT<T>::child() {
    if (engine::Transform* t = _child.get()) return t;
    _child = detail::AddDiamondChildObject(sceneObject(), Utility::GetNativeShortTypeName(typeid(T)));
    return _child.get();
}

template <class T>
T* DiamondChildrenT<T>::Get() {
    if (T* c = component.get()) return c;
    engine::SceneObject* go = child()->sceneObject();
    T* c = go->GetComponent<T>();
    if (!c) c = go->AddComponent<T>();
    component = c;
    return c;
}

template <class T>
void DiamondChildrenT<T>::ResetComponent() {
    if (T* c = component.get()) {
        engine::Object::DestroyImmediate(c);
        component = child()->sceneObject()->template AddComponent<T>();
    }
}

template <class T>
void DiamondChildrenT<T>::DestroySelf() {
    UITools::Destroy(sceneObject());
}

template <class T>
void DiamondChildrenT<T>::ResetOffset(engine::Vector2& rendererOffset, float scale) {
    engine::Transform* t = child();
    t->localScale({scale, scale, scale});
    t->localPosition({rendererOffset.x, rendererOffset.y, 0.0f});
}

}  // namespace BF
