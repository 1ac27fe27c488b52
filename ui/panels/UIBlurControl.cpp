/*
 * Opening the blur sizes a texture from the first normal camera, switches the scene and normal
 * cameras off and starts a first capture through BeginRenderer. The late step then repeats the
 * capture by frame count, either drawing the cameras by hand at once or lending them a texture
 * until the pre-cull callback finishes the job. Closing undoes the switches, gives the textures
 * back and turns the cameras on again. Both ways share mRenderTexture as the shown picture and
 * choose panel cameras through ForEachPanelCamera.
 */
#include "ui/panels/UIBlurControl.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/host/App.h"
#include "camera/ICamera.h"
#include "core/log/Log.h"
#include "engine/animation/Skeleton.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/BloomEffect.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasScaler.h"
#include "engine/ui/canvas/RawImage.h"
#include "scene/SceneUpdates.h"
#include "ui/panels/ScalableBlur.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"

namespace BF {

// Shared by all controllers and read at each manual draw, so a change takes effect from the next
// one.
UIBlurControl::CameraAction UIBlurControl::RendererCamera = [](engine::Camera* c) { c->RenderDontRestore(); };

void UIBlurControl::SetRender() {
    RendererCamera = [](engine::Camera* c) { c->Render(); };
}
void UIBlurControl::SetRenderDontRestore() {
    RendererCamera = [](engine::Camera* c) { c->RenderDontRestore(); };
}

engine::RenderTexture* UIBlurControl::CreateRenderTexture(int32_t width, int32_t height, int32_t depthBuffer,
                                                          engine::RenderTextureFormat format) {
    engine::RenderTexture* t = engine::RenderTexture::GetTemporary(width, height, depthBuffer, format, 1);
    if (!t) return nullptr;
    t->enableRandomWrite = false;
    t->useMipMap = false;
    t->autoGenerateMips = false;
    return t;
}

UIBlurControl::UIBlurControl() {
    recoverCamera = [](engine::Camera* c) {
        c->enabled(false);
        c->targetTexture(nullptr);
    };
    // mTempRT is read when the action runs, not when it is built, so CameraEnable must create the
    // texture before it walks the panels. Cameras of covered panels (capture false) are switched
    // off and lose their target.
    activeCamera = [this](engine::Camera* c, bool capture) {
        c->enabled(capture);
        c->targetTexture(capture ? mTempRT.get() : nullptr);
    };
}

void UIBlurControl::Awake() {
    canvas = GetComponent<engine::Canvas>();
    canvasScaler = GetComponent<engine::CanvasScaler>();
    rectTransform = dynamic_cast<engine::RectTransform*>(transform());
    if (engine::Canvas* c = canvas.get()) {
        engine::Vector3 p = transform()->localPosition();
        p.z = c->planeDistance();
        transform()->localPosition(p);
    }
    isBlur(false);
    RefreshModel();
}

void UIBlurControl::OnDestroy() {
    // The switches and textures of an open blur are given back.
    if (isBlur() || mRenderTexture.get() || mTempRT.get()) SetOpen(false);
    CustomMonoLateUpdate::OnDestroy();
}

UIPanelBase* UIBlurControl::currentPanel() const {
    return currentPanel_.get();
}
void UIBlurControl::currentPanel(UIPanelBase* panel) {
    currentPanel_ = panel;
}

// The controller camera's own switch is the state, so without that camera the blur reads as off
// even after it was asked for.
bool UIBlurControl::isBlur() const {
    engine::Camera* c = mainCamera_.get();
    return c && c->enabled();
}

void UIBlurControl::isBlur(bool value) {
    auto parts = [&](bool on) {
        if (engine::Camera* c = mainCamera_.get()) c->enabled(on);
        if (engine::Canvas* c = canvas.get()) c->enabled(on);
        if (engine::CanvasScaler* s = canvasScaler.get()) s->enabled(on);
        if (engine::RawImage* bg = blurBG.get()) bg->sceneObject()->SetActive(on);
    };
    if (value) {
        parts(true);
        // SetOpen may already have failed before touching any camera; the closing call below is
        // still fine then, as it skips whatever is unset.
        if (!SetOpen(true)) {
            // Nothing to size the picture from: the blur stays off.
            parts(false);
            SetOpen(false);
            enabled(false);
            return;
        }
        enabled(true);
    } else {
        parts(false);
        SetOpen(false);
        enabled(false);
    }
}

// Hides or shows only the image; captures go on while the blur is open.
void UIBlurControl::active(bool value) {
    if (value == isActive) return;
    isActive = value;
    if (engine::RawImage* bg = blurBG.get()) bg->enabled(value);
}

void UIBlurControl::model(RenderModel value) {
    if (isBlur()) {
        // Closing first lets the old way of capturing give back its callback, cameras and textures
        // before BeginRenderer is replaced. Reopening then captures at once in the new way.
        isBlur(false);
        renderModel = value;
        RefreshModel();
        isBlur(true);
        return;
    }
    renderModel = value;
    RefreshModel();
}

void UIBlurControl::RefreshModel() {
    if (renderModel == RenderModel::AutoRender)
        BeginRenderer = [this] { CameraEnable(); };
    else
        BeginRenderer = [this] { UpdateRT(); };
}

engine::Camera* UIBlurControl::FirstNormalCamera() const {
    if (!normalCamera || normalCamera->cameras.Count() == 0) return nullptr;
    return normalCamera->cameras[0].get();
}

// Covers the scene camera and the normal cameras, not the panels' cameras, which go through
// ForEachPanelCamera.
void UIBlurControl::SetSceneCamerasTarget(engine::RenderTexture* target, bool enable) {
    if (engine::Camera* c = currentCamera.get()) {
        c->targetTexture(target);
        c->enabled(enable);
    }
    if (!normalCamera) return;
    for (size_t i = 0; i < normalCamera->cameras.Count(); ++i)
        if (engine::Camera* c = normalCamera->cameras[i].get()) {
            c->targetTexture(target);
            c->enabled(enable);
        }
}

bool UIBlurControl::SetOpen(bool open) {
    if (open) {
        // An already open blur keeps its texture when the panel changes, so a new scale counts
        // only after closing and reopening.
        if (!mRenderTexture.get()) {
            engine::Camera* first = FirstNormalCamera();
            // A 1920 x 1080 camera at scale 0.5 gives a 960 x 540 texture. Scale is held to 0.25
            // to 1, so the picture is never larger than the camera's.
            const float s = std::clamp(scale, 0.25f, 1.0f);
            const int32_t w = first ? int32_t(std::trunc(float(first->pixelWidth()) * s)) : 0;
            const int32_t h = first ? int32_t(std::trunc(float(first->pixelHeight()) * s)) : 0;
            if (w < 1 || h < 1) {
                // Logged once until an opening succeeds, since a panel may ask for the blur again
                // and again.
                if (!noSizeReported_)
                    Log::Error(
                        first ? "UIBlurControl: the first normal camera has no pixels; the blur stays off"
                              : "UIBlurControl: no normal camera to size the blur; the blur stays off");
                noSizeReported_ = true;
                return false;
            }
            mRenderTexture = CreateRenderTexture(w, h, 0, engine::RenderTextureFormat::RGB565);
            if (!mRenderTexture.get()) return false;
        }
        noSizeReported_ = false;
        engine::Skeletons::SetUpdateSpacing(SpineSpaceKey, SpineSpace);
        VirtualZUpdate::IsDisable.Set(1, true);
        ShadowUpdate::IsDisable.Set(1, true);

        ICamera* scene = App::my() ? App::my()->currentCamera() : nullptr;
        engine::Camera* sceneCamera = scene ? scene->mainCamera() : nullptr;
        currentCamera = sceneCamera;
        // A bloom already switched off by this blur stays remembered when the
        // blur panel changes.
        engine::BloomEffect* b = sceneCamera ? sceneCamera->GetComponent<engine::BloomEffect>() : nullptr;
        // Only a bloom found switched on is remembered, so closing does not turn on one that was
        // off before the blur.
        if (b && b->enabled()) {
            b->enabled(false);
            bloom = b;
        } else if (!(b && bloom.get() == b)) {
            bloom = nullptr;
        }
        SetSceneCamerasTarget(nullptr, false);
        // Counting starts here and the first capture starts right away, so the picture does not
        // wait updateCount frames.
        frameCount = engine::Time::frameCount();
        if (BeginRenderer) BeginRenderer();
        return true;
    }

    // Closing also runs when nothing was opened, as from Awake, so each step copes with unset
    // handles.
    engine::Skeletons::SetUpdateSpacing(SpineSpaceKey, 0);
    VirtualZUpdate::IsDisable.Set(1, false);
    ShadowUpdate::IsDisable.Set(1, false);
    // The pre-cull callback is one global slot; it is cleared here only while this controller has
    // a capture pending in it.
    if (preCullArmed_) {
        engine::Camera::onPreCull = nullptr;
        preCullArmed_ = false;
    }
    if (engine::Camera* c = currentCamera.get()) {
        c->enabled(true);
        c->targetTexture(nullptr);
    }
    currentCamera = nullptr;
    if (engine::BloomEffect* b = bloom.get()) b->enabled(true);
    bloom = nullptr;
    if (normalCamera)
        for (size_t i = 0; i < normalCamera->cameras.Count(); ++i)
            if (engine::Camera* c = normalCamera->cameras[i].get()) {
                c->enabled(true);
                c->targetTexture(nullptr);
            }
    ReleaseTextures();
    if (engine::RawImage* bg = blurBG.get()) bg->SetTexture(nullptr);
    if (ICamera* scene = App::my() ? App::my()->currentCamera() : nullptr;
        scene && scene->currentState() == 1) {
        // The state ends at 1 as before but passes through 0, so it is set anew after the camera's
        // switch and target were reset above.
        scene->currentState(0);
        scene->currentState(1);
    }
    return true;
}

void UIBlurControl::ReleaseTexture(engine::Handle<engine::RenderTexture>& texture) {
    // Only a texture taken from the temporary pool goes back to it; the handle is cleared in
    // either case.
    if (engine::RenderTexture* t = texture.get(); t && t->isTemporary())
        engine::RenderTexture::ReleaseTemporary(t);
    texture = nullptr;
}

void UIBlurControl::ReleaseTextures() {
    ReleaseTexture(mRenderTexture);
    ReleaseTexture(mTempRT);
}

void UIBlurControl::CustomLateUpdate() {
    // A capture whose controller camera was not drawn (switched off or gone)
    // still ends: its texture goes back to the pool.
    const int32_t frame = engine::Time::frameCount();
    // A capture armed in this same frame is still waiting for its render pass and is left alone.
    if (preCullArmed_ && armedFrame_ != frame) FinishAutoCapture();
    const int32_t d = frame - frameCount;
    auto passes = [] {
        VirtualZUpdate::ManualUpdate();
        if (ShadowUpdate::IsForceUpdate.isZero()) ShadowUpdate::ManualUpdate();
    };
    // With updateCount 3 and a capture at frame 100, frame 101 does nothing, 102 runs the paused
    // depth and shadow passes for AutoRender, and 103 captures again. ManualRender runs those
    // passes in the capture step itself, just before drawing. SetUpdateRTNow zeroes frameCount,
    // which makes d the full frame number and so brings the capture forward to the next late step.
    if (d >= updateCount) {
        if (renderModel == RenderModel::ManualRender) passes();
        if (BeginRenderer) BeginRenderer();
        frameCount = frame;
    } else if (renderModel == RenderModel::AutoRender && d == updateCount - 1) {
        passes();
    }
}

void UIBlurControl::ForEachPanelCamera(const std::function<void(engine::Camera*, bool)>& action) {
    UISystem* ui = uiSystem.get();
    UIPanelBase* blur = currentPanel_.get();
    if (!ui || !blur) return;
    // A copy: an action may change what the manager lists.
    const UIPanelBase::PanelList panels = ui->currentShowPanels;
    // With panels A, B (full screen), C and the blur panel, a is 3 and b is 1: A gets false, B and
    // C get true. Without a full-screen panel b stays 0 and all panels below the blur are
    // captured. If the blur panel is not listed, a stays -1 and no camera is visited.
    int32_t a = -1;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] == blur) a = int32_t(i);
    int32_t b = 0;
    for (int32_t i = a - 1; i >= 0; --i)
        if (engine::IsAlive(panels[size_t(i)]) && panels[size_t(i)]->isFullScreen &&
            !panels[size_t(i)]->temporaryHide()) {
            b = i;
            break;
        }
    auto each = [&](int32_t from, int32_t to, bool flag) {
        for (int32_t i = from; i < to; ++i) {
            UIPanelBase* p = panels[size_t(i)];
            if (!engine::IsAlive(p) || p->temporaryHide()) continue;
            // Copied before the action runs, so the log message does not need the panel
            // afterwards.
            const std::string name = p->name();
            p->cameraPanelDepth.EachPanel([&](engine::Camera* c) {
                // Caught for each camera, so one failing camera does not keep the others from
                // being switched or restored.
                try {
                    action(c, flag);
                } catch (...) {
                    Log::Exception(std::current_exception());
                    Log::Error("ForEachPanelCamera panel:" + name +
                               (flag ? " true error!" : " false error!"));
                }
            });
        }
    };
    each(0, b, false);
    each(b, a, true);
}

void UIBlurControl::CameraEnable() {
    // The callback sits in a global slot and may outlive this object, so it holds a handle and
    // does nothing once the controller is gone.
    engine::Handle<UIBlurControl> self(this);
    engine::Camera::onPreCull = [self](engine::Camera* c) {
        if (UIBlurControl* me = self.get()) me->OnCameraPreCull(c);
    };
    preCullArmed_ = true;
    armedFrame_ = engine::Time::frameCount();
    engine::RenderTexture* target = mRenderTexture.get();
    if (engine::RawImage* bg = blurBG.get()) bg->SetTexture(target);
    if (!target) {
        Log::Error("UIBlurControl: the blurred texture is gone; capture skipped");
        return;
    }
    if (!mTempRT.get())
        mTempRT =
            CreateRenderTexture(target->width(), target->height(), 24, engine::RenderTextureFormat::ARGB32);
    // Enabled cameras with a target draw themselves in this frame's render pass; nothing is drawn
    // here.
    SetSceneCamerasTarget(mTempRT.get(), true);
    ForEachPanelCamera(activeCamera);
    if (engine::RawImage* bg = blurBG.get(); bg && !bg->GetTexture()) bg->SetTexture(mTempRT.get());
}

void UIBlurControl::OnCameraPreCull(engine::Camera* camera) {
    // The callback fires for other cameras too. Waiting for the controller's own camera means the
    // captured picture is blurred just before that camera draws it.
    if (camera != mainCamera_.get()) return;
    FinishAutoCapture();
}

void UIBlurControl::FinishAutoCapture() {
    preCullArmed_ = false;
    engine::Camera::onPreCull = nullptr;
    engine::RenderTexture* temp = mTempRT.get();
    engine::RenderTexture* target = mRenderTexture.get();
    // A failed blur is logged and not passed on, because the cameras must still be switched off
    // and the texture released below.
    try {
        if (temp && target) {
            if (engine::Material* m = blurMat.get())
                ScalableBlur::Blur(temp, target, blurIteration, blurRadius, m, hsvMat.get());
            else
                engine::RenderPass::Blit(temp, target, hsvMat.get());
        }
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    SetSceneCamerasTarget(nullptr, false);
    // The flag is ignored: cameras on both sides of the covering panel are switched off and lose
    // their target before that texture goes back to the pool.
    ForEachPanelCamera([this](engine::Camera* c, bool) { recoverCamera(c); });
    ReleaseTexture(mTempRT);
}

void UIBlurControl::UpdateRT() {
    engine::RenderTexture* target = mRenderTexture.get();
    if (engine::RawImage* bg = blurBG.get()) bg->SetTexture(target);
    if (!target) {
        Log::Error("UIBlurControl: the blurred texture is gone; capture skipped");
        return;
    }
    engine::Material* blur = blurMat.get();
    engine::Material* hsv = hsvMat.get();
    // With no material to apply, the cameras draw straight into the shown texture and the
    // temporary is saved.
    if (!blur && !hsv) {
        DrawInto(target);
        return;
    }
    // Local to this call, unlike mTempRT, because a manual capture begins and ends here.
    engine::RenderTexture* temp =
        CreateRenderTexture(target->width(), target->height(), 24, engine::RenderTextureFormat::ARGB32);
    if (!temp) return;
    try {
        DrawInto(temp);
        if (blur)
            ScalableBlur::Blur(temp, target, blurIteration, blurRadius, blur, hsv);
        else
            engine::RenderPass::Blit(temp, target, hsv);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    engine::RenderTexture::ReleaseTemporary(temp);
}

void UIBlurControl::DrawInto(engine::RenderTexture* target) {
    auto draw = [](engine::Camera* c) {
        if (RendererCamera) RendererCamera(c);
    };
    // The cameras get the target but stay disabled, so only the calls to draw below render them.
    // Scene camera, normal cameras and panels follow in that order, each drawing over the earlier
    // ones.
    SetSceneCamerasTarget(target, false);
    if (engine::Camera* c = currentCamera.get(); c && c->sceneObject()->activeInHierarchy()) draw(c);
    if (normalCamera)
        for (size_t i = 0; i < normalCamera->cameras.Count(); ++i)
            if (engine::Camera* c = normalCamera->cameras[i].get();
                c && c->sceneObject()->activeInHierarchy())
                draw(c);
    ForEachPanelCamera([&](engine::Camera* c, bool capture) {
        c->enabled(false);
        // Panels below the covering one are only switched off, as their picture would be hidden
        // anyway.
        if (!capture) return;
        c->targetTexture(target);
        draw(c);
        // Off between captures; the texture may be a temporary.
        c->targetTexture(nullptr);
    });
    // Clears the targets before the caller releases or reads the texture.
    SetSceneCamerasTarget(nullptr, false);
}

}  // namespace BF
