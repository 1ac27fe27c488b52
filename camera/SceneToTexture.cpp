/*
 * Draws a copy of an object tree twice through a throwaway camera, over white and over black, and
 * works out a picture with alpha from the pair. SaveToFile calls Renderer, which first asks
 * PictureSize for the pixel size, so a rectangle that gives no picture fails before any object is
 * made. Renderer then sets up the camera, the copy, a readback texture and a temporary render
 * target, and releases them before it reports a failure or passes on an error from drawing. Width
 * and height stay 0 until both pictures have been read back.
 */
#include "camera/SceneToTexture.h"

#include <cmath>
#include <exception>

#include "camera/CameraRT.h"
#include "core/log/Log.h"
#include "core/util/UtilityObjects.h"
#include "core/util/UtilityTexture.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "runtime/Registry.h"
#include "scene/BigTextureSplit.h"

namespace BF {

// The height is capped first, then the width. A 200x100 rectangle at scale 100 asks for
// 20000x10000: the height becomes 8192, the width min(16384, 8193) = 8193, which is still over, so
// the result is 8192x4096.
bool SceneToTexture::PictureSize(const xRect& r, float scale, int32_t& width, int32_t& height) {
    width = height = 0;
    const float rw = r.xMax - r.xMin, rh = r.yMax - r.yMin;
    // An infinite or NaN coordinate ends here too, because the difference of the sides is then not
    // finite.
    if (!(std::isfinite(rw) && std::isfinite(rh) && rw > 0 && rh > 0 && std::isfinite(scale) && scale > 0)) {
        Log::Error("SceneToTexture: the scene rectangle {0}x{1} at scale {2} gives no picture", rw, rh,
                   scale);
        return false;
    }
    const float aspect = rw / rh;
    const double fw = double(rw) * double(scale), fh = double(rh) * double(scale);
    // The comparison is made in double before the cast, since converting a float beyond the
    // int32_t range is undefined. MaxSide + 1 stands for "too large" and sends the side into the
    // caps below.
    width = fw >= MaxSide ? MaxSide + 1 : int32_t(rw * scale);
    height = fh >= MaxSide ? MaxSide + 1 : int32_t(rh * scale);
    if (height > MaxSide) {
        height = MaxSide;
        width = int32_t(std::fmin(aspect * float(MaxSide), float(MaxSide + 1)));
    }
    if (width > MaxSide) {
        width = MaxSide;
        height = int32_t(float(MaxSide) / aspect);
    }
    // Capping can shrink the other side to nothing: 1000x0.0625 at scale 100 starts as 8193x6, and
    // the width cap then gives 8192 / 16000, which truncates to 0.
    if (width < 1 || height < 1) {
        Log::Error("SceneToTexture: the scene rectangle {0}x{1} at scale {2} gives a picture of {3}x{4}", rw,
                   rh, scale, width, height);
        width = height = 0;
        return false;
    }
    return true;
}

std::vector<engine::Color32> SceneToTexture::Renderer(BigTextureSplit* big, engine::SceneObject* root,
                                                      int32_t& width, int32_t& height, float scale) {
    width = height = 0;
    if (!engine::IsAlive(big) || !engine::IsAlive(root)) {
        Log::Error("SceneToTexture.Renderer: no {0}", engine::IsAlive(big) ? "root" : "big texture");
        return {};
    }
    const xRect r = big->sceneRect();
    int32_t w = 0, h = 0;
    if (!PictureSize(r, scale, w, h)) return {};

    engine::SceneObject* camObject = engine::SceneObject::Create("场景相机");
    camObject->layer(Layer);
    auto* cam = camObject->AddComponent<engine::Camera>();
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->orthographic(true);
    // The camera stands at z 0, so the negative near plane lets it draw what lies up to 100 units
    // on either side of that plane.
    cam->nearClipPlane(-100);
    cam->farClipPlane(100);
    cam->cullingMask(int32_t(1u << uint32_t(Layer)));
    const float rw = r.xMax - r.xMin, rh = r.yMax - r.yMin;
    // The aspect comes from the rectangle, not from w and h, which have lost their fractions. With
    // half the height as the orthographic size the view is exactly the rectangle: x 0..20, y 0..10
    // gives centre (10, 5), size 5 and aspect 2.
    cam->aspect(rw / rh);
    cam->orthographicSize(rh / 2);
    camObject->transform()->position({(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2, 0});
    // The camera object is inactive from here on; the pictures come from the explicit Render calls
    // below.
    camObject->SetActive(false);

    engine::SceneObject* copy = nullptr;
    if (auto* made = engine::InstantiateObject(root)) copy = dynamic_cast<engine::SceneObject*>(made);
    // Both objects are followed through handles, because code that runs during a render may
    // destroy them; cleanUp then skips whatever is already gone.
    engine::Handle<engine::SceneObject> copyHandle(copy);
    engine::Handle<engine::SceneObject> camHandle(camObject);
    auto cleanUp = [&] {
        if (engine::SceneObject* c = copyHandle.get()) engine::Object::DestroyImmediate(c);
        if (engine::SceneObject* c = camHandle.get()) engine::Object::DestroyImmediate(c);
    };
    if (!copy) {
        Log::Error("SceneToTexture.Renderer: '{0}' could not be copied", root->name());
        cleanUp();
        return {};
    }
    engine::Transform* ct = copy->transform();
    ct->position(root->transform()->position());
    ct->rotation(root->transform()->rotation());
    // The copy takes the root's world scale as its own, so scaling that comes from the root's
    // parents is not lost.
    ct->localScale(root->transform()->lossyScale());
    copy->SetActive(true);
    // The camera's mask holds this layer only, so the copy must be moved to it as a whole to
    // appear.
    Utility::SetLayer(copy, Layer);

    engine::Texture2D* read =
        engine::Texture2D::Create(w, h, engine::TextureFormat::ARGB32, "SceneToTexture");
    engine::RenderTexture* target =
        engine::RenderTexture::GetTemporary(w, h, 0, engine::RenderTextureFormat::ARGB32);
    std::optional<std::vector<engine::Color32>> white, black;
    std::exception_ptr error;
    try {
        if (read && target) {
            for (auto [colour, out] : {std::pair{engine::Color(1, 1, 1, 1), &white},
                                       std::pair{engine::Color(0, 0, 0, 1), &black}}) {
                // Checked before and after Render, since cam is a raw pointer and would dangle if
                // the camera object went away while drawing.
                if (!camHandle) break;
                cam->backgroundColor(colour);
                cam->targetTexture(target);
                cam->Render();
                if (!camHandle) break;
                *out = CameraRT::ToTexture2D(target, read);
                // Leaving the loop early keeps at least one of the two pictures empty, which is
                // reported as a failure after the cleanup.
                if (!*out) break;
            }
        }
    } catch (...) {
        // The error is held until the target, the readback texture and both objects have been
        // released, then thrown again.
        error = std::current_exception();
    }
    // The camera lets go of the target before the target is returned to the temporary pool.
    if (camHandle) cam->targetTexture(nullptr);
    if (read) engine::Object::DestroyImmediate(read);
    if (target) engine::RenderTexture::ReleaseTemporary(target);
    cleanUp();
    if (error) std::rethrow_exception(error);
    if (!white || !black) {
        Log::Error("SceneToTexture.Renderer: '{0}' could not be rendered at {1}x{2}", root->name(), w, h);
        return {};
    }
    width = w;
    height = h;
    // In place over the white picture: each pixel reads only its own pair.
    std::vector<engine::Color32> out = std::move(*white);
    if (!CameraRT::WhiteAndBlackToColors(w, h, out, *black, out)) width = height = 0;
    return out;
}

bool SceneToTexture::SaveToFile(BigTextureSplit* big, engine::SceneObject* root, const std::string& file) {
    int32_t w = 0, h = 0;
    const std::vector<engine::Color32> px = Renderer(big, root, w, h, 100);
    if (px.empty()) return false;
    engine::Texture2D* t = engine::Texture2D::Create(w, h, engine::TextureFormat::ARGB32, "SceneToTexture");
    if (!t) return false;
    t->SetPixels32(px);
    const bool saved = Utility::SaveToFile(t, file);
    // The texture is destroyed whether or not the file could be written.
    engine::Object::DestroyImmediate(t);
    return saved;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneToTexture) {
    using namespace BF;
    // The script side passes handles, so an object that has been destroyed arrives as null and
    // Renderer refuses it with a log line.
    rt::Class<SceneToTexture>(m, "BF.SceneToTexture")
        .StaticMethod(
            "SaveToFile",
            +[](engine::Handle<BigTextureSplit> big, engine::Handle<engine::SceneObject> root,
                const std::string& file) { return SceneToTexture::SaveToFile(big.get(), root.get(), file); });
}
