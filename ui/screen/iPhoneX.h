#pragma once
// Safe areas on screens with a notch, rounded corners or an unusually wide
// aspect. Whether the device counts as notched is decided once (a positive
// answer only is kept); each panel root carrying an iPhoneX is inset by fixed
// side margins, and its full-screen backgrounds are pushed back out 5 units
// beyond the screen edges. XBG marks a full-screen background without a
// graphic of its own; iPhoneXNo is a marker the hot-update code reads.
// Main thread only.
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "runtime/Object.h"

namespace engine {
class RectTransform;
}

namespace BF {

class iPhoneX : public engine::Behaviour {
public:
    enum class Orientation { None = 0, Left = 1, Right = 2 };
    enum class Side { None = 0, Left = 1, Right = 2 };

    // The side margins of one panel root; each property adds the shared
    // extra margin of its side.
    class SideSize : public rt::Instance {
    public:
        float left = 55, right = 55, top = 0, bottom = 0;
        float Left() const { return left + LeftExpond; }
        float Right() const { return right + RightExpond; }
        float Top() const { return top + TopExpond; }
        float Bottom() const { return bottom + BottomExpond; }
    };

    // -1: not known yet or found not notched; 1: notched.
    static inline int isPhoneXValue = -1;
    static inline bool isForceIPhoneX = false;
    static inline Orientation orientation = Orientation::None;
    static inline float LeftExpond = 0, RightExpond = 0, TopExpond = 0, BottomExpond = 0;
    // Scratch values of the static operations.
    static inline engine::Vector2 offsetMin{0, 0}, offsetMax{0, 0}, zero{0, 0};

    engine::Handle<engine::RectTransform> panelRoot;
    rt::Ref<SideSize> size;

    static bool IsForceIPhoneX() { return isForceIPhoneX; }
    static void IsForceIPhoneX(bool v) { isForceIPhoneX = v; }

    static bool isPhoneX();
    // Notched: a cut-out, a safe area not starting at (0, 0), or an aspect of
    // at least 1.9. Only a positive answer is stored.
    static void CheckIsPhoneX();
    static bool isLeftPhoneX();
    // Offsets (Left, Bottom) and (-Right, -Top); (0, 0) both without a size.
    static void Set(engine::RectTransform* panelRoot, const SideSize* size);
    // "cutouts:", the cut-out rectangles, "Screen.safeArea:", "isPhoneXValue:".
    static std::string DebugInfo();
    // Every enabled iPhoneX under the App's panel manager (active objects)
    // gets the insets its Refresh gives.
    static void RefreshIPhoneXs();
    // Anchors exactly (0, 0)-(1, 1), offset minimum <= 0 and maximum >= 0; the
    // offsets read stay in the scratch values.
    static bool isFullScreen(const engine::RectTransform* child);
    // Undoes `iphoneX`'s inset for each full-screen background among root's
    // children (searching inside full-screen children without a graphic).
    static void CheckFullScreenBg(engine::RectTransform* root, iPhoneX& iphoneX);

    void Refresh();
    void CheckFullScreenBg();
    // offsetMin - (Left + 5, Bottom + 5), offsetMax + (Right + 5, Top + 5).
    void SetFullScreen(engine::RectTransform* rectTransform, engine::Vector2 offsetMin,
                       engine::Vector2 offsetMax);

    // Back to the start-up state (tests, restarts).
    static void ResetStatics();

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override { CheckFullScreenBg(); }

private:
    bool removing_ = false;
};

class XBG : public engine::Behaviour {};
class iPhoneXNo : public engine::Behaviour {};

}  // namespace BF
