#pragma once
// Non-UI renderers (particles, meshes, skeletons) under a soft mask: their
// own material copies are switched to the "<shader> Soft Mask" variants
// (kept when there is none) and fed the mask's values every frame. Subtrees
// under NoSoftMask are left alone. Records are pooled. Destroying the
// component returns its records without restoring the shaders. Main thread only.
#include <vector>

#include "core/containers/Buff.h"
#include "core/timers/CustomMonoUpdate.h"

namespace engine {
class Material;
class Renderer;
class Shader;
}  // namespace engine

namespace BF {

class RectSoftAlphaMask;

class SoftMaskModle : public CustomMonoUpdate {
public:
    class Data : public IFree {
    public:
        class Mat : public IFree {
        public:
            engine::Handle<engine::Material> mat;
            engine::Handle<engine::Shader> srcShader;  // the plain shader
            engine::Handle<engine::Shader> dstShader;  // its soft-mask variant, or the plain one
            void Free() override;
        };
        engine::Handle<engine::Renderer> renderer;
        std::vector<Buff<Mat>::Ptr> mats;
        void Free() override;
    };

    std::vector<Buff<Data>::Ptr> mDatas;
    engine::Handle<RectSoftAlphaMask> mask;

    // A mask: used from now on (collecting when nothing was collected yet).
    // Null: every material back to its plain shader, every record returned,
    // the old mask's own materials sent its values again, the mask forgotten.
    void SetMask(RectSoftAlphaMask* m);
    // Every material back to its plain shader.
    void Restore();
    // Sends the mask's values to the materials of enabled, active renderers.
    void Set();

protected:
    void CustomUpdate() override;
    void OnDestroy() override;

private:
    void Collect();
    void FreeAll();
    bool collected_ = false;
};

}  // namespace BF
