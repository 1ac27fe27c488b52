// Camera targets, ranges and the parts that follow the scene camera, with a
// real camera manager as the application's current camera.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "camera/CameraHelpers.h"
#include "camera/CameraManager.h"
#include "camera/CameraTargets.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/system/Screen.h"

namespace {

using namespace BF;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// An input source whose only moving part is the wheel. It reports no button, no touch and a
// pointer that is never over the UI, so in these tests the camera changes by zoom or through its
// target, not by a drag.
class WheelHost final : public CameraHost {
public:
    float wheel = 0;
    Vector3 mousePosition() override { return {}; }
    bool GetMouseButtonDown(int) override { return false; }
    bool GetMouseButton(int) override { return false; }
    bool GetMouseButtonUp(int) override { return false; }
    int touchCount() override { return 0; }
    Vector2 mouseScrollDelta() override { return {0, wheel}; }
    bool isContain() override { return false; }
};

class CameraHelpers : public enginetest::EngineTest {
protected:
    // The screen size, timer manager and frame clock are in place before the manager's Init, and
    // the manager becomes the current camera only after it. At 16:9 a size of 5 shows about 17.78
    // x 10 units.
    CameraHelpers() {
        engine::Screen::SetResolution(1920, 1080);
        TimerMgrObj::CreateInstance();
        TimeReal::SetFrameSource([] { return FrameTimes{1.f / 30, 1.f / 30, 1}; });
        TimeReal::Update();
        go = SceneObject::Create("defaultCamera");
        terrain = go->AddComponent<engine::Camera>();
        terrain->orthographic(true);
        terrain->orthographicSize(5);
        cm = go->AddComponent<CameraManager>();
        cm->cameras.terrain = terrain;
        // The pool gives out layers from its end: the first depth camera opened gets 31, and a
        // second one opened beside it gets 30.
        for (int32_t l : {30, 31}) cm->depthCameraLayers.Add(l);
        cm->Init();
        app.currentCamera(ObjectRef<ICamera>(cm));
        CameraInput::host(&host);
    }
    // The input host and the current camera are cleared before the camera object is destroyed, so
    // neither is left pointing at something gone. The recorded objects follow the manager that may
    // still refer to them, and the timer manager goes after them.
    ~CameraHelpers() override {
        CameraInput::host(nullptr);
        app.currentCamera(nullptr);
        engine::Object::DestroyImmediate(go);
        for (engine::Object* o : made) engine::Object::DestroyImmediate(o);
        TimeReal::SetFrameSource(nullptr);
        TimerMgrObj::Instance()->DestroySelf();
        engine::Screen::Reset();
    }
    // Records the new object so that the destructor destroys it, even when an ASSERT ends the test
    // early. A test must not destroy it a second time; scene objects created directly are the
    // test's own to destroy.
    template <class T, class... A>
    T* Make(A&&... a) {
        T* t = MakeCameraObject<T>(std::forward<A>(a)...);
        made.push_back(t);
        return t;
    }

    testsupport::LogCapture log;
    App app;
    WheelHost host;
    SceneObject* go = nullptr;
    engine::Camera* terrain = nullptr;
    CameraManager* cm = nullptr;
    std::vector<engine::Object*> made;
};

TEST_F(CameraHelpers, TargetsAnswerTheirPositionsAndSizes) {
    // The allowed area is a diamond 20 wide and 10 high, standing on y = 0. At y = 5 it reaches 10
    // to each side, so 9 passes; at y = 2 or y = 8 it reaches 10 * 2 / 5 = 4, so x is pulled in to
    // 4 or -4 while y is kept.
    auto* iso = Make<IsoCameraTarget>(20.f, 10.f, cm);
    iso->isCheckTP = true;
    struct Case {
        Vector2 in;
        float x;
    } cases[] = {{{9, 5}, 9}, {{9, 2}, 4}, {{-9, 8}, -4}};
    for (const Case& c : cases) {
        iso->targetPosition(c.in);
        EXPECT_FLOAT_EQ(iso->targetPosition().x, c.x);
        EXPECT_FLOAT_EQ(iso->targetPosition().y, c.in.y);
    }
    // 1080 px high: sizes between 4.32 and 6.75.
    EXPECT_FLOAT_EQ(iso->checkOrthographicSize(1), 4.32f);
    // The limits amount to 125 and 80 pixels per world unit: 1080 / (2 * 4.32) and 1080 / (2 *
    // 6.75). A size of 5 lies between them and comes back unchanged.
    EXPECT_FLOAT_EQ(iso->checkOrthographicSize(100), 6.75f);
    EXPECT_FLOAT_EQ(iso->checkOrthographicSize(5), 5);

    // Any wheel input asks a transform target for 100; the map width then
    // limits it (the 50-wide default range at 16:9 allows 14.0625).
    SceneObject* holder = SceneObject::Create("holder");
    auto* tt = Make<TransformCameraTarget>(holder->transform());
    tt->canScaleCamer(true);
    tt->targetPosition({25, 25});
    EXPECT_EQ(holder->transform()->position(), Vector3(25, 25, 0));
    cm->cameraTarget(ObjectRef<ICameraTarget>(tt));
    host.wheel = -1;
    cm->Step();
    // A width of 50 at 16:9 is 28.125 high, and the size is half the height.
    EXPECT_NEAR(cm->orthographicSize(), 14.0625f, 1e-4f);
    // The manager lets go of the target first, because the target works on the holder's transform,
    // which is destroyed next.
    cm->cameraTarget(nullptr);
    engine::Object::DestroyImmediate(holder);

    // A drag flag with a refusing canDrag does not drag.
    auto* t = Make<CameraTarget>([] { return false; });
    t->canDragCamera(true);
    EXPECT_FALSE(t->canDragCamera());
    auto* range = Make<MapRangeAction>();
    EXPECT_FALSE(range->isLoaded());
    range->ShowPosition({1, 2});  // no hooks: nothing happens
}

TEST_F(CameraHelpers, BackgroundCameraMirrorsThePlaceInTheMap) {
    SceneObject* bgo = SceneObject::Create("bg");
    auto* bgCam = bgo->AddComponent<engine::Camera>();
    bgCam->orthographic(true);
    bgCam->orthographicSize(2);
    auto* bg = bgo->AddComponent<CameraTargetBG>();
    auto* t = Make<CameraTarget>();
    t->targetPosition({25, 25});
    cm->cameraTarget(ObjectRef<ICameraTarget>(t));

    // A negative size makes the step choose one itself: 5.4, which is 100 pixels per unit on a
    // 1080 high screen. Zero leaves the camera's own size alone, so 2 is put back first to tell
    // the two apart.
    bg->orthographicSize = -1;
    bg->LateUpdateNow();
    EXPECT_FLOAT_EQ(bgCam->orthographicSize(), 5.4f);
    bg->orthographicSize = 0;
    bgCam->orthographicSize(2);
    bg->LateUpdateNow();
    EXPECT_FLOAT_EQ(bgCam->orthographicSize(), 2);

    // A map as narrow as the view: degenerate x bounds centre the background
    // on its own range's middle.
    auto* range = Make<MapRangeAction>();
    // At size 5 the view would be 17.78 wide, so it shrinks to the map's 10 and the left and right
    // bounds both become 5. The place between them would be 0 / 0; the background takes its middle
    // instead, 100 + 40 / 2 = 120.
    range->sceneRect = xRect(0, 0, 10, 50);
    cm->SetMoveRect(ObjectRef<IMapRange>(range), 5);
    bg->scene_rect = xRect(100, 0, 40, 40);
    bg->LateUpdateNow();
    EXPECT_FLOAT_EQ(bgo->transform()->position().x, 120);
    EXPECT_FLOAT_EQ(bgo->transform()->position().z, -990);
    cm->cameraTarget(nullptr);
    engine::Object::DestroyImmediate(bgo);
}

TEST_F(CameraHelpers, SizeKeywordAndViewHeight) {
    SceneObject* lgo = SceneObject::Create("lod");
    auto* lod = lgo->AddComponent<CameraSizeLOD>();
    // The component is off while its camera is assigned, so that enabling it again starts with the
    // camera in place.
    lod->enabled(false);
    lod->camera = terrain;
    lod->enabled(true);
    // The keyword goes on strictly above 5. The last case checks that it also goes off again when
    // the size drops.
    struct Case {
        float size;
        bool on;
    } cases[] = {{5, false}, {5.01f, true}, {4, false}};
    for (const Case& c : cases) {
        terrain->orthographicSize(c.size);
        lod->LateUpdateNow();
        EXPECT_EQ(engine::Shader::IsKeywordEnabled("_SPINE_LOD2"), c.on) << c.size;
    }
    terrain->orthographicSize(6);
    lod->LateUpdateNow();
    // The keyword is global shader state, so disabling the component has to clear it even while
    // the size is still above the limit.
    lod->enabled(false);
    EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_SPINE_LOD2"));
    engine::Object::DestroyImmediate(lgo);

    SceneObject* pgo = SceneObject::Create("persp");
    auto* param = pgo->AddComponent<CameraSizeSetParam>();
    param->camera = pgo->AddComponent<engine::Camera>();
    param->height = 10;
    // The second angle must replace the first, not add to it: 30 degrees alone would put the
    // camera at about -18.66.
    param->fieldOfView(30);
    param->fieldOfView(60);
    // Half the height over the tangent of half the angle gives the distance, 5 / tan(30°) = 8.66.
    // The far plane lies 1 beyond that.
    EXPECT_NEAR(param->camera->transform()->localPosition().z, -8.66f, 1e-2f);
    EXPECT_NEAR(param->camera->farClipPlane(), 9.66f, 1e-2f);
    engine::Object::DestroyImmediate(pgo);
}

TEST_F(CameraHelpers, MovesOntoDepthCamerasAndBack) {
    SceneObject* obj = SceneObject::Create("obj");
    SceneObject* child = SceneObject::Create("child");
    child->transform()->SetParent(obj->transform(), false);
    // Layer 4 is set on the parent alone, yet recovering later puts the child on 4 as well.
    obj->layer(4);
    MoveToCamera::MoveToTopCamera(obj, 5);
    EXPECT_EQ(obj->layer(), 31);
    EXPECT_EQ(child->layer(), 31);
    MoveToCamera::MoveToTopCamera(obj, 6);  // closes depth 5 first
    EXPECT_EQ(obj->layer(), 31);            // the layer 5 gave back
    // A closed depth camera is only deactivated; it stays under the camera object and can still be
    // found by name.
    EXPECT_FALSE(go->transform()->Find("depth:5")->sceneObject()->activeSelf());
    MoveToCamera::RecoverCamera(obj);
    EXPECT_EQ(obj->layer(), 4);
    EXPECT_EQ(child->layer(), 4);
    // Both layers are back in the pool, so neither the move between depths nor the recovery lost
    // one.
    EXPECT_EQ(cm->depthCameraLayers.Count(), 2u);
    engine::Object::DestroyImmediate(obj);
}

TEST_F(CameraHelpers, PointsAndParkedObjectsFollowTheShownArea) {
    auto* t = Make<CameraTarget>();
    t->mode(MoveMode::Immediate);
    t->targetPosition({25, 25});
    cm->cameraTarget(ObjectRef<ICameraTarget>(t));
    // Around (25, 25) the view covers x from about 16.1 to 33.9 and y from 20 to 30. Points 0 and
    // 2 are inside and (0, 0) is not.
    std::vector<Vector2> points{{25, 25}, {0, 0}, {30, 28}};
    std::vector<std::vector<int32_t>> shown;
    ListenCameraPoints listen(cm, &points, [&](BestList<int32_t>& s, BestList<int32_t>&) {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < s.Count(); ++i) v.push_back(s[i]);
        shown.push_back(v);
    });
    EXPECT_TRUE(listen.CheckNow());
    EXPECT_FALSE(listen.CheckNow());  // standing still
    // Reports the shown points again without any movement. With the first check that makes two
    // callbacks, as the check that returned false made none.
    listen.OnlyReFlashShow();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(shown[1], shown[0]);

    // A parked object comes back in the frame its place enters the view.
    SceneObject* far = SceneObject::Create("far");
    // x = 40 lies beyond the view's right edge at about 33.9, so the next late step parks the
    // object and remembers its place.
    far->transform()->position({40, 40, 0});
    far->AddComponent<CameraDisplayRange>();
    TimerMgrObj::Instance()->LateUpdate();
    EXPECT_EQ(far->transform()->position(), CameraDisplayRange::HidePosition);
    // The view now covers x from about 29.1 to 46.9 and y from 33 to 43, which takes in the
    // remembered (40, 40).
    t->targetPosition({38, 38});
    TimerMgrObj::Instance()->LateUpdate();  // the camera moves first (same group, earlier)
    EXPECT_EQ(far->transform()->position(), Vector3(40, 40, 0));
    cm->cameraTarget(nullptr);
    engine::Object::DestroyImmediate(far);
}

}  // namespace
