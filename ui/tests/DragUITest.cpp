// A UI object dragged by a scripted pointer through the framework's dispatch.
#include <gtest/gtest.h>

#include <limits>

#include "LogCapture.h"
#include "ui/widgets/DragUI.h"
#include "uiinput/tests/UiEventFixture.h"

namespace dragtest {
namespace {

using namespace engine;

class DragUITest : public uievents::UiEventTest {
protected:
    // Piece is a child of Board, and Board records the events that reach it, so an event that
    // Piece passes up would show under Board's name.
    DragUITest() {
        Build(uievents::Flavour::Framework);
        board = Item<uievents::Recorder>("Board", {0, 0}, {64, 64});
        piece = Item<void>("Piece", {0, 0}, {10, 10}, board->transform());
        drag = piece->AddComponent<BF::DragUI>();
        MouseAt({30, 30});
        Start();
    }
    SceneObject* board = nullptr;
    SceneObject* piece = nullptr;
    BF::DragUI* drag = nullptr;
    testsupport::LogCapture logs;
};

TEST_F(DragUITest, FollowsThePointerKeepingTheGrabPointAtLocalZZero) {
    Press();
    Step();
    // From the press at (30, 30) to (50, 40) the pointer shifts by (20, 10), which the local
    // position must match exactly.
    for (Vector2 p : {Vector2{36, 30}, Vector2{44, 34}, Vector2{50, 40}}) {
        MouseAt(p);
        Step();
    }
    // Grabbed 2 px left and below the centre: the centre ends at (52, 42).
    EXPECT_EQ(piece->transform()->localPosition(), (Vector3{20, 10, 0}));
    EXPECT_NE(drag->m_DraggingPlane.get(), nullptr);
    Release();
    Step();
}

TEST_F(DragUITest, SwallowsScrollAndEndDrag) {
    // Drops what was recorded so far, so the names read below come from this test's scroll and
    // drag.
    Take();
    InputSource::Scroll({0, 3});
    Step();
    InputSource::Scroll({0, 0});
    Press();
    Step();
    MouseAt({50, 30});
    Step();
    Release();
    Step();
    for (const std::string& e : Take()) {
        EXPECT_NE(e, "Board:Scroll");
        EXPECT_NE(e, "Board:EndDrag");
    }
}

TEST_F(DragUITest, NaNPointerIsLoggedNotFollowed) {
    Press();
    Step();
    const Vector3 before = piece->transform()->localPosition();
    PointerEventData e;
    e.position = {std::numeric_limits<float>::quiet_NaN(), 1};
    // Called directly while the button is down, past the dispatch, with NaN in x alone: one bad
    // coordinate must reject the whole point and log exactly one line.
    drag->OnDrag(e);
    EXPECT_EQ(piece->transform()->localPosition(), before);
    EXPECT_EQ(logs.count(), 1u);
    Release();
    Step();
}

}  // namespace
}  // namespace dragtest
