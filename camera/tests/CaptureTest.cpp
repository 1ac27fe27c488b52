// Alpha-correct capture: the reconstruction formula, pictures from real
// renders over black and white, the capture set-up, timed captures and the
// threaded save into a temporary working folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "CaptureFixture.h"
#include "camera/CameraExportPng.h"
#include "camera/CameraRT.h"
#include "camera/ExportTaskPng.h"
#include "camera/SkillTaskPng.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/threads/ThreadDispatcher.h"
#include "engine/loop/Application.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Format.h"
#include "scene/ModelShadow.h"

namespace {

namespace fs = std::filesystem;
using namespace capturetest;
using BF::CameraRT;

// The expected values follow from the red channels alone: coverage is 1 - (white red - black red)
// / 255, and the black picture's colour is divided by it. Half covered: 227 - 100 = 127 leaves 128
// / 255, about 0.502, so red is 100 / 0.502 = 199.2, stored as 199, and green 50 / 0.502 = 99.6,
// stored as 100. The alpha of 127 is what truncation gives when the floating-point product lands
// just under 128. The alphas of the two input pictures have no part in the result.
TEST(CaptureFormula, ReconstructsColourAndCoverageFromTheTwoPictures) {
    struct Case {
        const char* what;
        Color32 black, white, want;
    } cases[] = {
        {"nothing drawn", {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}},
        {"equal red: opaque, the black colour", {90, 10, 200, 255}, {90, 250, 0, 255}, {90, 10, 200, 255}},
        {"half covered", {100, 50, 20, 255}, {227, 177, 147, 255}, {199, 100, 40, 127}},
        {"red darker over white: capped opaque", {20, 30, 40, 255}, {10, 30, 40, 255}, {20, 30, 40, 255}},
        {"42.5 rounds to the even 42", {42, 0, 0, 255}, {45, 0, 0, 255}, {42, 0, 0, 252}},
        {"channels above the coverage clamp, alpha truncates",
         {10, 200, 0, 0},
         {255, 0, 0, 0},
         {255, 255, 0, 9}},
        {"over-bright channel clamps to 255", {128, 250, 0, 128}, {255, 0, 0, 0}, {255, 255, 0, 127}},
    };
    for (const Case& c : cases) {
        const std::vector<Color32> w{c.white}, b{c.black};
        // White goes in before black, the reverse of the order in the table above.
        const std::vector<Color32> out = CameraRT::WhiteAndBlackToColors(1, 1, w, b);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0], c.want) << c.what;
    }
}

TEST(CaptureFormula, PicturesShorterThanTheirSizeAreRefused) {
    testsupport::LogCapture log;
    const std::vector<Color32> three(3), four(4);
    EXPECT_TRUE(CameraRT::WhiteAndBlackToColors(2, 2, three, four).empty());
    EXPECT_TRUE(CameraRT::WhiteAndBlackToColors(2, 2, four, three).empty());
    EXPECT_TRUE(CameraRT::WhiteAndBlackToColors(-1, 2, four, four).empty());
    // Counts the three refusals so far: each picture in turn one pixel short of 2 x 2, and a
    // negative width. The calls below come after the count, so it says nothing about whether they
    // log.
    EXPECT_EQ(log.Errors("CameraRT.WhiteAndBlackToColors"), 3u);
    EXPECT_EQ(CameraRT::WhiteAndBlackToColors(2, 2, four, four).size(), 4u);
    EXPECT_TRUE(CameraRT::WhiteAndBlackToColors(0, 0, {}, {}).empty());
}

// Gives each test its own working folder, so the relative "FramePng/..." paths of the code under
// test land there. The current folder belongs to the whole process, so these tests can't run side
// by side on threads of one process.
class Capture : public SceneCameraTest {
protected:
    Capture() : SceneCameraTest(640, 360) {
        dir = fs::temp_directory_path() / ("capture-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, and a file left by an earlier run would upset the tests that
        // compare a folder's exact contents.
        fs::remove_all(dir);
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
        SceneObject* c = SceneObject::Create("capture");
        capture = c->AddComponent<engine::Camera>();
        capture->orthographic(true);
        capture->orthographicSize(5);
        // The tests place this camera at z = 0, in the same plane as their quads. A near plane
        // behind the camera keeps those quads in view.
        capture->nearClipPlane(-100);
        capture->farClipPlane(100);
        // Disabled, because the pictures come from the white and black cameras that
        // SetRenderViewer sets up from this one.
        capture->enabled(false);
        rt = c->AddComponent<CameraRT>();
        rt->mainCamera = capture;
    }
    ~Capture() override {
        // Leaves the folder before removing it. The removal takes an error code, since an
        // exception thrown out of a destructor would end the test program.
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Steps frames at 60 a second until `done` (at most `frames`, giving the
    // workers a moment each): a save that never ends fails instead of hanging.
    bool WaitFor(const std::function<bool()>& done, int frames = 3000) {
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // once more after the last. The default of 3000 frames is 50 seconds of engine time but
        // may pass far quicker in real time, which is why the workers need the sleep.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    static std::set<std::string> Files(const fs::path& folder) {
        std::set<std::string> names;
        // With the error code, a folder that doesn't exist gives an empty set instead of an
        // exception. Subfolders are listed by name just like files, which Folders and the thread
        // counts rely on.
        std::error_code ec;
        for (auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
        return names;
    }
    // Numbered(3) is 0.png, 1.png and 2.png. Comparing sets means that "10.png" sorting before
    // "2.png" doesn't matter.
    static std::set<std::string> Numbered(int n) {
        std::set<std::string> names;
        for (int i = 0; i < n; ++i) names.insert(std::to_string(i) + ".png");
        return names;
    }
    static bool Near(Color32 a, Color32 b, int tolerance) {
        // The byte channels are promoted to int before the subtraction, so a negative difference
        // doesn't wrap round.
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
    }
    // Runs the save as a task of the component and waits for its end.
    int Save() {
        // A count instead of a flag: a callback that has run twice by the time the wait returns
        // shows up as 2 where the callers expect 1.
        int ends = 0;
        BF::CoroutineClassExtension::BeginCoroutine(rt, rt->SaveNow([&] { ++ends; }));
        EXPECT_TRUE(WaitFor([&] { return ends > 0; }));
        return ends;
    }

    fs::path dir, previous;
    engine::Camera* capture = nullptr;
    CameraRT* rt = nullptr;
};

TEST_F(Capture, SetRenderViewerAimsAtTheRectangleAndReusesItsCameras) {
    // The rectangle runs from (100, 50) to (300, 150) on a 640 x 360 screen, so the picture is 200
    // x 100 pixels. Half a view height of 5 units covers 360 rows, so 100 rows need 5 * 100 / 360,
    // about 1.39, which keeps the scale of the source camera.
    ASSERT_TRUE(rt->SetRenderViewer(terrain, 100, 50, 300, 150, 640, 360));
    EXPECT_FLOAT_EQ(capture->orthographicSize(), 5.f * 100 / 360);
    const engine::Rect r = capture->rect();
    EXPECT_FLOAT_EQ(r.x, 100.f / 640);
    EXPECT_FLOAT_EQ(r.y, 50.f / 360);
    EXPECT_FLOAT_EQ(r.width, 200.f / 640);
    EXPECT_FLOAT_EQ(r.height, 100.f / 360);
    // (200, 100) is the middle of the rectangle. Its z is dropped because the capture camera is
    // expected in the plane z = 0.
    Vector3 centre = terrain->ScreenToWorldPoint({200, 100, 0});
    centre.z = 0;
    EXPECT_EQ(capture->transform()->position(), centre);

    engine::Camera* white = rt->whiteCamera.get();
    engine::Camera* black = rt->blackCamera.get();
    ASSERT_TRUE(white && black);
    EXPECT_EQ(white->sceneObject()->name(), "whiteCamera");
    EXPECT_EQ(black->sceneObject()->name(), "blackCamera");
    EXPECT_EQ(white->backgroundColor(), engine::Color(1, 1, 1, 1));
    EXPECT_EQ(black->backgroundColor(), engine::Color(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(white->depth(), capture->depth() + 0.1f);
    EXPECT_FLOAT_EQ(black->depth(), capture->depth() + 0.2f);
    // The whole target is used, since the textures already have the size of the rectangle.
    EXPECT_EQ(white->rect(), engine::Rect(0, 0, 1, 1));
    EXPECT_EQ(white->orthographicSize(), capture->orthographicSize());
    ASSERT_TRUE(rt->whiteTexture && rt->blackTexture && rt->temp2d);
    EXPECT_EQ(rt->whiteTexture->width(), 200);
    EXPECT_EQ(rt->whiteTexture->height(), 100);
    EXPECT_EQ(rt->whiteTexture->depth(), 24);
    EXPECT_EQ(white->targetTexture(), rt->whiteTexture.get());
    EXPECT_EQ(black->targetTexture(), rt->blackTexture.get());
    EXPECT_TRUE(white->enabled() && black->enabled());

    // An unchanged count after the second call shows that two textures were returned for the two
    // newly taken. Together with the same camera pointers and the child count of 2, this rules out
    // anything piling up when the rectangle changes often.
    const int32_t live = engine::RenderTexture::temporaryLiveCount();
    ASSERT_TRUE(rt->SetRenderViewer(terrain, 0, 0, 64, 32, 640, 360));
    EXPECT_EQ(rt->whiteCamera.get(), white);
    EXPECT_EQ(rt->blackCamera.get(), black);
    EXPECT_EQ(capture->transform()->childCount(), 2);
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), live);  // the old pair went back
    EXPECT_EQ(rt->whiteTexture->width(), 64);

    // Release keeps the cameras, without targets.
    rt->Release();
    EXPECT_FALSE(rt->whiteTexture);
    EXPECT_FALSE(rt->temp2d);
    EXPECT_EQ(white->targetTexture(), nullptr);
    EXPECT_TRUE(rt->whiteCamera);
}

// The rows are a width of zero, a height below one whole pixel, corners in reverse order, a screen
// without width, and a NaN corner. Each must return false, log once and leave no texture behind.
TEST_F(Capture, RectanglesWithoutAreaAndMissingCamerasPrepareNothing) {
    struct Case {
        float x0, y0, x1, y1, sw, sh;
    } cases[] = {{0, 0, 0, 10, 640, 360},
                 {0, 0, 10, 0.5f, 640, 360},
                 {10, 10, 0, 0, 640, 360},
                 {0, 0, 10, 10, 0, 360},
                 {0, 0, NAN, 10, 640, 360}};
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_FALSE(rt->SetRenderViewer(terrain, c.x0, c.y0, c.x1, c.y1, c.sw, c.sh));
        EXPECT_EQ(log.Errors("gives no picture"), 1u);
        EXPECT_FALSE(rt->whiteTexture);
    }
    EXPECT_FALSE(rt->SetRenderViewer(nullptr, 0, 0, 10, 10, 640, 360));
    rt->mainCamera = nullptr;
    EXPECT_FALSE(rt->SetRenderViewer());
    EXPECT_EQ(log.Errors("no main camera"), 1u);
    // Captures without a preparation give frames without pixels (logged).
    EXPECT_TRUE(rt->RenderNow().empty());
    rt->Render("FramePng/x/0.png");
    // Render still queues an entry when nothing was prepared, so the frame keeps its place and the
    // save can report it by file name. The two errors counted below are one from RenderNow and one
    // from Render.
    ASSERT_EQ(rt->caches.size(), 1u);
    EXPECT_TRUE(rt->caches[0]->texw.empty());
    EXPECT_EQ(log.Errors("no capture prepared"), 2u);
}

TEST_F(Capture, PicturesFromRealRendersReconstructColourAndCoverage) {
    // Left: (200, 100, 40) at alpha 0.5; right: opaque (30, 60, 90).
    SceneObject* half = Quad("half", {-2, 0, 0}, 2, 2, {255, 255, 255, 255});
    // The tint turns the white texture into the half-covered colour. Over black, red comes out
    // near 100 and over white near 228; the difference of about 128 gives half coverage and brings
    // red back to about 200. Both pictures are rounded to bytes first, hence the tolerance of 2
    // below.
    half->GetComponent<engine::MeshRenderer>()->sharedMaterial()->color(
        engine::Color(200 / 255.f, 100 / 255.f, 40 / 255.f, 0.5f));
    Quad("opaque", {2, 0, 0}, 2, 2, {30, 60, 90, 255});
    capture->transform()->position({0, 0, 0});
    capture->pixelRect(engine::Rect(0, 0, 80, 40));
    // Without arguments the camera's own pixel rectangle sets the size, here 80 x 40.
    ASSERT_TRUE(rt->SetRenderViewer());
    const std::vector<Color32> px = rt->RenderNow();
    ASSERT_EQ(px.size(), 80u * 40u);
    // 80 x 40 pixels over 20 x 10 units: 4 pixels a unit, centre (40, 20).
    auto at = [&](float x, float y) { return px[size_t(20 + int(y * 4)) * 80 + size_t(40 + int(x * 4))]; };
    // (-2, 0) maps to column 40 - 8 = 32 and row 20, which is index 20 * 80 + 32 = 1632.
    EXPECT_TRUE(Near(at(-2, 0), {200, 100, 40, 127}, 2)) << int(at(-2, 0).r) << " " << int(at(-2, 0).a);
    EXPECT_EQ(at(2, 0), Color32(30, 60, 90, 255));
    EXPECT_EQ(at(-8, 4), Color32(0, 0, 0, 0));
    EXPECT_EQ(at(8, -4), Color32(0, 0, 0, 0));

    // The save writes the same pixels, upright: decoded, the quads' rows
    // stay where they were.
    Frame();  // the two cameras draw in the frame's pass
    rt->Render("FramePng/pic/0.png");
    EXPECT_EQ(Save(), 1);
    std::ifstream in("FramePng/pic/0.png", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    engine::Texture2D* decoded = engine::Texture2D::Create(1, 1);
    ASSERT_TRUE(decoded->LoadImage(bytes));
    ASSERT_EQ(decoded->width(), 80);
    ASSERT_EQ(decoded->height(), 40);
    // PNG loses nothing, so the comparison is exact and takes in the empty pixels as well.
    EXPECT_EQ(decoded->GetPixels32(), px);
    EXPECT_TRUE(rt->caches.empty());
}

TEST_F(Capture, UprightOnDiskTheTopRowIsTheTopOfThePicture) {
    // Placed away from the middle so that a flipped picture would look different. The view is 20 x
    // 10 units on 40 x 20 pixels, 2 pixels a unit, so the quad from y = 3 to 5 fills rows 16 to
    // 19. Row 18 must therefore be red and row 1 empty.
    Quad("top", {0, 4, 0}, 20, 2, {255, 0, 0, 255});
    capture->transform()->position({0, 0, 0});
    capture->pixelRect(engine::Rect(0, 0, 40, 20));
    ASSERT_TRUE(rt->SetRenderViewer());
    Frame();
    rt->Render("FramePng/up/0.png");
    EXPECT_EQ(Save(), 1);
    engine::Texture2D* decoded = engine::Texture2D::Create(1, 1);
    std::ifstream in("FramePng/up/0.png", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(decoded->LoadImage(bytes));
    EXPECT_EQ(decoded->GetPixel32(20, 18), Color32(255, 0, 0, 255));  // near the top (rows from the bottom)
    EXPECT_EQ(decoded->GetPixel32(20, 1), Color32(0, 0, 0, 0));
}

TEST_F(Capture, SaveToPngWritesOneNumberedFrameAnUpdateForItsTime) {
    capture->pixelRect(engine::Rect(0, 0, 32, 18));
    int ends = 0;
    // Needs neither SetRenderViewer nor BeginCoroutine beforehand: the call prepares the cameras
    // and runs its own task.
    rt->SaveToPng("fx", 0.5f, [&] { ++ends; });
    ASSERT_TRUE(WaitFor([&] { return ends > 0; }));
    // Further frames after the end would show a second callback or a frame written late.
    for (int i = 0; i < 5; ++i) Frame(1.0 / 60);
    EXPECT_EQ(ends, 1);
    const std::set<std::string> files = Files("FramePng/fx");
    // Half a second at 60 a second is 30 frames. One either way is allowed, because the summed
    // steps of 1/60 may fall just short of or past 0.5. The comparison with Numbered then demands
    // names from 0 up without a gap.
    ASSERT_GE(files.size(), 29u);
    ASSERT_LE(files.size(), 31u);
    EXPECT_EQ(files, Numbered(int(files.size())));
    EXPECT_EQ(rt->savesRunning(), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Capture, FailedFramesAreLoggedWithTheirFileAndTheSaveStillEnds) {
    capture->pixelRect(engine::Rect(0, 0, 16, 8));
    ASSERT_TRUE(rt->SetRenderViewer());
    Frame();
    // A frame into a folder that cannot be made (a file stands in its way),
    // a frame without pixels, a frame shorter than its size, a good frame.
    { std::ofstream("blocked") << "x"; }
    // "blocked" is now an ordinary file, so no folder of that name can be made for this frame.
    rt->Render("blocked/0.png");
    rt->Render("FramePng/ok/0.png");
    auto empty = std::make_shared<CameraRT::Cache>();
    empty->file = "FramePng/ok/1.png";
    // Copied from the good frame, as index 0 is the blocked one. The copy keeps the size of 16 x
    // 8, or 128 pixels, while texw is cut to 10 entries, so the mismatch has to be noticed before
    // encoding.
    auto shorter = std::make_shared<CameraRT::Cache>(*rt->caches[1]);
    shorter->file = "FramePng/ok/2.png";
    shorter->texw.resize(10);
    rt->caches.push_back(empty);
    rt->caches.push_back(shorter);
    // Three of the four frames fail, and the callback must still come exactly once. The folder
    // check at the end shows that the two bad frames left nothing there, not even a partial file.
    EXPECT_EQ(Save(), 1);
    EXPECT_EQ(log.Errors("'blocked/0.png' was not written"), 1u);
    EXPECT_EQ(log.Errors("'FramePng/ok/1.png' has no pixels"), 1u);
    EXPECT_EQ(log.Errors("'FramePng/ok/2.png' has no pixels"), 1u);
    EXPECT_EQ(Files("FramePng/ok"), std::set<std::string>{"0.png"});
}

TEST_F(Capture, SaveNowFramesAreEncodedAndWrittenByTheWorkersAlone) {
    capture->pixelRect(engine::Rect(0, 0, 40, 20));
    Quad("top", {0, 4, 0}, 20, 2, {255, 0, 0, 255});
    capture->transform()->position({0, 0, 0});
    ASSERT_TRUE(rt->SetRenderViewer());
    Frame();
    // No frame is stepped between these calls, so all six files hold the same picture and any one
    // of them can stand for the rest.
    for (int i = 0; i < 6; ++i) rt->Render("FramePng/side/" + std::to_string(i) + ".png");
    int ends = 0;
    BF::CoroutineClassExtension::BeginCoroutine(rt, rt->SaveNow([&] { ++ends; }));
    // The last frame before the main thread stops stepping. Whatever the save needs from the main
    // thread to get its files written must be done by now.
    Frame();
    // No frame runs on the main thread from here: the files still appear.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the finished names: a file being written shows as its temporary first.
    while (Files("FramePng/side") != Numbered(6) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Files("FramePng/side"), Numbered(6));
    // The files are complete by now, but the callback is waited for with frames again.
    ASSERT_TRUE(WaitFor([&] { return ends > 0; }));
    EXPECT_EQ(ends, 1);
    engine::Texture2D* decoded = engine::Texture2D::Create(1, 1);
    std::ifstream in("FramePng/side/5.png", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(decoded->LoadImage(bytes));
    EXPECT_EQ(decoded->GetPixel32(20, 18), Color32(255, 0, 0, 255));
    EXPECT_EQ(decoded->GetPixel32(20, 1), Color32(0, 0, 0, 0));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Capture, ReadBackOfMissingReleasedOrMismatchedTargetsGivesNothing) {
    engine::Texture2D* read = engine::Texture2D::Create(8, 8);
    engine::RenderTexture* released = engine::RenderTexture::Create(8, 8);
    released->Release();
    engine::RenderTexture* other = engine::RenderTexture::Create(4, 4);
    engine::RenderTexture* good = engine::RenderTexture::Create(8, 8);
    engine::RenderTexture* active = engine::RenderTexture::Create(2, 2);
    // A target that none of the calls read from, so a read-back that left its own source active,
    // or reset the target to null, would be noticed. It must be restored after failures as well as
    // after the success below.
    engine::RenderTexture::active(active);
    struct Case {
        engine::RenderTexture* texture;
        const char* error;
    } cases[] = {{nullptr, "is null"}, {released, "is released"}, {other, "no read-back texture of 4x4"}};
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_FALSE(CameraRT::ToTexture2D(c.texture, read));
        EXPECT_EQ(log.Errors(c.error), 1u);
        EXPECT_EQ(engine::RenderTexture::active(), active);
    }
    auto px = CameraRT::ToTexture2D(good, read);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->size(), 64u);
    EXPECT_EQ(engine::RenderTexture::active(), active);
    // The active target is static state, so it is cleared here and doesn't carry over to whatever
    // runs next.
    engine::RenderTexture::active(nullptr);
}

TEST_F(Capture, DestroyedMidSaveDropsQueuedJobsJoinsItsWorkersAndEnds) {
    capture->pixelRect(engine::Rect(0, 0, 64, 36));
    ASSERT_TRUE(rt->SetRenderViewer());
    Frame();
    // Many more frames than can be expected to finish before the object is destroyed a few lines
    // below, so jobs should still be waiting in the queue.
    for (int i = 0; i < 40; ++i) rt->Render("FramePng/gone/" + std::to_string(i) + ".png");
    // On Linux this folder has one entry for each thread of the process. The count is taken before
    // the save starts its workers and is the base for both checks below.
    const size_t threads = Files("/proc/self/task").size();
    int ends = 0;
    // Run inside another object's task, so the save outlives the component.
    SceneObject* runner = SceneObject::Create("runner");
    BF::CoroutineClassExtension::BeginCoroutine(runner, rt->SaveNow([&] { ++ends; }));
    // No frame has been stepped since the start: the task runs up to its first wait at once, and
    // by then the workers exist.
    ASSERT_TRUE(rt->threadDispatcher);
    EXPECT_EQ(rt->threadDispatcher->mThreads.size(), size_t(CameraRT::kWorkers));
    EXPECT_EQ(Files("/proc/self/task").size(), threads + CameraRT::kWorkers);
    // Destroys the component at once and not at the end of a frame, so the thread count can be
    // checked on the next line. rt is dangling from here on and isn't used again.
    engine::Object::DestroyImmediate(rt->sceneObject());
    EXPECT_EQ(Files("/proc/self/task").size(), threads);  // every worker joined
    // Ten frames are enough, because a save whose component is gone should end promptly and not
    // wait for the dropped jobs.
    ASSERT_TRUE(WaitFor([&] { return ends > 0; }, 10));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(log.Errors("destroyed during the save"), 1u);
    // No worker is left: every file that exists is whole (written before the join).
    const size_t written = Files("FramePng/gone").size();
    Frame();
    EXPECT_EQ(Files("FramePng/gone").size(), written);
}

}  // namespace

namespace {

// Puts a recording function in place of the direction setter, which is shared by the whole
// program. The function holds this fixture's pointer, so the destructor must put the earlier
// setter back before the fixture is gone.
class CaptureTools : public Capture {
protected:
    CaptureTools() {
        previousSetter = BF::SetTargetDirSlot::SetAngle;
        BF::SetTargetDirSlot::SetAngle = [this](SceneObject* model, float angle) {
            // Returning false stands for a model that can't be turned. It leaves before the
            // recording, so "noDir" never appears in turns.
            if (model->name() == "noDir") return false;
            turns.push_back(model->name() + "@" + rt::ToString(angle));
            return true;
        };
        capture->pixelRect(engine::Rect(0, 0, 16, 8));
    }
    ~CaptureTools() override {
        BF::SetTargetDirSlot::SetAngle = previousSetter;
        // The export tools change these application-wide settings, so they are reset for the tests
        // that follow.
        engine::Application::targetFrameRate(-1);
        engine::Application::vSyncCount(0);
    }
    static SceneObject* Child(SceneObject* parent, const std::string& name) {
        SceneObject* c = SceneObject::Create(name);
        c->transform()->SetParent(parent->transform(), false);
        return c;
    }
    static BF::ModelShadow* Model(SceneObject* root, const std::string& name, std::vector<float> angles,
                                  std::vector<std::string> anims) {
        SceneObject* m = Child(root, name);
        auto* s = m->AddComponent<BF::ModelShadow>();
        s->angles = rt::ArrayOf<float>::New(angles.size());
        for (size_t i = 0; i < angles.size(); ++i) s->angles.Set(i, angles[i]);
        s->exportAnimNames = rt::ArrayOf<std::string>::New(anims.size());
        for (size_t i = 0; i < anims.size(); ++i) s->exportAnimNames.Set(i, anims[i]);
        return s;
    }
    static std::set<std::string> Folders() { return Files("FramePng"); }

    BF::SetTargetDirSlot::Setter previousSetter;
    std::vector<std::string> turns;
};

TEST_F(CaptureTools, CameraExportPngWithItsDefaultsWritesExactlyThirtyFrames) {
    SceneObject* effects = SceneObject::Create("effects");
    Child(effects, "boom");
    SceneObject* tool = SceneObject::Create("export");
    auto* ex = tool->AddComponent<BF::CameraExportPng>();
    ex->sceneCamera = terrain;
    ex->mainCamera = rt;
    ex->effectRoot = effects;
    auto* fps = SceneObject::CreateUI("fps")->AddComponent<engine::Text>();
    ex->frameRate = fps;
    ex->Begin();
    // The second call must change nothing: a second export running alongside would disturb the
    // single folder and the exact 30 files checked below.
    ex->Begin();  // one export at a time
    EXPECT_TRUE(ex->isExporting());
    ASSERT_TRUE(WaitFor([&] { return !ex->isExporting(); }));
    EXPECT_EQ(Folders(), std::set<std::string>{"boom"});
    EXPECT_EQ(Files("FramePng/boom"), Numbered(30));
    EXPECT_EQ(engine::Application::targetFrameRate(), 30);
    EXPECT_EQ(fps->GetText(), std::to_string(BF::TimerMgrObj::Fps));
    EXPECT_FALSE(ex->task);

    // The hot-code form: a given object, suffix, rate and time.
    int ran = 0;
    SceneObject* runner = SceneObject::Create("runner");
    // The lambda captures nothing and takes its values as parameters, because those are kept in
    // the coroutine's frame. Captures would live in the temporary lambda, which is gone once this
    // statement ends, while the task still runs. The reference to ran is fine, as the test waits
    // for it.
    BF::CoroutineClassExtension::BeginCoroutine(runner, [](BF::CameraExportPng* e, int& n) -> rt::Routine {
        // The outer task goes on only when the yielded export has finished, so ran > 0 means that
        // all files are written. Ten a second for 0.5 seconds makes 5 files, and the suffix gives
        // the folder name boom_hit.
        co_yield e->SaveToPng(SceneObject::Find("boom"), "hit", 10, 0.5f);
        ++n;
    }(ex, ran));
    ASSERT_TRUE(WaitFor([&] { return ran > 0; }));
    EXPECT_EQ(Files("FramePng/boom_hit"), Numbered(5));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(CaptureTools, ExportTaskPngWritesASequencePerAngleAndAnimation) {
    SceneObject* models = SceneObject::Create("models");
    // Knight gives 2 angles times 2 animations, four folders, and archer one more. The three
    // models between them each fail in another way, and archer comes last to show that the batch
    // carries on after them.
    Model(models, "knight", {0, 45}, {"idle", "run"});
    Child(models, "noShadow");
    Model(models, "off", {0}, {"idle"})->enabled(false);
    Model(models, "noDir", {0}, {"idle"});
    Model(models, "archer", {22.5f}, {"idle"});
    SceneObject* tool = SceneObject::Create("batch");
    auto* batch = tool->AddComponent<BF::ExportTaskPng>();
    // Adding the component is enough to change both settings; Begin hasn't been called yet.
    EXPECT_EQ(engine::Application::vSyncCount(), 1);
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
    // The stored count keeps to 0..4.
    engine::Application::vSyncCount(9);
    EXPECT_EQ(engine::Application::vSyncCount(), 4);
    engine::Application::vSyncCount(-1);
    EXPECT_EQ(engine::Application::vSyncCount(), 0);
    batch->root = models->transform();
    batch->cameraRT = rt;
    batch->Begin();
    ASSERT_TRUE(WaitFor([&] { return !batch->isRunning(); }));
    EXPECT_EQ(Folders(), (std::set<std::string>{"knight_idle_0", "knight_run_0", "knight_idle_45",
                                                "knight_run_45", "archer_idle_22.5"}));
    for (const char* f : {"knight_idle_0", "knight_run_45", "archer_idle_22.5"})
        EXPECT_GE(Files(std::string("FramePng/") + f).size(), 5u) << f;  // 0.1 s at 60 a second
    // Knight is turned once for each angle, not once for each animation, so the direction is set
    // first and both animations are then exported with it.
    EXPECT_EQ(turns, (std::vector<std::string>{"knight@0", "knight@45", "archer@22.5"}));
    EXPECT_EQ(log.Count(engine::LogType::Warning, "'noShadow' has no shadow model"), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "'off' has no enabled shadow model"), 1u);
    EXPECT_EQ(log.Errors("'noDir' has no direction setter"), 1u);
    // This covers the skipped models too: none may stay visible and get into another model's
    // pictures.
    for (int i = 0; i < models->transform()->childCount(); ++i)
        EXPECT_FALSE(models->transform()->GetChild(i)->sceneObject()->activeSelf());
}

TEST_F(CaptureTools, SkillTaskPngNamesGroupAndEffect) {
    SceneObject* skills = SceneObject::Create("skills");
    SceneObject* fire = Child(skills, "fire");
    Child(fire, "ball");
    Child(fire, "wall");
    SceneObject* tool = SceneObject::Create("batch");
    auto* batch = tool->AddComponent<BF::SkillTaskPng>();
    batch->root = skills->transform();
    batch->cameraRT = rt;
    batch->Begin();
    // Two effects of 4 seconds at 60 a second need about 480 frames, so 2000 leaves ample room.
    ASSERT_TRUE(WaitFor([&] { return !batch->isRunning(); }, 2000));
    EXPECT_EQ(Folders(), (std::set<std::string>{"fire_ball", "fire_wall"}));
    const size_t frames = Files("FramePng/fire_ball").size();
    EXPECT_GE(frames, 239u);  // 4 s at 60 a second
    EXPECT_LE(frames, 241u);
    EXPECT_FALSE(fire->activeSelf());
}

// Each Begin is given one more part than the one before, so it gets as far as the next missing
// one. The log is never cleared in this test, so every count covers all calls up to that point.
TEST_F(CaptureTools, ToolsWithoutTheirPartsLogAndEnd) {
    SceneObject* tool = SceneObject::Create("tools");
    auto* ex = tool->AddComponent<BF::CameraExportPng>();
    ex->Begin();
    EXPECT_EQ(log.Errors("no effect root"), 1u);
    ex->effectRoot = SceneObject::Create("empty");
    ex->Begin();
    EXPECT_EQ(log.Errors("has no effect"), 1u);
    Child(ex->effectRoot.get(), "fx");
    ex->Begin();
    // With an effect to export, the tool gets past its first checks, so its end is waited for over
    // a few frames.
    ASSERT_TRUE(WaitFor([&] { return !ex->isExporting(); }, 10));
    EXPECT_EQ(log.Errors("no CameraRT"), 1u);
    auto* batch = tool->AddComponent<BF::ExportTaskPng>();
    batch->Begin();
    EXPECT_FALSE(batch->isRunning());
    auto* skill = tool->AddComponent<BF::SkillTaskPng>();
    // This batch has a root but no CameraRT, whereas the one above has neither.
    skill->root = tool->transform();
    skill->Begin();
    EXPECT_FALSE(skill->isRunning());
    EXPECT_EQ(log.Errors("nothing exported"), 3u);
    // Not even the output folder may be created when nothing is exported.
    EXPECT_FALSE(fs::exists("FramePng"));
}

}  // namespace
