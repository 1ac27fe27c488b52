#pragma once
// A canvas group: alpha, interactable and blocks-raycasts for everything
// below it. Alphas multiply down nested groups; a group with
// ignoreParentGroups starts afresh. A change sends OnCanvasGroupChanged to
// its object and subtree.
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/ui/canvas/Graphic.h"

namespace engine {

class CanvasGroup : public Behaviour, public ICanvasRaycastFilter {
public:
    float alpha() const noexcept { return m_Alpha; }
    void alpha(float a);  // clamped to 0..1; NaN refused
    bool interactable() const noexcept { return m_Interactable; }
    void interactable(bool v);
    bool blocksRaycasts() const noexcept { return m_BlocksRaycasts; }
    void blocksRaycasts(bool v);
    bool ignoreParentGroups() const noexcept { return m_IgnoreParentGroups; }
    void ignoreParentGroups(bool v);

    bool IsRaycastLocationValid(Vector2, const Camera*) override { return m_BlocksRaycasts; }

    // The product of the enabled groups' alphas at and above `t`.
    static float GetInheritedAlpha(const Transform* t);
    // Whether the groups at and above `t` allow interaction.
    static bool AllowsInteraction(const Transform* t);

    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;

protected:
    void OnEnable() override { Changed(); }
    void OnDisable() override { Changed(); }

private:
    void Changed();
};

}  // namespace engine
