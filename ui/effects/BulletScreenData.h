#pragma once
// The records of the bullet screen: a comment, the display settings, a
// row's last comment and a row choice.
#include <cstdint>
#include <string>

#include "engine/objects/Object.h"

namespace engine {
class GridLayoutGroup;
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

enum class ScrollDirection : int32_t { RightToLeft = 0, LeftToRight = 1, TopMiddle = 2 };

struct BulletScreenData {
    BulletScreenData(std::string content_, bool showBox_, ScrollDirection direction_)
        : content(std::move(content_)), showBox(showBox_), direction(direction_) {}
    std::string content;
    bool showBox = false;
    ScrollDirection direction = ScrollDirection::RightToLeft;
};

struct BulletScreenDisplayerInfo {
    BulletScreenDisplayerInfo() = default;
    // TopScreenRoot stays unset: assign it before the display is shown.
    BulletScreenDisplayerInfo(engine::Transform* owner, engine::SceneObject* textPrefab,
                              engine::GridLayoutGroup* screenRoot, int32_t totalRowCount, float rowHeight,
                              std::string textBoxNodeName);

    engine::Handle<engine::Transform> Owner;
    engine::Handle<engine::SceneObject> TextPrefab;
    engine::Handle<engine::GridLayoutGroup> ScreenRoot;     // the scrolling rows
    engine::Handle<engine::GridLayoutGroup> TopScreenRoot;  // the still rows
    int32_t TotalRowCount = 2;
    float RowHeight = 0;
    std::string TextBoxNodeName;
    float ScrollDuration = 8.0f;
    float MinInterval = 20.0f;
    float KillBulletTextDelay = 0.0f;
    float ShowTime = 2.0f;
};

// The last comment given to a row.
struct BulletTextInfo {
    float TextWidth = 0;
    float SendTime = 0;  // real time since start-up when it took the row
};

struct BulletRowInfo {
    engine::Handle<engine::Transform> root;
    int32_t rowIndex = 0;
};

}  // namespace BF
