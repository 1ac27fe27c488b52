// The bullet screen over a manual clock: the queue's 0.6 s pace and restarts,
// the row choice, the scroll times per row, still comments, and the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "OverlayFixture.h"
#include "engine/math/Random.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "ui/effects/BulletScreenDisplayer.h"
#include "ui/effects/BulletScreenShow.h"
#include "ui/effects/BulletScreenTextElement.h"

namespace {

using namespace BF;

// Builds a small comment screen and drives it in two ways. The row tests set the clock with At and
// ask the displayer for a row directly, so no comment has to scroll. The others queue comments
// through the show, advance frames with Step or RunFor, and look at what Elements finds under the
// rows. Tests that call GetRowRoot themselves call OnShowEnable first, because that builds the
// rows and measures the band. The handles let a test see that an object has been destroyed without
// touching freed memory.
class BulletScreenTest : public overlaytest::OverlayTest {
protected:
    // The sizes feed the expected numbers in the tests: a band 1000 wide puts its edges at x -500
    // and 500, and with two rows a third comment at the same instant finds both taken. The
    // template hangs under the canvas, not under a band, so Elements does not count it. Start
    // comes last, once the show has its displayer and the ui has the show.
    BulletScreenTest() {
        engine::SceneObject* canvas = Ui("BulletCanvas", {1200, 800})->sceneObject();
        canvas->AddComponent<engine::Canvas>();
        show = canvas->AddComponent<BulletScreenShow>();
        band = Ui("Band", {1000, 200}, canvas)->sceneObject()->AddComponent<engine::GridLayoutGroup>();
        top = Ui("TopBand", {1000, 100}, canvas)->sceneObject()->AddComponent<engine::GridLayoutGroup>();
        prefab = Ui("Comment", {100, 40}, canvas)->sceneObject();
        Ui("Box", {100, 40}, prefab);
        Label(prefab);
        prefab->SetActive(false);
        BulletScreenDisplayerInfo info(canvas->transform(), prefab, band.get(), 2, 50, "Box");
        info.TopScreenRoot = top.get();
        displayer = BulletScreenDisplayer::Create(info);
        show->Displayer = displayer.get();
        ui->ui->bulletShow = show.get();
        ui->Start();
    }
    // Every comment on the bands, scrolling or still.
    std::vector<BulletScreenTextElement*> Elements() {
        // The order follows the bands, then the rows, then the children, not the order of sending.
        // The scroll time test relies on this to have row 0 first. The pointers are raw, so a
        // caller that keeps one across frames has to put it in a Handle.
        std::vector<BulletScreenTextElement*> out;
        for (engine::Transform* b : {band->transform(), top->transform()})
            for (int r = 0; r < b->childCount(); ++r)
                for (int i = 0; i < b->GetChild(r)->childCount(); ++i)
                    if (auto* e = b->GetChild(r)
                                      ->GetChild(i)
                                      ->sceneObject()
                                      ->GetComponent<BulletScreenTextElement>())
                        out.push_back(e);
        return out;
    }
    // A character comes out 10 wide here, so 4 characters give the width 40 and 6 give 60.
    static BulletScreenData Comment(size_t chars, ScrollDirection d = ScrollDirection::RightToLeft) {
        return BulletScreenData(std::string(chars, 'w'), true, d);
    }
    // Real time as the row choice reads it.
    void At(double t) {
        // The clock has to be set before Update, which is what makes the new time visible to
        // GetRowRoot. No frame runs, so the comments on screen do not move, and the time may also
        // jump back between cases.
        clockTime = t;
        BF::TimeReal::Update();
    }

    engine::Handle<BulletScreenShow> show;
    engine::Handle<engine::GridLayoutGroup> band, top;
    engine::SceneObject* prefab = nullptr;
    engine::Handle<BulletScreenDisplayer> displayer;
};

TEST_F(BulletScreenTest, AheadTimeKeepsTheGapAndEqualWidthsFreeTheRowAfterLPlusMTimesDOverWPlusL) {
    show->OnShowEnable();  // builds the rows, measures the band
    ASSERT_FLOAT_EQ(displayer->BulletScreenWidth(), 1000.0f);
    // L is the width of the comment ahead, N that of the new one, with a band W of 1000, a gap M
    // of 20 and a duration D of 8. A wider comment covers W plus its width in the same D, so it is
    // faster. In the last case the new one may not catch up before the far edge: 1060 * 8 / 1040 =
    // 8.154 less 1000 * 8 / 1100 = 7.273 gives 0.881 s.
    struct Case {
        float L, N, ahead;
    } cases[] = {
        {40, 40, 60.0f * 8 / 1040},                          // (L + M) D / (W + L)
        {100, 40, 120.0f * 8 / 1100},                        // the wider one ahead: its width plus the gap
        {40, 100, 1060.0f * 8 / 1040 - 1000.0f * 8 / 1100},  // the new one faster
    };
    for (const Case& c : cases)
        EXPECT_NEAR(displayer->GetAheadTime(c.L, c.N), c.ahead, 1e-5) << c.L << "," << c.N;

    // For equal widths of 40 this is 60 * 8 / 1040 = 0.4615 s. The request at 10.4515 s therefore
    // still finds row 0 taken and goes to row 1, and the one at 10.4715 s gets row 0 back.
    const float free = displayer->GetAheadTime(40, 40);
    BulletTextInfo a{40, 0}, b{40, 0}, c{40, 0};
    At(10);
    EXPECT_EQ(displayer->GetRowRoot(a).rowIndex, 0);
    At(10 + free - 0.01);
    EXPECT_EQ(displayer->GetRowRoot(b).rowIndex, 1) << "row 0 is not free yet";
    At(10 + free + 0.01);
    BulletRowInfo r = displayer->GetRowRoot(c);
    EXPECT_EQ(r.rowIndex, 0);
    ASSERT_TRUE(r.root.get());
    EXPECT_EQ(r.root->sceneObject()->name(), "row_0");
    // GetRowRoot writes the send time into the info passed to it; the seeded run below reads it
    // back for its model.
    EXPECT_FLOAT_EQ(c.SendTime, float(10 + free + 0.01));
}

TEST_F(BulletScreenTest, RowChoicesFollowTheAheadTimeAsWidthsAndTheScrollDurationChange) {
    // Row 0 taken at 10 s by a comment of width L; a comment of width N just
    // before or after the ahead time (with the duration then in force) gets
    // row 1 or row 0. The duration changes between steps with L kept.
    show->OnShowEnable();
    struct Step {
        float D, L, N;
        bool after;
    } steps[] = {
        {8, 40, 40, true},   {8, 40, 40, false},   {16, 40, 40, false},  {16, 40, 40, true},
        {16, 40, 100, true}, {16, 40, 100, false}, {16, 100, 40, false}, {4, 100, 40, true},
        {4, 100, 40, false}, {4, 40, 300, false},  {4, 40, 300, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message()
                     << "D " << st.D << " L " << st.L << " N " << st.N << " after " << st.after);
        // InitRow empties the rows, which is why the first comment of each step gets row 0
        // although the clock goes back to 10 s.
        displayer->info().ScrollDuration = st.D;
        displayer->InitRow();
        At(10);
        BulletTextInfo first{st.L, 0};
        ASSERT_EQ(displayer->GetRowRoot(first).rowIndex, 0);
        // For D 4, L 40 and N 300 the ahead time is 1060 * 4 / 1040 - 1000 * 4 / 1300 = 4.077 -
        // 3.077 = 1 s, so the next comment asks at 10.998 s or 11.002 s. The 2 ms margin keeps
        // float rounding from deciding the case.
        At(10 + displayer->GetAheadTime(st.L, st.N) + (st.after ? 0.002 : -0.002));
        BulletTextInfo next{st.N, 0};
        EXPECT_EQ(displayer->GetRowRoot(next).rowIndex, st.after ? 0 : 1);
    }
}

TEST_F(BulletScreenTest, ALongSeededRunChoosesTheRowsTheAheadTimeFormulaGives) {
    // Seven rows over 20,000 choices of mixed widths and gaps, the duration
    // and gap changed now and then and the rows rebuilt: each choice is the
    // first empty row, else the first whose ahead time (GetAheadTime) has
    // passed, else one draw of Random.Range(0, rows) and no other draw.
    show->OnShowEnable();
    constexpr int kRows = 7;
    displayer->info().TotalRowCount = kRows;
    displayer->InitRow();
    // What the test remembers of a row: whether it was used since the last rebuild, and the width
    // and send time of the last comment put there. The ahead time is not stored, because it has to
    // be worked out again with the duration and gap in force at the next choice.
    struct Last {
        bool busy = false;
        float L = 0, send = 0;
    };
    std::vector<Last> model(kRows);
    std::mt19937 gen(75);
    std::uniform_real_distribution<double> gap(0.0, 0.15);
    const float widths[] = {40, 40.5f, 12, 100, 300, 40};
    const float durations[] = {8, 6.5f, 16, 3};
    const float intervals[] = {20, 35, 0};
    engine::Random::InitState(75);
    int empty = 0, byTime = 0, drawn = 0;
    double t = 10;
    for (int step = 0; step < 20000; ++step) {
        // The settings change at steps 700, 2200, 3700 and so on without a rebuild, so rows taken
        // under the old values are judged by the new ones. The rebuilds fall on other steps, 3999,
        // 7999 and so on, and there the model is cleared together with the rows.
        if (step % 1500 == 700) {
            displayer->info().ScrollDuration = durations[(step / 1500) % 4];
            displayer->info().MinInterval = intervals[(step / 1500) % 3];
        }
        if (step % 4000 == 3999) {
            displayer->InitRow();
            model.assign(kRows, Last{});
        }
        t += gap(gen);
        At(t);
        BulletTextInfo info{widths[gen() % 6], 0};
        // The generator state is taken on both sides of the call, so that a draw is noticed even
        // when the row it gives happens to be the expected one.
        const engine::Random::State before = engine::Random::state();
        const int got = displayer->GetRowRoot(info).rowIndex;
        const engine::Random::State after = engine::Random::state();
        int want = -1;
        // One pass in index order takes the first row that is either unused or past its ahead
        // time. The comparison is >=, so a row is free at exactly the ahead time.
        for (int i = 0; i < kRows && want < 0; ++i) {
            const Last& r = model[size_t(i)];
            if (!r.busy)
                want = i, ++empty;
            else if (info.SendTime - r.send >= displayer->GetAheadTime(r.L, info.TextWidth))
                want = i, ++byTime;
        }
        if (want < 0) {
            // Going back to the state before the call and drawing once must give both the same row
            // and the same state after it. The generator then stands where the displayer left it,
            // so the run goes on undisturbed.
            engine::Random::state(before);
            want = engine::Random::Range(0, kRows), ++drawn;
            ASSERT_TRUE(engine::Random::state() == after) << "step " << step << ": one draw";
        } else {
            ASSERT_TRUE(before == after) << "step " << step << ": no draw for a free row";
        }
        ASSERT_EQ(got, want) << "step " << step;
        // The new comment replaces the last one even in a row drawn while busy, so the next wait
        // for that row counts from this send time and width.
        model[size_t(got)] = Last{true, info.TextWidth, info.SendTime};
    }
    // These floors show that the run really took all three paths. Unused rows are rare, at most 7
    // for each build and 36 in all, hence the low limit of 20.
    EXPECT_GT(empty, 20);
    EXPECT_GT(byTime, 1000);
    EXPECT_GT(drawn, 1000);
}

TEST_F(BulletScreenTest, EveryRowBusyGivesARandomRowAndStillRowsFreeStrictlyAfterShowTime) {
    show->OnShowEnable();
    std::set<int> seen;
    // All three requests come at 5 s, so a and b fill rows 0 and 1 and only c is drawn. InitRow is
    // needed for each seed, since the clock does not move on to free the rows.
    for (int seed = 1; seed <= 20; ++seed) {
        displayer->InitRow();
        engine::Random::InitState(seed);
        At(5);
        BulletTextInfo a{40, 0}, b{40, 0}, c{40, 0};
        displayer->GetRowRoot(a);
        displayer->GetRowRoot(b);
        const int row = displayer->GetRowRoot(c).rowIndex;
        ASSERT_TRUE(row == 0 || row == 1);
        seen.insert(row);
    }
    EXPECT_EQ(seen.size(), 2u) << "both rows are drawn";

    // Still rows are free only when more than ShowTime has passed, unlike scrolling rows, which
    // are free at the limit itself. With 2 s, the request at 12 s misses row 0 and the one at
    // 12.001 s gets it.
    BulletTextInfo s0{40, 0}, s1{40, 0}, s2{40, 0};
    At(10);
    EXPECT_EQ(displayer->GetTopRowRoot(s0).rowIndex, 0);
    At(12);  // exactly ShowTime later: not yet free
    EXPECT_EQ(displayer->GetTopRowRoot(s1).rowIndex, 1);
    At(12.001);
    EXPECT_EQ(displayer->GetTopRowRoot(s2).rowIndex, 0);
}

TEST_F(BulletScreenTest, RowZeroScrollsInSixSecondsRowOneInEightAndEndsBeyondTheFarEdge) {
    displayer->info().KillBulletTextDelay = 0.2f;  // stands at its end before it goes
    const BulletScreenData a = Comment(4), b = Comment(4);
    show->AddBulletData(&a);
    show->AddBulletData(&b);  // restarts the task: taken at once, row 0 still busy
    EXPECT_TRUE(show->queue().empty());
    // The handle turns null when the comment is destroyed, which is how the loop finds the time it
    // went. Both times start at -1, so that only the first sighting is recorded.
    struct Track {
        engine::Handle<BulletScreenTextElement> e;
        double started = -1, gone = -1;
        float lastX = 0, width = 0;
    };
    std::vector<Track> tracks;
    Step();
    for (BulletScreenTextElement* e : Elements()) tracks.push_back({e});
    ASSERT_EQ(tracks.size(), 2u);
    for (int i = 0; i < 240; ++i) {
        Step();
        for (Track& t : tracks) {
            BulletScreenTextElement* e = t.e.get();
            if (!e) {
                if (t.gone < 0) t.gone = clockTime;
                continue;
            }
            const float x = e->transform()->localPosition().x;
            // A y of 0 means the comment has been placed in its row; until then it is held out of
            // sight at y 10000. The start is set back by 0.05 s because the comment is seen only
            // after the step that placed it.
            if (t.started < 0 && e->transform()->parent()->parent() == band->transform() &&
                e->transform()->localPosition().y == 0)
                t.started = clockTime - 0.05;
            t.lastX = x;
            t.width = e->textWidth();
        }
    }
    const int rows[] = {0, 1};
    const double seconds[] = {6, 8};
    for (int i = 0; i < 2; ++i) {
        ASSERT_GE(tracks[size_t(i)].gone, 0) << "comment " << i << " never went";
        // Even rows take 2 s less than the duration of 8, so row 0 needs 6 s and row 1 needs 8 s,
        // each plus the 0.2 s at the end. The tolerance covers the times being read once per step.
        EXPECT_NEAR(tracks[size_t(i)].gone - tracks[size_t(i)].started, seconds[i] + 0.2, 0.11)
            << "row " << rows[i];
        EXPECT_FLOAT_EQ(tracks[size_t(i)].width, 40.0f);
        EXPECT_FLOAT_EQ(tracks[size_t(i)].lastX, -(500.0f + 20 + 100)) << "100 beyond the far edge";
    }
}

TEST_F(BulletScreenTest, LeftToRightStartsOffTheLeftEdgeAndEndsPastTheRight) {
    const BulletScreenData a = Comment(6, ScrollDirection::LeftToRight);
    show->AddBulletData(&a);
    RunFor(0.35);
    std::vector<BulletScreenTextElement*> e = Elements();
    ASSERT_EQ(e.size(), 1u);
    // Six characters are 60 wide, so a centre at -530 puts the right end of the comment exactly on
    // the left edge of the band. The end lies at 500 + 30 + 100 = 630.
    EXPECT_FLOAT_EQ(e[0]->startPos().x, -(500.0f + 30));
    EXPECT_FLOAT_EQ(e[0]->endPos().x, 500.0f + 30 + 100);
}

TEST_F(BulletScreenTest, TopMiddleIsCentredStillAndGoneAfterShowTime) {
    const BulletScreenData a = Comment(8, ScrollDirection::TopMiddle);
    show->AddBulletData(&a);
    RunFor(0.4);
    std::vector<BulletScreenTextElement*> e = Elements();
    ASSERT_EQ(e.size(), 1u);
    engine::Handle<BulletScreenTextElement> h(e[0]);
    EXPECT_EQ(h->transform()->parent()->parent(), top->transform());
    EXPECT_EQ(h->transform()->localPosition(), engine::Vector3(0, 0, 0));
    // This brings the clock to about 1.9 s, just short of the 2 s ShowTime, and the next run goes
    // to about 2.5 s, past it.
    RunFor(1.5);
    ASSERT_TRUE(h.get());
    EXPECT_EQ(h->transform()->localPosition(), engine::Vector3(0, 0, 0));
    RunFor(0.6);
    EXPECT_FALSE(h.get());
}

TEST_F(BulletScreenTest, FiveAtOnceLeaveTheQueue0Point6ApartAndALateOneStartsAtOnce) {
    std::vector<BulletScreenData> five(5, Comment(3));
    show->AddBulletDataList(&five);
    EXPECT_EQ(show->queue().size(), 4u);  // the first at once
    struct Expect {
        double at;
        size_t left;
    } table[] = {{0.55, 4}, {0.65, 3}, {1.15, 3}, {1.25, 2}};
    // With a pace of 0.6 s, comments leave at 0, 0.6 and 1.2 s, and each pair of times stands on
    // either side of one departure. The 1e-6 in the loops keeps rounding in the summed clock from
    // adding a step.
    for (const Expect& x : table) {
        while (clockTime + 1e-6 < x.at) Step();
        EXPECT_EQ(show->queue().size(), x.left) << "at " << x.at;
    }
    const BulletScreenData late = Comment(3);
    // The queue goes from 2 to 3 and at once back to 2. The wait starts afresh at about 1.25 s, so
    // the next comment leaves at about 1.85 s, between the two checks that follow.
    show->AddBulletData(&late);  // during a wait: the task restarts and takes one now
    EXPECT_EQ(show->queue().size(), 2u);
    while (clockTime + 1e-6 < 1.80) Step();
    EXPECT_EQ(show->queue().size(), 2u);
    while (clockTime + 1e-6 < 1.90) Step();
    EXPECT_EQ(show->queue().size(), 1u);
    show->OnHideEnble();  // stops, keeping the queue
    // One second is longer than the 0.6 s pace, so a task still running would have emptied the
    // queue.
    RunFor(1.0);
    EXPECT_EQ(show->queue().size(), 1u);
    EXPECT_FALSE(show->sceneObject()->activeSelf());
}

TEST_F(BulletScreenTest, TheThreeReports) {
    EXPECT_EQ(BulletScreenTextElement::Create(nullptr, "x", true, ScrollDirection::RightToLeft), nullptr);
    EXPECT_EQ(logs.Errors("BulletScreenTextElement.Create(), displayer can not be null !"), 1u);

    // No box child: reported with the name, the comment still runs.
    displayer->info().TextBoxNodeName = "Frame";
    const BulletScreenData a = Comment(2);
    show->AddBulletData(&a);
    RunFor(0.4);
    EXPECT_EQ(logs.Errors("BulletScreenTextElement.SetBoxView(), boxNode == null. boxNodeName: Frame"), 1u);
    EXPECT_EQ(Elements().size(), 1u);

    // No text: reported, and the comment is destroyed instead of left out of sight.
    engine::Object::DestroyImmediate(prefab->GetComponentInChildren<engine::Text>(true)->sceneObject());
    const BulletScreenData b = Comment(2);
    show->AddBulletData(&b);
    RunFor(0.2);
    EXPECT_EQ(logs.Errors("BulletScreenTextElement.SetText(), not found Text!"), 1u);
    int left = 0;
    for (int i = 0; i < band->transform()->Find("row_0")->childCount(); ++i)
        if (band->transform()->Find("row_0")->GetChild(i)->localPosition().y == 10000) ++left;
    EXPECT_EQ(left, 0) << "no comment is left out of sight";
}

TEST_F(BulletScreenTest, ScrollDurationOfTwoOrLessEndsEvenRowsAtOnce) {
    // Even rows take the duration less 2 s, here 1.5 - 2 = -0.5.
    displayer->info().ScrollDuration = 1.5f;  // even rows: a move of -0.5 s
    const BulletScreenData a = Comment(2);
    show->AddBulletData(&a);
    RunFor(0.2);
    // Finding the comment here first shows that it was made, so the empty list afterwards means it
    // ended and not that it never appeared.
    ASSERT_EQ(Elements().size(), 1u);
    RunFor(0.2);
    EXPECT_TRUE(Elements().empty()) << "the comment is at its end and gone";
}

TEST_F(BulletScreenTest, MissingRowsTemplatesAndDisplayersAreLoggedNotFatal) {
    show->OnShowEnable();
    // A row missing from the band: the comment that drew it is logged and dropped.
    engine::Object::DestroyImmediate(band->transform()->Find("row_1")->sceneObject());
    // Both are sent at the same instant, so the first takes row_0 and the second has to take
    // row_1, the row just removed.
    const BulletScreenData a = Comment(2), b = Comment(2);
    show->AddBulletData(&a);
    show->AddBulletData(&b);
    RunFor(0.4);
    EXPECT_EQ(logs.Errors("row_1 is missing"), 1u);
    EXPECT_EQ(Elements().size(), 1u);
    // The template gone: Create reports it.
    engine::Object::DestroyImmediate(prefab);
    const BulletScreenData c = Comment(2);
    show->AddBulletData(&c);
    EXPECT_EQ(logs.Errors("no comment template"), 1u);
    // The displayer gone while comments wait and fly: nothing crashes.
    engine::Object::DestroyImmediate(displayer.get());
    // Eight seconds outlast the 6 s scroll in row 0, so the comment already flying passes its
    // normal end without a displayer, while the newly added one waits.
    show->AddBulletData(&c);
    RunFor(8.0);
    // Rows beyond reason are refused before anything is made.
    BulletScreenDisplayerInfo info(show->transform(), nullptr, band.get(), 1 << 30, 50, "Box");
    BulletScreenDisplayer* d = BulletScreenDisplayer::Create(info);
    d->InitRow();
    EXPECT_EQ(logs.Errors("out of range"), 1u);
    EXPECT_LE(band->transform()->childCount(), 256);
}

}  // namespace
