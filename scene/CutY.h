#pragma once
// Height cuts. CutY switches every material of an object and its children to
// the cut variant of its shader (the base name followed by " CutY") while it
// is enabled, and gives them the cut height "_CutY", or in plane mode the
// plane of a transform ("_DissolveMaskPosition", "_DissolveMaskNormal" with
// the keyword "_CUT_PLANE_SELF"). CutPlane sets one cutting plane for every
// shader through global values and the global keyword "_CUT_PLANE".
// Switching a material keeps its render queue and its keyword list. Both
// take the frame-callback manager's per-frame call while enabled. Main
// thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

namespace BF {

class CutY : public CustomMonoUpdate {
public:
    // One renderer and its material records.
    class Data final : public IFree {
    public:
        static constexpr const char* mask_key = " CutY";
        static constexpr const char* PlaneKey = "_CUT_PLANE_SELF";

        // One material: the shader without the cut and its cut variant.
        class Mat final : public IFree {
        public:
            engine::Handle<engine::Material> mat;
            engine::Handle<engine::Shader> srcShader;
            engine::Handle<engine::Shader> dstShader;
            int32_t renderQueue = 0;

            // Records the material and, unless it is on a cut shader already,
            // switches it to the cut variant (or leaves it on its own shader
            // when there is none).
            void Reset(engine::Material* material);
            void Set();
            void Restore();
            void Free() override;
        };

        engine::Handle<engine::Renderer> renderer;
        std::vector<Buff<Mat>::Ptr> mats;

        // Records the renderer with all of its material copies.
        void Reset(engine::Renderer* r);
        void UpdateY(float y);
        void UpdatePlane(engine::Vector3 position, engine::Vector3 normal);
        void Set();
        void Restore();
        void Free() override;
        // Alive, enabled and active in the hierarchy.
        bool isShown() const;

        static inline std::vector<engine::Material*> s_mats;
    };

    float cutY = 0;
    engine::Handle<engine::Transform> plane;
    bool isPlane = false;
    std::vector<Buff<Data>::Ptr> mDatas;
    float last_cutY = 0;
    static inline std::vector<engine::Renderer*> Renderers;

    // The materials receive it on the next frame.
    void SetCutYValue(float value) { cutY = value; }
    // Frees the records and records every renderer below, inactive ones too.
    void Collect();
    void Set();
    void Restore();
    void UpdateCutY();
    void UpdatePlane();

    static int32_t CutYId();
    static int32_t DissolveMaskPositionId();
    static int32_t DissolveMaskNormalId();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void CustomUpdate() override;

private:
    void FreeRecords();
};

class CutPlane : public CustomMonoUpdate {
public:
    static constexpr const char* Enable_Key = "_CUT_PLANE";
    // Follow the transform every frame, not only when enabled.
    bool isRealTime = false;

    // The global plane from this object's position and up direction.
    void UpdateGlobalVector();

    static int32_t PositionGlobalId();
    static int32_t NormalGlobalId();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void CustomUpdate() override;
};

}  // namespace BF
