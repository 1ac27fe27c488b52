// The path tween of UI elements on stepped frames.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/util/UtilityDOPath.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::Vector3;

// Manual update is switched off before and after each test, so a test that turns it on, even one
// that stops at a failed assertion, does not leave it on for the next.
class DOPath : public enginetest::EngineTest {
protected:
    DOPath() { engine::TweenDriver::SetManualUpdate(false); }
    ~DOPath() override { engine::TweenDriver::SetManualUpdate(false); }
    engine::RectTransform* Element() {
        return static_cast<engine::RectTransform*>(engine::SceneObject::CreateUI("Icon")->transform());
    }
    testsupport::LogCapture log;
};

TEST_F(DOPath, MovesThe3DAnchoredPositionInTheNormalUpdate) {
    engine::RectTransform* rt = Element();
    // Length 13 + 10: a quarter second of one is 23/4 along the first leg.
    engine::Tween t = Utility::DOPath(rt, {{0, 0, 0}, {12, 0, 5}, {12, 10, 5}}, 1.0f, engine::PathType::Linear,
                                      engine::Ease::Linear, engine::PathMode::Full3D, 0);
    ASSERT_TRUE(t.IsActive());
    Frame(0.25);
    // The first leg is 13 long (12 and 5 at right angles). After 5.75 of it the fraction is about
    // 0.442, which puts x near 5.31 and z near 2.21.
    const float along = 23.0f / 4.0f / 13.0f;
    EXPECT_NEAR(rt->anchoredPosition().x, 12.0f * along, 1e-4f);
    EXPECT_NEAR(rt->localPosition().z, 5.0f * along, 1e-4f);
    EXPECT_NEAR(rt->anchoredPosition3D().z, 5.0f * along, 1e-4f);

    // Only the normal group moves it.
    engine::TweenDriver::SetManualUpdate(true);
    engine::TweenDriver::Current()->ManualLateUpdate(0.25f, 0.25f);
    engine::TweenDriver::Current()->ManualFixedUpdate(0.25f, 0.25f);
    EXPECT_NEAR(rt->anchoredPosition().x, 12.0f * along, 1e-4f);
    // 0.25 + 0.75 completes the one-second duration, so the tween ends on the last point.
    engine::TweenDriver::Current()->ManualUpdate(0.75f, 0.75f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(rt->anchoredPosition3D(), Vector3(12, 10, 5));
}

TEST_F(DOPath, DiesWithItsTarget) {
    engine::RectTransform* rt = Element();
    engine::Tween t = Utility::DOPath(rt, {{0, 0, 0}, {10, 0, 0}}, 1.0f);
    Frame(0.25);
    // The target goes away a quarter of the way through; the tween must be inactive after the next
    // frame.
    engine::Object::DestroyImmediate(rt->sceneObject());
    Frame(0.25);
    EXPECT_FALSE(t.IsActive());

    EXPECT_FALSE(Utility::DOPath(nullptr, {{0, 0, 0}, {1, 0, 0}}, 1.0f).IsActive());
    // The count covers the whole test: one error for both the destroyed and the null target.
    EXPECT_EQ(log.Errors("Utility.DOPath"), 1u);
}

}  // namespace
