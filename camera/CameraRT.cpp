/*
 * Captures pictures with transparency by rendering the same view over white and over black and
 * working out colour and alpha from the difference. SetRenderViewer places the main camera and
 * Prepare builds the two child cameras with their textures; this must come before Render or
 * RenderNow. Render stores raw pixel pairs in caches, RenderNow returns one finished picture, and
 * SaveToPng repeats Render for a time. SaveNow then passes the cached pairs to worker threads that
 * reconstruct, encode and write them, while the coroutine waits on a shared count. StopWorkers
 * cancels and joins them.
 */
#include "camera/CameraRT.h"

#include <array>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/threads/MsgDispatcher.h"
#include "core/threads/ThreadDispatcher.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UITools.h"
#include "core/util/UtilityFile.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// The reconstruction for every red difference d = white − black (index
// d + 255) and black channel value: the formula worked out once per pair in
// single precision, so each pixel is four look-ups and stays bit-exact.
struct Reconstruction {
    // 511 rows for the differences -255 to 255, 256 entries each. One row serves red, green and
    // blue, since they share the pixel's alpha.
    std::array<std::array<uint8_t, 256>, 511> channel{};
    std::array<uint8_t, 511> alpha{};

    Reconstruction() {
        for (int d = -255; d <= 255; ++d) {
            // Over black a channel shows c × a, over white c × a + (1 - a), so the difference is 1
            // - a. Equal values (d = 0) mean opaque, a difference of 255 means fully transparent.
            float a = float(d) / -255.0f + 1.0f;
            // Red darker over white than over black gives a above 1, which no
            // pair of renders makes; it counts as opaque (a byte of 255, not
            // trunc(a × 255) wrapped round).
            if (a > 1.0f) a = 1.0f;
            auto& row = channel[size_t(d + 255)];
            // Exactly zero for d = 255, as -1 + 1 has no rounding error. The branch avoids
            // dividing by zero below and makes such a pixel all zeros.
            if (a == 0.0f) {
                row.fill(0);
                alpha[size_t(d + 255)] = 0;
                continue;
            }
            for (int v = 0; v < 256; ++v) {
                // Dividing by alpha undoes the darkening by the black background. Red 102 over
                // white and 51 over black give d = 51 and a = 0.8; then 51 / 255 / 0.8 = 0.25,
                // stored as 64. The clamp catches channels brighter than the alpha allows.
                float c = float(v) / 255.0f / a;
                c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
                row[size_t(v)] = uint8_t(std::nearbyint(c * 255.0f));
            }
            // Alpha is cut off while the colours above are rounded; changing either alters the
            // bytes of saved pictures.
            alpha[size_t(d + 255)] = uint8_t(int(a * 255.0f));
        }
    }
};

const Reconstruction& Table() {
    // The language makes the first initialisation of a local static thread-safe, which is needed
    // because several workers may ask for the table at once.
    static const Reconstruction table;
    return table;
}

// Counts its frame down once when the last stage holding it is gone, run or
// dropped, so no path of a frame leaves the save waiting.
struct FrameToken {
    // Copying is deleted so that one frame can't be counted down twice; SaveNow shares a token
    // through a shared_ptr instead.
    explicit FrameToken(std::shared_ptr<std::atomic<int32_t>> t) : total(std::move(t)) {}
    FrameToken(const FrameToken&) = delete;
    FrameToken& operator=(const FrameToken&) = delete;
    // Pairs with the acquire loads in SaveNow: once the coroutine reads the lower count, it also
    // sees what the worker wrote before.
    ~FrameToken() { total->fetch_sub(1, std::memory_order_acq_rel); }
    std::shared_ptr<std::atomic<int32_t>> total;
};

}  // namespace

// The flag is shared because queued jobs hold it themselves and must not reach back into the
// component.
CameraRT::CameraRT() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

// Does nothing if OnDestroy already stopped the workers.
CameraRT::~CameraRT() {
    StopWorkers();
}

// [SECTION] Reconstruction and read-back ------------------------------------------

bool CameraRT::WhiteAndBlackToColors(int32_t width, int32_t height, std::span<const engine::Color32> white,
                                     std::span<const engine::Color32> black,
                                     std::vector<engine::Color32>& out) {
    // The product is taken in 64 bits, as two large int32 sides would overflow. A side of 0 is
    // allowed and gives an empty picture with a result of true.
    if (width < 0 || height < 0 || int64_t(width) * int64_t(height) > int64_t(16384) * 16384) {
        Log::Error("CameraRT.WhiteAndBlackToColors: no picture of {0}x{1} pixels", width, height);
        out.clear();
        return false;
    }
    const size_t n = size_t(width) * size_t(height);
    // Longer inputs are accepted and their extra pixels ignored; shorter ones would be read past
    // their end.
    if (white.size() < n || black.size() < n) {
        Log::Error("CameraRT.WhiteAndBlackToColors: {0}x{1} pixels asked of pictures of {2} and {3} pixels",
                   width, height, white.size(), black.size());
        out.clear();
        return false;
    }
    const Reconstruction& t = Table();
    // Keeps the vector's capacity, so a caller passing the same one again usually needs no new
    // allocation.
    out.resize(n);
    engine::Color32* o = out.data();
    for (size_t j = 0; j < n; ++j) {
        const engine::Color32 w = white[j], b = black[j];
        // Alpha comes from red alone, which works because both backgrounds are grey tones and
        // shift the three channels alike. Adding 255 turns -255..255 into the index 0..510.
        const size_t d = size_t(int(w.r) - int(b.r) + 255);
        const auto& row = t.channel[d];
        o[j] = engine::Color32(row[b.r], row[b.g], row[b.b], t.alpha[d]);
    }
    return true;
}

std::vector<engine::Color32> CameraRT::WhiteAndBlackToColors(int32_t width, int32_t height,
                                                             std::span<const engine::Color32> white,
                                                             std::span<const engine::Color32> black) {
    // An empty vector stands for failure here, and also for a picture of zero pixels.
    std::vector<engine::Color32> out;
    WhiteAndBlackToColors(width, height, white, black, out);
    return out;
}

std::optional<std::vector<engine::Color32>> CameraRT::ToTexture2D(engine::RenderTexture* texture,
                                                                  engine::Texture2D* readBack) {
    if (!engine::IsAlive(texture) || !texture->IsCreated()) {
        Log::Error("CameraRT.ToTexture2D: the render texture is {0}",
                   engine::IsAlive(texture) ? "released" : "null");
        return std::nullopt;
    }
    // The sizes must agree because the whole render texture is read into the read-back texture
    // from its corner.
    if (!engine::IsAlive(readBack) || readBack->width() != texture->width() ||
        readBack->height() != texture->height()) {
        Log::Error("CameraRT.ToTexture2D: no read-back texture of {0}x{1}", texture->width(),
                   texture->height());
        return std::nullopt;
    }
    // ReadPixels reads the active render texture, so the active one is switched and put back
    // afterwards. Exceptions are caught inside, so the restoring line is reached on that path too.
    engine::RenderTexture* previous = engine::RenderTexture::active();
    std::optional<std::vector<engine::Color32>> result;
    try {
        engine::RenderTexture::active(texture);
        if (readBack->ReadPixels(engine::Rect(0, 0, float(texture->width()), float(texture->height())), 0, 0))
            result = readBack->GetPixels32();
        else
            Log::Error("CameraRT.ToTexture2D: the read-back of {0}x{1} failed", texture->width(),
                       texture->height());
    } catch (const std::exception& e) {
        Log::Exception(e);
        result.reset();
    }
    engine::RenderTexture::active(previous);
    return result;
}

// [SECTION] Preparing ----------------------------------------------------------------

engine::Camera* CameraRT::ChildCamera(const char* name, engine::Color background) {
    // Expects a living main camera; both SetRenderViewer overloads check it before they call
    // Prepare.
    engine::Camera* main = mainCamera.get();
    engine::SceneObject* child = nullptr;
    // Children from an earlier capture are found by name and reused, so repeated captures don't
    // pile up cameras.
    if (engine::Transform* t = main->transform()->Find(name)) child = t->sceneObject();
    if (!child) {
        child = UITools::AddChild(main->sceneObject());
        child->name(name);
    }
    auto* cam = child->GetComponent<engine::Camera>();
    if (!cam) cam = child->AddComponent<engine::Camera>();
    // Copied at every Prepare, so the pair picks up the main camera's present size and settings.
    // The overrides must come after it.
    cam->CopyFrom(main);
    // A solid clear whatever the main camera clears with: the pair must
    // differ by the background alone.
    cam->clearFlags(engine::CameraClearFlags::SolidColor);
    cam->backgroundColor(background);
    return cam;
}

bool CameraRT::Prepare(int32_t width, int32_t height) {
    engine::Camera* main = mainCamera.get();
    // Checked before Release, so a refused size leaves the earlier capture usable.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        Log::Error("CameraRT.SetRenderViewer: no capture of {0}x{1} pixels", width, height);
        return false;
    }
    Release();
    auto* white = engine::RenderTexture::GetTemporary(width, height, 24, engine::RenderTextureFormat::ARGB32);
    auto* black = engine::RenderTexture::GetTemporary(width, height, 24, engine::RenderTextureFormat::ARGB32);
    auto* read = engine::Texture2D::Create(width, height, engine::TextureFormat::ARGB32, "CameraRT.temp2d");
    // The three are needed together; if one is missing, those obtained are given back and the
    // handles stay null from Release.
    if (!white || !black || !read) {
        if (white) engine::RenderTexture::ReleaseTemporary(white);
        if (black) engine::RenderTexture::ReleaseTemporary(black);
        if (read) engine::Object::Destroy(read);
        return false;
    }
    whiteTexture = white;
    blackTexture = black;
    temp2d = read;
    engine::Camera* wc = ChildCamera("whiteCamera", engine::Color(1, 1, 1, 1));
    engine::Camera* bc = ChildCamera("blackCamera", engine::Color(0, 0, 0, 1));
    whiteCamera = wc;
    blackCamera = bc;
    for (auto [cam, target, depth] : {std::tuple{wc, white, 0.1f}, std::tuple{bc, black, 0.2f}}) {
        // The copied rect may cover just a part of the screen, but the texture has exactly the
        // capture's size, so the cameras fill it completely.
        cam->rect(engine::Rect(0, 0, 1, 1));
        cam->targetTexture(target);
        // Gives the three cameras different depths: main lowest, then white, then black.
        cam->depth(main->depth() + depth);
        cam->enabled(true);
    }
    if (engine::Material* m = material.get()) {
        m->SetTexture("_MainTex", white);
        m->SetTexture("_BlackTex", black);
    }
    return true;
}

bool CameraRT::SetRenderViewer(engine::Camera* sceneCamera, float xMin, float yMin, float xMax, float yMax,
                               float screen_width, float screen_height) {
    engine::Camera* main = mainCamera.get();
    if (!main || !engine::IsAlive(sceneCamera)) {
        Log::Error("CameraRT.SetRenderViewer: no {0}", main ? "scene camera" : "main camera");
        return false;
    }
    const float fw = xMax - xMin, fh = yMax - yMin;
    // The negated form also refuses NaN, and the screen sides must be positive because they are
    // divisors below.
    if (!(fw >= 1 && fh >= 1 && fw <= 16384 && fh <= 16384 && screen_width > 0 && screen_height > 0)) {
        Log::Error(
            "CameraRT.SetRenderViewer: the rectangle ({0}, {1})-({2}, {3}) on a screen of {4}x{5} gives no "
            "picture",
            xMin, yMin, xMax, yMax, screen_width, screen_height);
        return false;
    }
    // The middle of the screen rectangle becomes the world point the main camera is centred on.
    engine::Vector3 centre = sceneCamera->ScreenToWorldPoint({(xMin + xMax) / 2, (yMin + yMax) / 2, 0});
    centre.z = 0;
    main->transform()->position(centre);
    const int32_t width = int32_t(fw), height = int32_t(fh);
    // Shrinks the view in step with the rectangle so the scale stays the same. A rectangle of
    // 640x360 on a 1280x720 screen with size 5 gives 5 × 360 / 720 = 2.5 and a viewport half the
    // screen in both directions.
    main->orthographicSize(sceneCamera->orthographicSize() * float(height) / screen_height);
    main->rect(engine::Rect(xMin / screen_width, yMin / screen_height, float(width) / screen_width,
                            float(height) / screen_height));
    // Comes last because the child cameras copy the position-independent settings, such as the
    // orthographic size, set just above.
    return Prepare(width, height);
}

bool CameraRT::SetRenderViewer() {
    engine::Camera* main = mainCamera.get();
    if (!main) {
        Log::Error("CameraRT.SetRenderViewer: no main camera");
        return false;
    }
    // Uses the main camera as it stands, without moving or resizing it.
    return Prepare(main->pixelWidth(), main->pixelHeight());
}

void CameraRT::Release() {
    if (engine::RenderTexture* t = whiteTexture.get()) engine::RenderTexture::ReleaseTemporary(t);
    if (engine::RenderTexture* t = blackTexture.get()) engine::RenderTexture::ReleaseTemporary(t);
    whiteTexture = nullptr;
    blackTexture = nullptr;
    if (engine::Texture2D* t = temp2d.get()) engine::Object::Destroy(t);
    temp2d = nullptr;
    // The child cameras stay for the next Prepare, but must stop pointing at textures that were
    // given back.
    if (engine::Camera* c = whiteCamera.get()) c->targetTexture(nullptr);
    if (engine::Camera* c = blackCamera.get()) c->targetTexture(nullptr);
}

// [SECTION] Capturing ----------------------------------------------------------------

void CameraRT::Render(const std::string& file) {
    // Renders nothing itself: it reads what the two cameras last drew into their textures. A frame
    // that fails is cached without pixels, and SaveNow reports it and skips it.
    auto cache = std::make_shared<Cache>();
    cache->file = file;
    engine::RenderTexture* white = whiteTexture.get();
    if (!white) {
        Log::Error("CameraRT.Render: no capture prepared for '{0}'", file);
    } else {
        cache->width = white->width();
        cache->height = white->height();
        // Both reads go through the same temp2d. That works because ToTexture2D returns its own
        // copy of the pixels before the second read overwrites the texture.
        auto w = ToTexture2D(white, temp2d.get());
        auto b = ToTexture2D(blackTexture.get(), temp2d.get());
        if (w && b) {
            cache->texw = std::move(*w);
            cache->texb = std::move(*b);
        } else {
            Log::Error("CameraRT.Render: the frame '{0}' has no pixels", file);
        }
    }
    // The raw pairs stay in memory until a save takes them; at 1920x1080 one frame holds 2 ×
    // 2073600 × 4 bytes, about 16.6 MB.
    caches.push_back(std::move(cache));
}

std::vector<engine::Color32> CameraRT::RenderNow() {
    engine::Camera* wc = whiteCamera.get();
    engine::Camera* bc = blackCamera.get();
    if (!wc || !bc || !whiteTexture || !blackTexture) {
        Log::Error("CameraRT.RenderNow: no capture prepared");
        return {};
    }
    // Draws both cameras on the spot, so the pair shows the same moment and no frame has to pass.
    // The result bypasses caches.
    wc->Render();
    bc->Render();
    engine::RenderTexture* white = whiteTexture.get();
    auto w = ToTexture2D(white, temp2d.get());
    auto b = ToTexture2D(blackTexture.get(), temp2d.get());
    if (!w || !b) return {};
    return WhiteAndBlackToColors(white->width(), white->height(), *w, *b);
}

void CameraRT::SaveToPng(const std::string& name, float time, std::function<void()> onEnd) {
    const std::shared_ptr<TimerMgrObj>& mgr = TimerMgrObj::Instance();
    // When the capture can't start, onEnd is still called, at once, so a caller waiting for it
    // goes on.
    if (!mgr || !SetRenderViewer()) {
        if (!mgr) Log::Error("CameraRT.SaveToPng: no frame-callback manager; '{0}' is not captured", name);
        if (onEnd) onEnd();
        return;
    }
    const double start = engine::Time::realtimeSinceStartupAsDouble();
    // A handle instead of the raw pointer, since the component may be destroyed between two
    // callbacks.
    engine::Handle<CameraRT> self(this);
    auto n = std::make_shared<int32_t>(0);
    mgr->AddUpdate([self, name, time, start, n, onEnd = std::move(onEnd)]() mutable {
        CameraRT* rt = self.get();
        if (!rt) {
            Log::Error("CameraRT.SaveToPng: the capture of '{0}' ended with its component", name);
            if (onEnd) onEnd();
            return false;
        }
        // Tested before rendering, so a time of 0 adds no frame and just saves what is already
        // cached.
        if (engine::Time::realtimeSinceStartupAsDouble() - start >= double(time)) {
            // The action moves on to SaveNow, which calls it after the writing; this callback has
            // none left and must end here.
            CoroutineClassExtension::BeginCoroutine(rt, rt->SaveNow(std::move(onEnd)));
            return false;
        }
        // The number counts up from 0 per call, so a capture named "run" makes FramePng/run/0.png,
        // then 1.png. A second capture under the same name uses the same paths.
        rt->Render("FramePng/" + name + "/" + std::to_string(*n) + ".png");
        ++*n;
        return true;
    });
}

// [SECTION] Saving -------------------------------------------------------------------

void CameraRT::Update() {
    if (mainDispatcher) mainDispatcher->Update();
}

rt::Routine CameraRT::SaveNow(std::function<void()> onEnd) {
    // The body goes on after suspensions during which the component may be destroyed, so it is
    // looked up again through this handle.
    engine::Handle<CameraRT> self(this);
    // Workers are made at the first save and serve later ones; a workerCount below 1 counts as 1.
    if (!threadDispatcher)
        threadDispatcher = std::make_unique<ThreadDispatcher>(workerCount < 1 ? 1 : workerCount);
    if (!mainDispatcher) mainDispatcher = std::make_shared<MsgDispatcher>();
    // The frames cached now; frames captured during the save wait for the next.
    std::vector<std::shared_ptr<Cache>> frames = std::move(caches);
    caches.clear();
    ++savesRunning_;

    struct Shared {
        std::atomic<int32_t> written{0};
    };
    auto shared = std::make_shared<Shared>();
    const int32_t count = int32_t(frames.size());
    // Counts the frames still open, while shared->written counts those that reached the disk; a
    // failed frame lowers the first and leaves the second.
    auto total = std::make_shared<std::atomic<int32_t>>(count);
    // Jobs need their own reference, because StopWorkers puts a new flag into the member.
    std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    ThreadDispatcher* workers = threadDispatcher.get();

    // Each frame is reconstructed, encoded and written by one worker: the
    // encoder works on the frame's own pixels and holds no engine object, so
    // frames encode side by side instead of one after another on the main
    // thread (which left the workers waiting on it).
    for (std::shared_ptr<Cache>& frame : frames) {
        // The job's closure keeps the token alive, so early returns and jobs dropped unrun count
        // down as well.
        auto token = std::make_shared<FrameToken>(total);
        workers->Message([frame, token, cancelled, shared] {
            if (cancelled->load(std::memory_order_acquire)) return;
            const size_t n = size_t(frame->width) * size_t(frame->height);
            if (n == 0 || frame->texw.size() < n || frame->texb.size() < n) {
                Log::Error("CameraRT.SaveNow: the frame '{0}' has no pixels of its {1}x{2}; not written",
                           frame->file, frame->width, frame->height);
                return;
            }
            // Each worker reuses its own reconstruction buffer from frame to
            // frame: fresh ones would be fresh pages for every frame, faulted
            // in by all the workers at once (a large one is given back).
            thread_local std::vector<engine::Color32> colors;
            struct GiveBack {
                ~GiveBack() {
                    constexpr size_t kKeptBytes = size_t(16) << 20;
                    if (colors.capacity() * sizeof(engine::Color32) > kKeptBytes) colors = {};
                }
            } giveBack;
            if (!WhiteAndBlackToColors(frame->width, frame->height, frame->texw, frame->texb, colors)) return;
            // Looked at again between the long steps, so a cancelled job stops before encoding or
            // writing.
            if (cancelled->load(std::memory_order_acquire)) return;
            // The encoder gets the pixels as plain bytes, four per pixel, which holds only while
            // the struct has no padding.
            static_assert(sizeof(engine::Color32) == 4);
            const auto* bytes = reinterpret_cast<const uint8_t*>(colors.data());
            std::string error;
            frame->bytes =
                engine::EncodePng(frame->width, frame->height, std::span<const uint8_t>(bytes, n * 4), error);
            if (frame->bytes.empty()) {
                Log::Error("CameraRT.SaveNow: the frame '{0}' could not be encoded ({1}); not written",
                           frame->file, error);
                return;
            }
            if (cancelled->load(std::memory_order_acquire)) return;
            bool written = false;
            // An exception from writing is caught here and treated as an unwritten frame, so it
            // doesn't leave the job.
            try {
                written = Utility::SaveToFile(frame->file, std::span<const uint8_t>(frame->bytes));
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
            if (written)
                shared->written.fetch_add(1, std::memory_order_relaxed);
            else
                Log::Error("CameraRT.SaveNow: the frame '{0}' was not written", frame->file);
        });
    }
    // From here the jobs are the owners of the frames, so a frame's memory goes when its job does.
    frames.clear();

    float lastProgress = engine::Time::realtimeSinceStartup();
    int32_t lastLeft = total->load(std::memory_order_acquire);
    while (true) {
        // Resolved anew on each pass; a pointer kept across the yield could belong to a destroyed
        // component.
        CameraRT* rt = self.get();
        if (!rt) {
            Log::Error(
                "CameraRT.SaveNow: the component was destroyed during the save; {0} of {1} frames were "
                "written",
                shared->written.load(std::memory_order_relaxed), count);
            break;
        }
        const int32_t left = total->load(std::memory_order_acquire);
        if (left == 0) break;
        // The queue is drained by the component's update; a component that
        // takes no updates now (switched off) has it drained here.
        if (!rt->isActiveAndEnabled()) rt->mainDispatcher->Update();
        const float now = engine::Time::realtimeSinceStartup();
        // The stall time runs from the last finished frame, not from the start, so a long save
        // with many frames is not given up while they keep finishing.
        if (left != lastLeft) {
            lastLeft = left;
            lastProgress = now;
        } else if (now - lastProgress > kSaveStallSeconds) {
            Log::Error("CameraRT.SaveNow: {0} frames made no progress for {1} s; the save is given up", left,
                       kSaveStallSeconds);
            // Giving up just ends the waiting. The jobs are not cancelled, and they own everything
            // they use.
            break;
        }
        co_yield nullptr;
    }
    if (CameraRT* rt = self.get()) --rt->savesRunning_;
    // Reached by all three ways out of the loop, so the action also runs after a stall or a
    // destroyed component.
    if (onEnd) onEnd();
}

void CameraRT::StopWorkers() {
    if (!threadDispatcher && !mainDispatcher) return;
    // Jobs not yet started do nothing; running ones finish; the workers join.
    cancelled_->store(true, std::memory_order_release);
    // Follows the cancel flag, so queued jobs return at their first check instead of being worked
    // off while this thread waits.
    if (threadDispatcher) threadDispatcher->Release();
    threadDispatcher.reset();
    if (mainDispatcher) mainDispatcher->Release();
    mainDispatcher.reset();
    // A fresh flag lets a later save run; the old one stays set for jobs that still hold it.
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
}

void CameraRT::OnDestroy() {
    StopWorkers();
    Release();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCameraRT) {
    using namespace BF;
    using CameraRef = engine::Handle<engine::Camera>;
    engine::ComponentClass<CameraRT>(m, "BF.CameraRT")
        .Base<engine::Behaviour>()
        .Field("mainCamera", &CameraRT::mainCamera)
        .Field("material", &CameraRT::material)
        .Method(
            "SetRenderViewer",
            +[](CameraRT& self, CameraRef cam, float x0, float y0, float x1, float y1, float w, float h) {
                return self.SetRenderViewer(cam.get(), x0, y0, x1, y1, w, h);
            })
        .Method("SetRenderViewer", rt::Overload<>(&CameraRT::SetRenderViewer))
        .Method("Render", &CameraRT::Render)
        .Method("Release", &CameraRT::Release)
        .Method(
            "SaveToPng",
            +[](CameraRT& self, const std::string& name, float time, rt::Ref<rt::Delegate> onEnd) {
                std::function<void()> f;
                // Wraps the script delegate; with a null one the function stays empty and
                // SaveToPng and SaveNow skip the call.
                if (onEnd) f = [onEnd] { onEnd->Invoke({}); };
                self.SaveToPng(name, time, std::move(f));
            });
}
