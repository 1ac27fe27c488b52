// The slots the camera layer fills when the library loads: the direction
// setter of the batch export, the scene objects' mask camera and the
// hexagon fog's shown rectangle.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "camera/CameraMaskTexture.h"
#include "camera/ExportTaskPng.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/hexagon/HexagonGridMesh.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "scene/IMaskCamera.h"

namespace {

class CameraCaptureSlots : public enginetest::EngineTest {};

TEST_F(CameraCaptureSlots, TheExportTurnsAModelThroughItsDirectionSetter) {
    ASSERT_TRUE(BF::SetTargetDirSlot::SetAngle);
    engine::SceneObject* model = engine::SceneObject::Create("model");
    auto* dir = model->AddComponent<BF::SetTargetDir>();
    EXPECT_TRUE(BF::SetTargetDirSlot::SetAngle(model, 45));
    EXPECT_EQ(dir->angle, 45);

    // On a child, also while it is inactive.
    engine::SceneObject* outer = engine::SceneObject::Create("outer");
    engine::SceneObject* inner = engine::SceneObject::Create("inner");
    inner->transform()->SetParent(outer->transform(), false);
    inner->SetActive(false);
    auto* innerDir = inner->AddComponent<BF::SetTargetDir>();
    EXPECT_TRUE(BF::SetTargetDirSlot::SetAngle(outer, 22.5f));
    EXPECT_EQ(innerDir->angle, 22.5f);

    EXPECT_FALSE(BF::SetTargetDirSlot::SetAngle(engine::SceneObject::Create("bare"), 10));
    EXPECT_FALSE(BF::SetTargetDirSlot::SetAngle(nullptr, 10));
}

TEST_F(CameraCaptureSlots, TheMaskCameraAndTheShownRectangleComeFromTheCameraLayer) {
    EXPECT_EQ(BF::MaskCameraSlot::Current(), &BF::CameraMaskTexture::Service());
    ASSERT_TRUE(BF::CameraShowRect::GetMainCameraAndShowRect);
    BF::xRect r(1, 2, 3, 4);
    // No application camera here: no camera, the rectangle as it was.
    EXPECT_EQ(BF::CameraShowRect::GetMainCameraAndShowRect(r, 2), nullptr);
    EXPECT_EQ(r.xMin, 1);
    EXPECT_EQ(r.yMax, 6);
}

}  // namespace
