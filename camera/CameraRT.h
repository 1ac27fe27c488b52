#pragma once
// Capture with correct transparency. Two child cameras copy `mainCamera`,
// one clearing to black and one to white, and render every frame into
// targets of their own. A pixel of colour c and coverage a shows c·a over
// black and c·a + (1 − a) over white, so the pair gives back both
// (WhiteAndBlackToColors).
//
// Frames are kept raw while captured (Render, SaveToPng). SaveNow turns them
// into PNG files: each frame is reconstructed, encoded and written by one of
// the worker threads (frames side by side, none waiting on the main thread);
// every frame counts down once, written or not, so a save always ends. Destroying the component drops the
// jobs not yet started, waits for running ones and joins its workers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "runtime/Routine.h"

namespace engine {
class Camera;
class Material;
class RenderTexture;
class Texture2D;
}  // namespace engine

namespace BF {

class MsgDispatcher;
class ThreadDispatcher;

class CameraRT : public engine::Behaviour {
public:
    // One captured frame.
    struct Cache {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<engine::Color32> texw;  // the white picture, bottom row first
        std::vector<engine::Color32> texb;  // the black picture
        std::string file;
        std::vector<engine::Color32> colors;  // reconstructed
        std::vector<uint8_t> bytes;           // the encoded PNG
    };

    // Workers of the first save (kept to the component's end).
    static constexpr int kWorkers = 10;
    // A save whose frames make no progress for this long (real seconds) is
    // given up, logged.
    static constexpr float kSaveStallSeconds = 30;

    CameraRT();
    ~CameraRT() override;

    engine::Handle<engine::Camera> mainCamera;
    engine::Handle<engine::Camera> blackCamera;
    engine::Handle<engine::Camera> whiteCamera;
    engine::Handle<engine::Material> material;
    engine::Handle<engine::RenderTexture> blackTexture;
    engine::Handle<engine::RenderTexture> whiteTexture;
    std::vector<std::shared_ptr<Cache>> caches;
    engine::Handle<engine::Texture2D> temp2d;
    // Made by the first save with `workerCount` threads.
    std::unique_ptr<ThreadDispatcher> threadDispatcher;
    // The component's main-thread queue, drained by Update (saves need none).
    std::shared_ptr<MsgDispatcher> mainDispatcher;
    int workerCount = kWorkers;

    // Aims mainCamera at the screen rectangle (pixels) of the scene camera
    // and prepares the capture. False (logged) for a missing camera or a
    // rectangle or screen without positive width and height.
    bool SetRenderViewer(engine::Camera* sceneCamera, float xMin, float yMin, float xMax, float yMax,
                         float screen_width, float screen_height);
    // Prepares the capture at mainCamera's pixel size.
    bool SetRenderViewer();
    // Appends a frame with the pixels the two cameras drew in the last
    // rendered frame; a failed read-back leaves the frame without pixels
    // (logged), which the save then logs and skips.
    void Render(const std::string& file);
    // Renders both cameras now and returns the reconstruction (empty on a
    // failure, logged).
    std::vector<engine::Color32> RenderNow();
    // Saves the frames cached now, then calls onEnd (also when frames
    // failed, each logged with its file). Run it as a task.
    rt::Routine SaveNow(std::function<void()> onEnd = {});
    // Prepares, then captures a frame on every update until `time` real
    // seconds have passed, into "FramePng/" + name + "/" + n + ".png", then
    // saves as a task of this component and calls onEnd.
    void SaveToPng(const std::string& name, float time, std::function<void()> onEnd);
    // Gives back both targets, destroys temp2d and clears the cameras'
    // targets (the cameras stay).
    void Release();

    // The reconstruction of width × height pixels. a = d / −255 + 1 from the
    // red difference d = white − black (single precision), capped at 1; a = 0
    // gives (0, 0, 0, 0); else each black channel / 255 / a, clamped to 0..1,
    // × 255 and rounded half to even, and alpha trunc(a × 255). Empty
    // (logged) when a picture holds fewer pixels than the size.
    static std::vector<engine::Color32> WhiteAndBlackToColors(int32_t width, int32_t height,
                                                              std::span<const engine::Color32> white,
                                                              std::span<const engine::Color32> black);
    // The same into `out` (resized), for callers that reuse it; `out` may be
    // the white picture itself. False when refused.
    static bool WhiteAndBlackToColors(int32_t width, int32_t height, std::span<const engine::Color32> white,
                                      std::span<const engine::Color32> black,
                                      std::vector<engine::Color32>& out);
    // Reads a render texture back through `readBack` (of the same size); the
    // active render target is restored in every case. None (logged) for a
    // missing, released or differently sized texture.
    static std::optional<std::vector<engine::Color32>> ToTexture2D(engine::RenderTexture* texture,
                                                                   engine::Texture2D* readBack);

    // Saves running now (for tests and tools).
    int32_t savesRunning() const noexcept { return savesRunning_; }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    bool Prepare(int32_t width, int32_t height);
    engine::Camera* ChildCamera(const char* name, engine::Color background);
    void StopWorkers();

    std::shared_ptr<std::atomic<bool>> cancelled_;
    int32_t savesRunning_ = 0;
};

}  // namespace BF
