/*
 * Picks a scale factor from the screen size and writes it to the root canvas on the same object.
 * Handle does the work, on enable and in each canvas update, and asks ComputeScaleFactor for the
 * number, which changes nothing itself.
 */
#include "engine/ui/canvas/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Report.h"
#include "engine/math/Mathf.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"

namespace engine {

float CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
    switch (m_UiScaleMode) {
        case ScaleMode::ScaleWithScreenSize: {
            const Vector2 ref = m_ReferenceResolution;
            // Written as !(x > 0) so that NaN is refused too; the factor is then 1.
            if (!(ref.x > 0) || !(ref.y > 0) || !std::isfinite(ref.x) || !std::isfinite(ref.y) || !(screen.x > 0) ||
                !(screen.y > 0))
                return 1.0f;
            const float rw = screen.x / ref.x, rh = screen.y / ref.y;
            switch (m_ScreenMatchMode) {
                case ScreenMatchMode::Expand: return std::min(rw, rh);
                case ScreenMatchMode::Shrink: return std::max(rw, rh);
                default: {
                    const float match = std::clamp(std::isfinite(m_MatchWidthOrHeight) ? m_MatchWidthOrHeight : 0.0f, 0.0f, 1.0f);
                    const float logW = std::log2(rw), logH = std::log2(rh);
                    // Mixing logarithms lets opposite ratios cancel: rw 2 and rh 0.5 at match 0.5
                    // give 1, where a plain average gives 1.25.
                    return std::pow(2.0f, logW + (logH - logW) * match);
                }
            }
        }
        default: return m_ScaleFactor;
    }
}

void CanvasScaler::Handle() {
    Canvas* canvas = sceneObject()->GetComponent<Canvas>();
    if (!canvas || !canvas->isRootCanvas()) return;
    // Done before the WorldSpace return, so world-space canvases get this value but no scale
    // factor.
    if (canvas->referencePixelsPerUnit() != m_ReferencePixelsPerUnit) canvas->referencePixelsPerUnit(m_ReferencePixelsPerUnit);
    if (canvas->renderMode() == RenderMode::WorldSpace) return;
    float f = ComputeScaleFactor(Vector2(float(Screen::width()), float(Screen::height())));
    if (f != canvas->m_ScaleFactor) canvas->scaleFactor(f);
}

void CanvasScaler::OnEnable() { Handle(); }

}  // namespace engine
