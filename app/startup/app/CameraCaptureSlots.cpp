// The camera layer's answers behind the slots of the layers below it (the
// mask camera of the scene objects, the shown rectangle of the hexagon fog)
// and the direction setter of path finding behind the export tool's slot.
// Filled when the library loads, so every program with the App has them; a
// test's own fill stays.
#include "camera/CameraMaskTexture.h"
#include "camera/ExportTaskPng.h"
#include "engine/objects/SceneObject.h"
#include "grids/hexagon/HexagonGridMesh.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "scene/IMaskCamera.h"

namespace BF {

namespace {

[[maybe_unused]] const bool sInstalled = [] {
    if (!MaskCameraSlot::current) MaskCameraSlot::current = [] { return &CameraMaskTexture::Service(); };
    if (!CameraShowRect::GetMainCameraAndShowRect)
        CameraShowRect::GetMainCameraAndShowRect = [](xRect& rect, float scale) {
            return CameraMaskTexture::GetMainCameraAndShowRect(rect, scale);
        };
    if (!SetTargetDirSlot::SetAngle)
        SetTargetDirSlot::SetAngle = [](engine::SceneObject* model, float angle) {
            if (!engine::IsAlive(model)) return false;
            auto* dir = model->GetComponent<SetTargetDir>();
            if (!dir) dir = model->GetComponentInChildren<SetTargetDir>(true);
            if (!dir) return false;
            dir->SetAngle(angle);
            return true;
        };
    return true;
}();

}  // namespace

}  // namespace BF
