#pragma once
// Z ordering of children by their local y: the highest child gets startZ,
// the next startZ + intervalZ, and so on, so the lowest child is nearest.
// ItemSortAllZ sorts the same way, but a direct child carrying the marker
// ItemSortChildZ contributes its own direct children instead of itself.
// In the running program each of the three destroys itself as soon as it is
// made (they order children while a scene is edited); Sort runs the step.
// The order of children with equal y is not fixed.
// Registered "BF.ItemSortZ", "BF.ItemSortAllZ" and "BF.ItemSortChildZ".
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"

namespace BF {

class ItemSortZ : public engine::Behaviour {
public:
    float startZ = -0.01f;
    float intervalZ = -0.01f;
    std::vector<engine::Transform*> childs;

    void Sort();

protected:
    void Awake() override;
    void Update() override { Sort(); }
    virtual void Gather();
    void SetZ();
};

class ItemSortAllZ : public ItemSortZ {
protected:
    void Gather() override;

private:
    void AddChilds(engine::Transform& parent);
};

class ItemSortChildZ : public engine::Behaviour {
protected:
    void Awake() override;
};

}  // namespace BF
