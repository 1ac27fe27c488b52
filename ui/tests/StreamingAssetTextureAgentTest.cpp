// A SAT state element drives a StreamingAssetTexture's path through the
// seam its installer fills.
#include "StatesFixture.h"
#include "resources/assets/StreamingAssetTexture.h"
#include "ui/states/StreamingAssetTextureAgent.h"

namespace statestest {
namespace {

// Installs the SAT agent around each test. This destructor runs before the one of StatesTest, so
// the agent is uninstalled while the timer manager of the base still exists.
class SATAgent : public StatesTest {
protected:
    SATAgent() { BF::SR::StreamingAssetTextureAgent::Install(); }
    ~SATAgent() override { BF::SR::StreamingAssetTextureAgent::Uninstall(); }
    testsupport::LogCapture capture;
};

TEST_F(SATAgent, StatesSetThePathAndOtherTargetsAreLogged) {
    auto* sat = engine::SceneObject::CreateUI("Banner")->AddComponent<BF::StreamingAssetTexture>();
    StateRoot* sr = Root({"a", "b"});
    auto first = Entry();
    first->strValue = "ui/a.png";
    auto second = Entry();
    second->strValue = "ui/b.png";
    Add(sr, Make("SAT", sat, {first, second}));
    EXPECT_TRUE(sr->SetCurrentState(0, false));
    EXPECT_EQ(sat->AssetPath(), "ui/a.png");
    EXPECT_TRUE(sr->SetCurrentState(1, false));
    EXPECT_EQ(sat->AssetPath(), "ui/b.png");
    std::string read;
    // Reads back through the seam instead of the component, so the getter the installer filled is
    // checked against the same path that the setter wrote.
    ASSERT_TRUE(BF::SR::StreamingAssetTextureSeam::getAssetPath(*sat, read));
    EXPECT_EQ(read, "ui/b.png");

    // This target is a bare scene object without the texture component. The expected error carries
    // its name, Plain, not that of the root, Wrong.
    auto* other = engine::SceneObject::Create("Plain");
    StateRoot* wrong = Root({"a"}, "Wrong");
    Add(wrong, Make("SAT", other, {first}));
    wrong->SetCurrentState(0, false);
    EXPECT_EQ(capture.Errors("SAT element: Plain is no StreamingAssetTexture"), 1u);
}

}  // namespace
}  // namespace statestest
