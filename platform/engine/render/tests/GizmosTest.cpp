/*
 * Checks that Gizmos records shapes in call order while the editor flag is on and nothing while it
 * is off. The flag, colour and shape list are static, so the test starts by clearing and puts them
 * back at the end.
 */
#include <gtest/gtest.h>

#include "engine/render/Gizmos.h"

namespace {

using engine::Gizmos;

TEST(Gizmos, RecordsShapesInOrderOnlyInTheEditor) {
    Gizmos::Clear();
    Gizmos::isEditor(false);
    Gizmos::DrawLine({0, 0, 0}, {1, 0, 0});
    Gizmos::DrawSphere({1, 2, 3}, 0.5f);
    EXPECT_TRUE(Gizmos::shapes().empty());  // outside the editor: nothing

    Gizmos::isEditor(true);
    Gizmos::color({1, 0, 0, 1});
    Gizmos::DrawLine({0, 0, 0}, {1, 0, 0});
    // Each shape keeps the colour current when it was drawn: the line stays red after this change.
    Gizmos::color({0, 1, 0, 1});
    Gizmos::DrawSphere({1, 2, 3}, 0.5f);
    ASSERT_EQ(Gizmos::shapes().size(), 2u);
    const auto& line = Gizmos::shapes()[0];
    EXPECT_EQ(line.kind, Gizmos::Kind::Line);
    EXPECT_EQ(line.to.x, 1);
    EXPECT_EQ(line.color.r, 1);
    const auto& sphere = Gizmos::shapes()[1];
    EXPECT_EQ(sphere.kind, Gizmos::Kind::Sphere);
    EXPECT_EQ(sphere.from.z, 3);
    EXPECT_EQ(sphere.radius, 0.5f);
    EXPECT_EQ(sphere.color.g, 1);

    Gizmos::Clear();
    EXPECT_TRUE(Gizmos::shapes().empty());
    Gizmos::isEditor(false);
    Gizmos::color({1, 1, 1, 1});
}

}  // namespace
