/*
 * Keeps a camera's lens and target settings, converts points between world, viewport and screen
 * space, and tests boxes against the view. The conversions share one chain: the target's size and
 * the normalised rect give the pixel rect, which gives the aspect unless one was set. A file-wide
 * registry holds handles to cameras: enabling adds one, destroying removes it, and CollectCameras
 * prunes, filters and sorts the list into drawing order.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/log/Report.h"
#include "engine/math/Mathf.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/system/Screen.h"

namespace engine {

namespace {

struct Cameras {
    std::vector<Handle<Camera>> live;  // every camera made, pruned as they go
    uint64_t nextOrder = 0;
    Handle<Camera> current;
};
// Built on first use, so a camera constructed during static initialisation still finds it ready.
Cameras& C() {
    static Cameras c;
    return c;
}

}  // namespace

std::function<void(Camera*)> Camera::onPreCull;
std::function<void(Camera*)> Camera::onPreRender;
std::function<void(Camera*)> Camera::onPostRender;

// Numbered at construction, not on enabling, so switching a camera off and on keeps its place
// among equal depths.
Camera::Camera() : creationOrder_(++C().nextOrder) {}

// Disabling leaves the entry in the list, so a camera enabled again must be looked up first or it
// would be listed, and collected, twice.
void Camera::OnEnable() {
    auto& live = C().live;
    for (auto& h : live)
        if (h.get() == this) return;
    live.emplace_back(this);
}
void Camera::OnDisable() {}
void Camera::OnDestroy() {
    auto& live = C().live;
    live.erase(std::remove_if(live.begin(), live.end(), [this](const Handle<Camera>& h) { return !h || h.get() == this; }),
               live.end());
}

// The limits keep the tangent of the half angle usable: 0 would make the projection divide by
// zero, and 180 would put the half angle at 90 degrees.
void Camera::fieldOfView(float v) noexcept { fieldOfView_ = std::clamp(v, 0.00001f, 179.0f); }

// Clamps the edges, not the size: x 0.5 with width 1 becomes 0.5 to 1, so the width shrinks to
// 0.5.
void Camera::rect(Rect r) noexcept {
    float x0 = std::clamp(r.xMin(), 0.0f, 1.0f), y0 = std::clamp(r.yMin(), 0.0f, 1.0f);
    float x1 = std::clamp(r.xMax(), 0.0f, 1.0f), y1 = std::clamp(r.yMax(), 0.0f, 1.0f);
    rect_ = Rect::MinMaxRect(x0, y0, x1, y1);
}

Vector2 Camera::targetSize() const {
    if (auto* t = targetTexture()) return {static_cast<float>(t->width()), static_cast<float>(t->height())};
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

// A rect of (0.5, 0, 0.5, 1) on a 1920 by 1080 target gives (960, 0, 960, 1080).
Rect Camera::pixelRect() const {
    Vector2 s = targetSize();
    return {rect_.x * s.x, rect_.y * s.y, rect_.width * s.x, rect_.height * s.y};
}

void Camera::pixelRect(Rect r) {
    Vector2 s = targetSize();
    // An empty target has no fractions to divide into, so the old rect stays.
    if (s.x <= 0 || s.y <= 0) return;
    rect(Rect(r.x / s.x, r.y / s.y, r.width / s.x, r.height / s.y));
}

int32_t Camera::pixelWidth() const { return static_cast<int32_t>(std::lround(pixelRect().width)); }
int32_t Camera::pixelHeight() const { return static_cast<int32_t>(std::lround(pixelRect().height)); }

void Camera::aspect(float value) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(value > 0) || !std::isfinite(value)) {
        ReportError("Camera '{0}': an aspect must be a finite number above 0, not {1}", name(), value);
        return;
    }
    aspect_ = value;
}

// A set aspect wins and no longer follows the target's size. Otherwise it is worked out on each
// call, with 1 for an empty pixel rect so that the projection never divides by zero on its
// account.
float Camera::aspect() const {
    if (aspect_ > 0) return aspect_;
    Rect r = pixelRect();
    return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

RenderTexture* Camera::targetTexture() const { return dynamic_cast<RenderTexture*>(target_.get()); }
void Camera::targetTexture(RenderTexture* t) { target_ = t; }

// The creation order is not copied, so the camera keeps its own rank among equal depths. A set
// aspect comes along, and the target texture is shared, not duplicated.
void Camera::CopyFrom(const Camera* other) {
    if (!engine::IsAlive(other)) {
        ReportError("Camera.CopyFrom: the camera to copy is null or destroyed");
        return;
    }
    if (other == this) return;
    orthographic_ = other->orthographic_;
    orthographicSize_ = other->orthographicSize_;
    fieldOfView_ = other->fieldOfView_;
    nearClipPlane_ = other->nearClipPlane_;
    farClipPlane_ = other->farClipPlane_;
    rect_ = other->rect_;
    depth_ = other->depth_;
    cullingMask_ = other->cullingMask_;
    clearFlags_ = other->clearFlags_;
    backgroundColor_ = other->backgroundColor_;
    target_ = other->target_;
    aspect_ = other->aspect_;
    allowHDR = other->allowHDR;
    allowMSAA = other->allowMSAA;
}

void Camera::Render() { RenderPass::RenderCamera(this, true); }
void Camera::RenderDontRestore() { RenderPass::RenderCamera(this, false); }

// Scale is fixed at one, so a scaled object does not stretch its camera's view.
Matrix4x4 Camera::cameraToWorldMatrix() const {
    const Transform* t = transform();
    return Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
}

Matrix4x4 Camera::worldToCameraMatrix() const { return cameraToWorldMatrix().inverse(); }

// Maps the near plane to clip depth -1 and the far plane to 1. In perspective with n = 1 and f =
// 3, m22 is 2 and m23 is -3: z = 1 gives (2 - 3) / 1 = -1, and z = 3 gives (6 - 3) / 3 = 1.
Matrix4x4 Camera::projectionMatrix() const {
    Matrix4x4 p;
    float n = nearClipPlane_, f = farClipPlane_;
    float a = aspect();
    float depth = f - n != 0 ? f - n : 1e-6f;
    if (orthographic_) {
        float s = orthographicSize_ != 0 ? orthographicSize_ : 1e-6f;
        p.m00 = 1.0f / (s * a);
        p.m11 = 1.0f / s;
        p.m22 = 2.0f / depth;
        p.m23 = -(f + n) / depth;
        p.m33 = 1.0f;
    } else {
        float c = 1.0f / std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f);
        p.m00 = c / a;
        p.m11 = c;
        p.m22 = (f + n) / depth;
        p.m23 = -2.0f * f * n / depth;
        // Clip w becomes the camera-space z, so dividing by it shrinks distant things. IsVisible
        // tells the two projections apart by this bottom row.
        p.m32 = 1.0f;
    }
    return p;
}

Matrix4x4 Camera::viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

// The returned z is the distance along the camera's forward axis, not clip depth;
// ViewportToWorldPoint needs it to go back. With a 90 degree view and aspect 1, camera-space (1,
// 0, 2) gives x = 1 / 2, hence (0.75, 0.5, 2).
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 c = worldToCameraMatrix().MultiplyPoint3x4(world);
    float x, y;
    if (orthographic_) {
        float s = orthographicSize_;
        x = c.x / (s * aspect());
        y = c.y / s;
    } else {
        float t = std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f);
        float z = c.z != 0 ? c.z : 1e-20f;
        x = c.x / (z * t * aspect());
        y = c.y / (z * t);
    }
    return {(x + 1.0f) * 0.5f, (y + 1.0f) * 0.5f, c.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    float x = v.x * 2.0f - 1.0f, y = v.y * 2.0f - 1.0f;
    Vector3 c;
    if (orthographic_) {
        c = {x * orthographicSize_ * aspect(), y * orthographicSize_, v.z};
    } else {
        float t = std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f);
        // The view widens with depth, so x and y scale by v.z; at depth 0 every viewport point
        // falls on the camera's position.
        c = {x * v.z * t * aspect(), y * v.z * t, v.z};
    }
    return cameraToWorldMatrix().MultiplyPoint3x4(c);
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    return {r.width != 0 ? (s.x - r.x) / r.width : 0.0f, r.height != 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

// Starts on the near plane. Orthographic rays all run parallel to forward; a perspective ray takes
// its direction from a second point one unit deeper under the same viewport position.
Ray Camera::ViewportPointToRay(Vector3 v) const {
    Vector3 origin = ViewportToWorldPoint(Vector3(v.x, v.y, nearClipPlane_));
    if (orthographic_) return Ray(origin, transform()->forward());
    Vector3 far = ViewportToWorldPoint(Vector3(v.x, v.y, nearClipPlane_ + 1.0f));
    return Ray(origin, far - origin);
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

bool Camera::IsVisible(const Bounds& b, const Matrix4x4& vp) {
    if (vp.m30 == 0 && vp.m31 == 0 && vp.m32 == 0 && vp.m33 == 1) {
        // Affine (orthographic): the box's clip-space extent from its centre and half sizes.
        const Vector3 c = b.center, e = b.extents;
        float cx = vp.m00 * c.x + vp.m01 * c.y + vp.m02 * c.z + vp.m03;
        float cy = vp.m10 * c.x + vp.m11 * c.y + vp.m12 * c.z + vp.m13;
        float cz = vp.m20 * c.x + vp.m21 * c.y + vp.m22 * c.z + vp.m23;
        // Absolute values give the farthest reach of any corner along each clip axis, so the signs
        // of a rotated matrix cannot cancel out.
        float ex = std::abs(vp.m00) * e.x + std::abs(vp.m01) * e.y + std::abs(vp.m02) * e.z;
        float ey = std::abs(vp.m10) * e.x + std::abs(vp.m11) * e.y + std::abs(vp.m12) * e.z;
        float ez = std::abs(vp.m20) * e.x + std::abs(vp.m21) * e.y + std::abs(vp.m22) * e.z;
        // NaN compares false: such a box counts as visible and the rasteriser refuses it.
        return !(cx - ex > 1 || cx + ex < -1 || cy - ey > 1 || cy + ey < -1 || cz - ez > 1 || cz + ez < -1);
    }
    Vector3 mn = b.min(), mx = b.max();
    // Outside when all eight corners lie beyond one plane of the clip volume.
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: 5 is binary 101, so max x, min y, max z.
        Vector4 p(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z, 1.0f);
        Vector4 c = vp * p;
        // Compared with w rather than divided by it, since w can be zero or negative for corners
        // at or behind the camera.
        outside[0] += c.x < -c.w;
        outside[1] += c.x > c.w;
        outside[2] += c.y < -c.w;
        outside[3] += c.y > c.w;
        outside[4] += c.z < -c.w;
        outside[5] += c.z > c.w;
    }
    // A box can miss the view without all its corners being beyond a single plane; it then counts
    // as visible, so the test errs towards drawing.
    for (int k : outside)
        if (k == 8) return false;
    return true;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    CollectCameras(out);
    return out;
}

void Camera::CollectCameras(std::vector<Camera*>& out) {
    out.clear();
    auto& live = C().live;
    live.erase(std::remove_if(live.begin(), live.end(), [](const Handle<Camera>& h) { return !h; }), live.end());
    for (auto& h : live) {
        Camera* c = h.get();
        if (c && c->isActiveAndEnabled()) out.push_back(c);
    }
    // A NaN depth has no place among the others: such cameras come last.
    // Creation orders differ, so the order is total (and the sort takes no buffer).
    auto depthOf = [](const Camera* c) {
        // std::sort needs a consistent order, which raw NaN comparisons would break.
        return std::isnan(c->depth_) ? std::numeric_limits<float>::infinity() : c->depth_;
    };
    // Cameras that draw into a texture come before those that draw on the
    // screen, so a screen camera shows a texture drawn this frame.
    std::sort(out.begin(), out.end(), [&](const Camera* a, const Camera* b) {
        // This outranks depth: a texture camera at depth 5 precedes a screen camera at depth -1. A
        // handle whose texture is gone counts as the screen.
        const bool ta = a->target_.get() != nullptr, tb = b->target_.get() != nullptr;
        if (ta != tb) return ta;
        if (depthOf(a) != depthOf(b)) return depthOf(a) < depthOf(b);
        return a->creationOrder_ < b->creationOrder_;
    });
}

int32_t Camera::allCamerasCount() { return static_cast<int32_t>(allCameras().size()); }

// The first match in drawing order wins, so a tagged camera with a target texture is chosen before
// a tagged screen camera.
Camera* Camera::main() {
    for (Camera* c : allCameras())
        if (c->sceneObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

Camera* Camera::current() { return C().current.get(); }

// Defined here because the registry is local to this file. The handle does not keep the camera
// alive.
void RenderPass::SetCurrentCamera(Camera* c) { C().current = c; }

}  // namespace engine
