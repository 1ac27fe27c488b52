// The frame's camera order: texture cameras first, then screen cameras,
// each group by depth, then creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

namespace {

using namespace engine;

class CameraOrder : public enginetest::EngineTest {};

// Checks the order twice, in the camera list and in the callbacks of a real frame, since the two
// could disagree.
TEST_F(CameraOrder, TextureCamerasBeforeScreenCamerasEachByDepth) {
    struct Spec {
        const char* name;
        float depth;
        // Creation order is mixed on purpose. texHigh has a greater depth than screenHigh yet
        // comes before it, because the target decides first; texHigh and texTie share depth 10, so
        // the earlier created one leads.
        bool texture;
    } specs[] = {{"screenLow", -5, false},
                 {"texHigh", 10, true},
                 {"screenHigh", 3, false},
                 {"texLow", -20, true},
                 {"texTie", 10, true}};
    for (const Spec& s : specs) {
        auto* cam = SceneObject::Create(s.name)->AddComponent<Camera>();
        cam->depth(s.depth);
        if (s.texture) cam->targetTexture(RenderTexture::Create(4, 4, 0));
    }
    std::vector<std::string> order;
    for (Camera* c : Camera::allCameras()) order.push_back(c->name());
    EXPECT_EQ(order, (std::vector<std::string>{"texLow", "texHigh", "texTie", "screenLow", "screenHigh"}));
    order.clear();
    Camera::onPreCull = [&](Camera* c) { order.push_back(c->name()); };
    Frame();
    // The callback is static and holds a reference to the local `order`, so it must be cleared
    // before the test returns.
    Camera::onPreCull = nullptr;
    EXPECT_EQ(order, (std::vector<std::string>{"texLow", "texHigh", "texTie", "screenLow", "screenHigh"}));
}

}  // namespace
