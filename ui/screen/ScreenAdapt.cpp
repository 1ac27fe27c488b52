/*
 * Resizes UI elements when the screen, or an element they follow, changes size. ScreenEvent polls
 * the screen size and broadcasts OnScreenResize to its subtree, where ScreenFull, AspectFullScreen
 * and AutoScaling receive it through their message tables; the first two put the work off to later
 * frames, the third sizes at once. These three scale a picture at a fixed aspect until it covers
 * its target, letting the longer side stick out. ScreenAdaptive and uAnchor ignore the broadcast
 * and reapply their layout on each late update, while SizeScale polls the screen size itself.
 */
#include "ui/screen/ScreenAdapt.h"

#include <cmath>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/UtilityTexture.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RawImage.h"
#include "runtime/Builder.h"
#include "runtime/Routine.h"

namespace BF {

using engine::RectTransform;
using engine::Vector2;
using Axis = engine::RectTransform::Axis;

// The flag is set on the first fault and not cleared here, so per-frame retries and repeated
// resizes do not flood the log. A later fault with another text is dropped too.
void detail::LogOnce::Error(const std::string& text) {
    if (logged) return;
    logged = true;
    Log::Error(text);
}

namespace {

// A canvas scale factor that can divide; 0 when there is none.
float ScaleOf(const engine::Graphic* g) {
    // A missing graphic or canvas ends up as 0, and so does a negative, infinite or NaN factor, so
    // callers need only one test against 0.
    const engine::Canvas* c = g ? g->canvas() : nullptr;
    const float s = c ? c->scaleFactor() : 0.0f;
    return std::isfinite(s) && s > 0 ? s : 0.0f;
}

// Rejects NaN, infinities and magnitudes of ten million or more before they reach a rectangle.
// Zero and negative values pass, so callers that divide test for zero themselves.
bool Sizable(float v) {
    return std::isfinite(v) && std::fabs(v) < 1e7f;
}

void SetSize(RectTransform* rt, float w, float h) {
    rt->SetSizeWithCurrentAnchors(Axis::Horizontal, w);
    rt->SetSizeWithCurrentAnchors(Axis::Vertical, h);
}

}  // namespace

// ---- ScreenEvent -------------------------------------------------------------

void ScreenEvent::GetScreenSize(int& w, int& h) {
    w = engine::Screen::width();
    h = engine::Screen::height();
}

// Recording the size here means the first CustomUpdate raises nothing unless the screen has
// changed since.
void ScreenEvent::Awake() {
    instance = this;
    GetScreenSize(mWidth, mHeight);
}

// The instance is cleared only while it still points here: a ScreenEvent created later has put
// itself there in Awake and must stay registered.
void ScreenEvent::OnDestroy() {
    notifyOwner_.Cancel(notify_);
    if (instance.get() == this) instance = nullptr;
}

void ScreenEvent::CustomUpdate() {
    int w = 0, h = 0;
    GetScreenSize(w, h);
    if (w == mWidth && h == mHeight) return;
    // Stored before Notify, so listeners that read these fields see the new size and the next
    // update finds no difference.
    mWidth = w, mHeight = h;
    Notify();
}

void ScreenEvent::Notify() {
    // The broadcast comes first and does not need the timer manager; without a manager only
    // onScreenResize is lost.
    BroadcastMessage("OnScreenResize");
    const auto& timers = TimerMgrObj::Instance();
    if (!timers) {
        Log::Error("ScreenEvent.Notify: no frame-callback manager, onScreenResize is not raised");
        return;
    }
    // Dropping the callback still pending merges several resizes in quick succession into one
    // onScreenResize.
    notifyOwner_.Cancel(notify_);
    notify_ = timers->AddUpdate([self = engine::Handle<ScreenEvent>(this)] {
        if (ScreenEvent* s = self.get()) s->onScreenResize.Invoke();
    });
    notifyOwner_.Issued();
}

// ---- ScreenFull --------------------------------------------------------------

const engine::MessageTable* ScreenFull::messageTable() const {
    // OnScreenResize is an ordinary method, not a virtual one, so this entry is what connects it
    // to ScreenEvent's broadcast.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<ScreenFull>(Behaviour::messageTable())
            .Add("OnScreenResize", &ScreenFull::OnScreenResize)
            .Build();
    return &table;
}

// An inactive object starts no coroutine; it catches up when OnEnable asks for a refresh.
// Overlapping calls are not cancelled, but each Refresh computes the size afresh, so a repeated
// run gives the same result.
void ScreenFull::RefreshScreen(int cnt) {
    if (!sceneObject()->activeInHierarchy()) return;
    // The handle and the count are parameters, not captures: a coroutine copies its parameters
    // into its own frame, while captures would die with this temporary lambda at the end of the
    // statement. The handle is checked after the wait because the component may be gone by then.
    StartCoroutine([](engine::Handle<ScreenFull> self, int frames) -> rt::Routine {
        for (int i = 0; i < frames; ++i) co_yield nullptr;
        if (ScreenFull* s = self.get()) s->Refresh();
    }(this, cnt));
}

void ScreenFull::Refresh() {
    engine::Graphic* g = image.get();
    if (!g) return;
    const float s = ScaleOf(g);
    if (s == 0) {
        bad_.Error("ScreenFull: " + sceneObject()->name() +
                   " has no canvas scale factor to divide by; left as it is");
        return;
    }
    // The screen in canvas units: 1920 pixels at a scale factor of 1.5 are 1280 units.
    const float A = float(engine::Screen::width()) / s, B = float(engine::Screen::height()) / s;
    float c = A, d = B;
    // The explicit size counts only when both numbers are set; then come the sprite's rectangle
    // and the raw texture. With none of these the picture counts as screen-sized, and the element
    // just fills the screen.
    if (width != 0 && height != 0) {
        c = float(width), d = float(height);
    } else if (auto* im = dynamic_cast<engine::Image*>(g); im && im->GetSprite()) {
        const engine::Rect r = im->GetSprite()->rect();
        c = r.width, d = r.height;
    } else if (auto* raw = dynamic_cast<engine::RawImage*>(g); raw && raw->GetTexture()) {
        c = float(raw->GetTexture()->width()), d = float(raw->GetTexture()->height());
    }
    if (c == 0 || d == 0 || !Sizable(c) || !Sizable(d)) {
        bad_.Error("ScreenFull: " + sceneObject()->name() + " has a picture side of 0; left as it is");
        return;
    }
    // E is the width when the height fits, F the height when the width fits; the pair that covers
    // both sides wins. On a 1920 x 1080 screen at scale 1, a 2000 x 1000 picture gives E = 2160
    // and becomes 2160 x 1080, while a square one gives E = 1080, too narrow, and becomes 1920 x
    // 1920.
    const float E = B * c / d, F = A * d / c;
    auto* rt = g->rectTransform();
    if (!rt || !Sizable(E) || !Sizable(F)) return;
    if (E >= A)
        rt->sizeDelta = Vector2(E, B);
    else
        rt->sizeDelta = Vector2(A, F);
}

// ---- AspectFullScreen ----------------------------------------------------------

const engine::MessageTable* AspectFullScreen::messageTable() const {
    static const engine::MessageTable table =
        engine::MessageTable::Builder<AspectFullScreen>(Behaviour::messageTable())
            .Add("OnScreenResize", &AspectFullScreen::OnScreenResize)
            .Build();
    return &table;
}

// A graphic assigned from outside is kept, otherwise the object's own is taken. With neither, the
// component switches itself off.
void AspectFullScreen::Start() {
    if (!graphic) graphic = GetComponent<engine::Graphic>();
    if (!graphic) enabled(false);
}

void AspectFullScreen::OnDestroy() {
    retryOwner_.Cancel(retry_);
}

void AspectFullScreen::NextRefresh() {
    const auto& timers = TimerMgrObj::Instance();
    if (!timers) {
        Log::Error("AspectFullScreen.NextRefresh: no frame-callback manager");
        return;
    }
    // Keeps a single retry loop per component: a resize during the wait replaces the loop already
    // running.
    retryOwner_.Cancel(retry_);
    // Until sized; also ends once the component is gone or has no graphic
    // left (it has disabled itself then).
    retry_ = timers->AddUpdate([self = engine::Handle<AspectFullScreen>(this)]() -> bool {
        AspectFullScreen* a = self.get();
        if (!a) return false;
        // The callback's answer means "call again", the reverse of Refresh's "done", hence the
        // inversion.
        if (a->Refresh()) return false;
        return bool(a->graphic);
    });
    retryOwner_.Issued();
}

bool AspectFullScreen::Refresh() {
    engine::Graphic* g = graphic.get();
    if (!g) {
        enabled(false);
        return false;
    }
    engine::Texture* tex = g->mainTexture();
    auto* im = dynamic_cast<engine::Image*>(g);
    // The empty sprite's texture counts as a placeholder: while the graphic shows it, the answer
    // is false and the retry goes on.
    engine::Sprite* empty = Utility::GetEmptySprite();
    const engine::Texture* placeholder = empty ? empty->texture() : nullptr;
    // An image without a sprite draws the white texture: its picture is not there yet.
    if (!tex || tex == placeholder || (im && !im->GetSprite())) return false;
    if (auto* raw = dynamic_cast<engine::RawImage*>(g); raw && !raw->GetTexture()) return false;
    float w = float(tex->width()), h = float(tex->height());
    // A sprite may cover only part of its texture, so for an image the sprite's rectangle decides
    // the aspect.
    if (im && im->GetSprite()) {
        const engine::Rect r = im->GetSprite()->rect();
        w = r.width, h = r.height;
    }
    w = std::trunc(w), h = std::trunc(h);
    float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
    const engine::Canvas* canvas = g->canvas();
    // A canvas with a world camera is measured by that camera's pixels, which can differ from the
    // screen's.
    if (const engine::Camera* cam = canvas ? canvas->worldCamera() : nullptr)
        sw = float(cam->pixelWidth()), sh = float(cam->pixelHeight());
    const float s = ScaleOf(g);
    if (s == 0 || w == 0 || h == 0) {
        bad_.Error("AspectFullScreen: " + sceneObject()->name() +
                   (s == 0 ? " has no canvas scale factor to divide by" : " has a picture side of 0") +
                   "; left as it is");
        return true;  // nothing to wait for
    }
    // Fits the height first and switches to the width if that leaves a gap. With 1920 x 1080
    // pixels at scale 1.5, W is 1280 and H is 720: a 2000 x 1000 picture gets n = 1440 and stays
    // 1440 x 720, while a square one gets n = 720, below W, and becomes 1280 x 1280.
    const float H = std::trunc(sh / s), W = std::trunc(sw / s);
    float n = std::trunc(w / h * H), m = H;
    if (n < W) {
        m = std::trunc(h / w * W);
        n = W;
    }
    RectTransform* rt = g->rectTransform();
    // Answers true although nothing was sized, so NextRefresh stops instead of trying again each
    // frame.
    if (!rt || !Sizable(n) || !Sizable(m)) return true;
    // With anchors and pivot in the middle, a position of zero centres the element and the
    // overflow is split evenly between opposite sides.
    rt->anchorMin = Vector2(0.5f, 0.5f);
    rt->anchorMax = Vector2(0.5f, 0.5f);
    rt->pivot = Vector2(0.5f, 0.5f);
    rt->anchoredPosition = Vector2(0, 0);
    SetSize(rt, n, m);
    return true;
}

// ---- AutoScaling -----------------------------------------------------------------

const engine::MessageTable* AutoScaling::messageTable() const {
    static const engine::MessageTable table =
        engine::MessageTable::Builder<AutoScaling>(Behaviour::messageTable())
            .Add("OnScreenResize", &AutoScaling::OnScreenResize)
            .Build();
    return &table;
}

void AutoScaling::Start() {
    graphic = GetComponent<engine::Graphic>();
    engine::Transform* p = transform()->parent();
    // Stays empty when there is no parent or it is not a RectTransform; OnScreenResize then does
    // nothing.
    parent = p ? dynamic_cast<RectTransform*>(p) : nullptr;
    // The first sizing waits one frame. The handle is a parameter for the same reason as in
    // ScreenFull::RefreshScreen.
    StartCoroutine([](engine::Handle<AutoScaling> self) -> rt::Routine {
        co_yield nullptr;
        if (AutoScaling* a = self.get()) a->OnScreenResize();
    }(this));
}

void AutoScaling::OnScreenResize() {
    engine::Graphic* g = graphic.get();
    RectTransform* p = parent.get();
    if (!g || !p) return;
    // Going back to the native size first makes each call start from the picture's true aspect;
    // otherwise the truncation below would add up over several resizes.
    g->SetNativeSize();
    RectTransform* rt = g->rectTransform();
    if (!rt) return;
    const engine::Rect own = rt->rect(), par = p->rect();
    float a = own.width, b = own.height;
    const float c = par.width, e = par.height;
    // Both sides matter: a height of 0 breaks the ratio itself, and a width of 0 makes the ratio
    // 0, which the width step then divides by.
    if (b == 0 || a == 0) {
        bad_.Error("AutoScaling: " + sceneObject()->name() + " has a native side of 0; left as it is");
        return;
    }
    const float r = a / b;
    // Only enlarges: a picture already bigger than the parent keeps its native size. A 400 x 100
    // picture (r = 4) in a 1280 x 720 parent first becomes 1280 x 320, then, still too low, 2880 x
    // 720.
    if (a < c) {
        a = std::trunc(c);
        b = std::trunc(a / r);
    }
    if (e > b) {
        b = std::trunc(e);
        a = std::trunc(r * b);
    }
    if (!Sizable(a) || !Sizable(b)) return;
    SetSize(rt, a, b);
}

// ---- ScreenAdaptive --------------------------------------------------------------

void ScreenAdaptive::Awake() {
    rect = dynamic_cast<RectTransform*>(transform());
}

// Called on each late update, so a size or pivot set elsewhere lasts only until the next one.
void ScreenAdaptive::Set() {
    RectTransform* rt = rect.get();
    if (!rt) return;
    rt->pivot = Vector2(0.5f, 0.5f);
    SetSize(rt, size.x, size.y);
}

// ---- uAnchor ---------------------------------------------------------------------

RectTransform* uAnchor::self() {
    // Looked up on first use and again while the cache is empty, so it does not depend on Awake
    // having run.
    if (!cache) cache = dynamic_cast<RectTransform*>(transform());
    return cache.get();
}

void uAnchor::CustomLateUpdate() {
    RectTransform* target = rect.get();
    RectTransform* own = self();
    if (!target || !own) return;
    if (offsetType != OffsetType::Null) {
        Vector2 p = own->anchoredPosition();
        // Anchored positions are copied without converting between parents or anchors, so the two
        // elements line up only when they share both.
        const Vector2 to = target->anchoredPosition() + posOffset;
        if (offsetType == OffsetType::X || offsetType == OffsetType::XandY) p.x = to.x;
        if (offsetType == OffsetType::Y || offsetType == OffsetType::XandY) p.y = to.y;
        // Writes only on a real change, so a target at rest causes no position updates.
        if (p != own->anchoredPosition()) own->anchoredPosition = p;
    }
    const engine::Rect r = target->rect();
    // The offset is added to the target's size: a target 200 wide with sizeOffset.x of 20 makes
    // this element 220 wide. An axis that is not chosen keeps its size.
    switch (sizeType) {
        case SizeType::WithAndHeight:
            SetSize(own, r.width + sizeOffset.x, r.height + sizeOffset.y);
            break;
        case SizeType::Width:
            own->SetSizeWithCurrentAnchors(Axis::Horizontal, r.width + sizeOffset.x);
            break;
        case SizeType::Height:
            own->SetSizeWithCurrentAnchors(Axis::Vertical, r.height + sizeOffset.y);
            break;
        case SizeType::Null:
            break;
    }
}

}  // namespace BF

// ---- UI::SizeScale -------------------------------------------------------------------

namespace UI {

using engine::RectTransform;
using engine::Vector2;

RectTransform* SizeScale::rectTransform() const {
    return m_RectTransform.get();
}

void SizeScale::Awake() {
    m_RectTransform = dynamic_cast<RectTransform*>(transform());
    if (RectTransform* rt = m_RectTransform.get()) {
        // The base size and the offsets that produced it are taken together; CustomLateUpdate
        // needs the offsets to work out the base size for another screen.
        startSize = rt->rect().size();
        offsetMin = rt->offsetMin();
        offsetMax = rt->offsetMax();
    }
    BF::ScreenEvent::GetScreenSize(mWidth, mHeight);
}

void SizeScale::CustomLateUpdate() {
    int w = 0, h = 0;
    BF::ScreenEvent::GetScreenSize(w, h);
    if (w == mWidth && h == mHeight) return;
    mWidth = w, mHeight = h;
    RectTransform* rt = m_RectTransform.get();
    if (!rt) return;
    // Measures the base size anew: the offsets from Awake are put back for a moment, the resulting
    // size is read, and the current offsets return. With stretched anchors, offsets of 10 and -10
    // give a width of 980 in a parent of 1000 and 1180 in one of 1200. The anchors are not saved,
    // so this relies on them being the same as in Awake.
    const Vector2 nowMin = rt->offsetMin(), nowMax = rt->offsetMax();
    rt->offsetMin(offsetMin);
    rt->offsetMax(offsetMax);
    startSize = rt->rect().size();
    rt->offsetMin(nowMin);
    rt->offsetMax(nowMax);
}

// Judged by width alone: 300 over a base of 200 is 1.5, whatever the height.
float SizeScale::value() const {
    const RectTransform* rt = m_RectTransform.get();
    if (!rt || startSize.x == 0) return 0.0f;
    return rt->rect().width / startSize.x;
}

void SizeScale::value(float v) {
    RectTransform* rt = m_RectTransform.get();
    if (!rt) return;
    if (!std::isfinite(v)) {
        ::Log::Error("SizeScale.value: {0} is not a scale", v);
        return;
    }
    // Scales from the base, not from the current size, so setting 2 twice on a base width of 100
    // gives 200 both times. One factor for both axes keeps the base aspect.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, startSize.x * v);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, startSize.y * v);
}

}  // namespace UI

DURU_REGISTER_TYPES(RegisterScreenAdapt) {
    using namespace BF;
    engine::ComponentClass<ScreenEvent>(m, "BF.ScreenEvent")
        .Base<engine::Behaviour>()
        .Method("Notify", &ScreenEvent::Notify);
    engine::ComponentClass<ScreenFull>(m, "BF.ScreenFull")
        .Base<engine::Behaviour>()
        .Field("image", &ScreenFull::image)
        .Field("width", &ScreenFull::width)
        .Field("height", &ScreenFull::height)
        .Method("Refresh", &ScreenFull::Refresh)
        .Method("RefreshScreen", &ScreenFull::RefreshScreen);
    engine::ComponentClass<AspectFullScreen>(m, "BF.AspectFullScreen")
        .Base<engine::Behaviour>()
        .Field("graphic", &AspectFullScreen::graphic)
        .Method("Refresh", &AspectFullScreen::Refresh)
        .Method("NextRefresh", &AspectFullScreen::NextRefresh);
    engine::ComponentClass<AutoScaling>(m, "BF.AutoScaling")
        .Base<engine::Behaviour>()
        .Method("OnScreenResize", &AutoScaling::OnScreenResize);
    engine::ComponentClass<ScreenAdaptive>(m, "BF.ScreenAdaptive")
        .Base<engine::Behaviour>()
        .Field("size", &ScreenAdaptive::size)
        .Method("Set", &ScreenAdaptive::Set);
    rt::Enum<uAnchor::SizeType>(m, "BF.uAnchor+SizeType")
        .Value("Null", uAnchor::SizeType::Null)
        .Value("WithAndHeight", uAnchor::SizeType::WithAndHeight)
        .Value("Width", uAnchor::SizeType::Width)
        .Value("Height", uAnchor::SizeType::Height);
    rt::Enum<uAnchor::OffsetType>(m, "BF.uAnchor+OffsetType")
        .Value("Null", uAnchor::OffsetType::Null)
        .Value("X", uAnchor::OffsetType::X)
        .Value("Y", uAnchor::OffsetType::Y)
        .Value("XandY", uAnchor::OffsetType::XandY);
    engine::ComponentClass<uAnchor>(m, "BF.uAnchor")
        .Base<engine::Behaviour>()
        .Field("rect", &uAnchor::rect)
        .Field("posOffset", &uAnchor::posOffset)
        .Field("sizeOffset", &uAnchor::sizeOffset)
        .Field("sizeType", &uAnchor::sizeType)
        .Field("offsetType", &uAnchor::offsetType);
    // The C++ getter and setter share the name value, so Overload picks each by its parameter
    // list.
    engine::ComponentClass<UI::SizeScale>(m, "UI.SizeScale")
        .Base<engine::Behaviour>()
        .Field("startSize", &UI::SizeScale::startSize)
        .Property("value", rt::Overload<>(&UI::SizeScale::value), rt::Overload<float>(&UI::SizeScale::value));
}
