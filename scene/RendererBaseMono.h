#pragma once
// Late-updated components (late group 2) that push one value to every
// renderer that was active under their object when they woke: a sorting
// layer, a sorting order, a render queue or a renderer priority. A value
// is applied when it differs from the last one applied (-1: none yet);
// CheckQueue applies at once. Destroyed renderers are skipped.
//   RenderSortingLayerID  the layer at position value + position of "Default"
//                         in the project's list; a position outside the list
//                         leaves the layers unchanged (logged once per value)
//   RenderSortingOrder    the sorting order
//   RendererMaterialQueue value + the renderer's offset on its own material;
//                         offsets keep the materials' queues relative to the
//                         smallest of them, read before the first frame
//   RendererPriority      the renderer priority
// Registered under their own names ("BF.RenderSortingOrder", ...).
#include <cstdint>
#include <string>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/render/Renderer.h"

namespace BF {

class RendererBaseMono : public CustomMonoLateUpdate {
public:
    std::vector<engine::Handle<engine::Renderer>> renderers;

protected:
    void Awake() override;
};

class RenderSortingLayerID : public RendererBaseMono {
public:
    int32_t sortingLayerID = 0;
    int32_t last_sortingLayerID = -1;

    // The project's layers (read once) and the position of "Default" in them.
    static inline std::vector<int32_t> layers;
    static inline int32_t defaultIndex = 0;
    static inline bool isInit = false;
    static void Init();

    void CheckQueue(int32_t value);

protected:
    void CustomLateUpdate() override { CheckQueue(sortingLayerID); }

private:
    // The out-of-range value last reported: -1 is checked again every frame
    // and would otherwise be reported every frame.
    bool hasReported_ = false;
    int32_t reported_ = 0;
};

class RenderSortingOrder : public RendererBaseMono {
public:
    int32_t sortingOrder = 0;
    int32_t lastOrderInLayer = -1;

    void CheckQueue(int32_t value);

protected:
    void CustomLateUpdate() override { CheckQueue(sortingOrder); }
};

class RendererMaterialQueue : public RendererBaseMono {
public:
    int32_t renderQueue = 0;
    int32_t lastrenderQueue = -1;
    std::vector<int32_t> startValue;

    void CheckQueue(int32_t value);

protected:
    void Start() override { ReadStartValues(); }
    void CustomLateUpdate() override { CheckQueue(renderQueue); }

private:
    void ReadStartValues();
    bool started_ = false;
};

class RendererPriority : public RendererBaseMono {
public:
    int32_t rendererPriority = 0;
    int32_t lastRendererPriority = -1;

    void CheckQueue(int32_t value);

protected:
    void CustomLateUpdate() override { CheckQueue(rendererPriority); }
};

}  // namespace BF
