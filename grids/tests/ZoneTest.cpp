/*
 * Checks a zone that divides a rectangle into sectors and makes each one when a point in it, or a
 * neighbour's walk, first asks for it. Points go in as world coordinates and come back as sectors
 * with a column and row, which the tests compare with values worked out by hand. The zone owns its
 * sectors, while a sector refers back without holding a count, so the tests also cover a sector
 * that outlives its zone. The remaining tests cover a sector's typed content and access through
 * the registry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "grids/diamond/Zone.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

namespace gridstest {

struct ContentA final : rt::Instance {
    // The default tells a newly made content from one a test has changed to 42.
    int value = 1;
};
struct ContentB final : rt::Instance {
    std::string text = "b";
};

}  // namespace gridstest

DURU_REGISTER_TYPES(RegisterGridsZoneTestTypes) {
    rt::Class<gridstest::ContentA>(m, "GridsTest.ContentA");
    rt::Class<gridstest::ContentB>(m, "GridsTest.ContentB");
}

namespace {

using BF::Sector;
using BF::xRect;
using BF::Zone;

rt::Ref<Zone> MakeZone(float w, float h, float cw, float ch) {
    auto z = rt::New<Zone>();
    EXPECT_TRUE(z->init(xRect(0, 0, w, h), cw, ch));
    return z;
}

// Keeps the order of the list, so comparisons check the order of neighbours as well as which they
// are.
std::vector<std::pair<int, int>> Cells(const std::vector<Sector*>& set) {
    std::vector<std::pair<int, int>> out;
    for (Sector* s : set) out.emplace_back(s->x(), s->y());
    return out;
}

TEST(Zone, CountsRoundUpToWholeSectors) {
    struct Row {
        float w, h, cw, ch;
        // 10 / 3 is 3.33 and rounds up to 4, while 9 / 3 divides evenly and stays 3. An empty
        // rectangle gives no sectors at all.
        int xCount, yCount;
    } rows[] = {{10, 4, 3, 2, 4, 2},
                {9, 4, 3, 2, 3, 2},
                {1, 1, 3, 2, 1, 1},
                {0, 0, 3, 2, 0, 0},
                {7.5f, 2.5f, 2.5f, 0.5f, 3, 5}};
    for (auto& r : rows) {
        auto z = MakeZone(r.w, r.h, r.cw, r.ch);
        EXPECT_EQ(z->xCount, r.xCount) << r.w << "/" << r.cw;
        EXPECT_EQ(z->yCount, r.yCount) << r.h << "/" << r.ch;
        EXPECT_EQ(z->cellWidth(), r.cw);
        EXPECT_EQ(z->cellHeight(), r.ch);
        // init only works out the counts; sectors are made later, on request.
        EXPECT_EQ(z->Count(), 0);
    }
}

TEST(Zone, InitRefusesASectorSizeNotAboveZero) {
    testsupport::LogCapture log;
    auto z = MakeZone(10, 4, 3, 2);
    const rt::Ref<Sector> kept = z->GetSector(1, 1);
    for (auto [cw, ch] :
         std::vector<std::pair<float, float>>{{0, 2}, {3, 0}, {-1, 2}, {3, -0.5f}, {NAN, 2}}) {
        // NAN is in the list because a test for "zero or less" would let it through. Each refusal
        // logs one error, five in all.
        EXPECT_FALSE(z->init(xRect(0, 0, 100, 100), cw, ch)) << cw << "x" << ch;
    }
    EXPECT_EQ(log.Errors("Zone.init"), 5u);
    // Left as it was.
    EXPECT_EQ(z->xCount, 4);
    EXPECT_EQ(z->rect.xMax, 10.0f);
    // The same object comes back, so a refused init neither changes the rectangle nor drops
    // sectors already made.
    EXPECT_EQ(z->GetSector(1, 1), kept);

    // A zone never initialised has no sectors.
    auto fresh = rt::New<Zone>();
    EXPECT_EQ(fresh->GetSector(0, 0), nullptr);
    EXPECT_EQ(fresh->Count(), 0);
}

TEST(Zone, GetSectorByPointMakesEachOnce) {
    auto z = rt::New<Zone>();
    // The rectangle starts at (-3, 2) and is 9 x 4, so it ends at (6, 6). The point (5.9, 5.9)
    // gives 8.9 / 3 = 2.97, column 2, and 3.9 / 2 = 1.95, row 1.
    ASSERT_TRUE(z->init(xRect(-3, 2, 9, 4), 3, 2));
    EXPECT_EQ(z->xCount, 3);
    struct Row {
        float x, y;
        int col, row;  // -1: none
    } rows[] = {{-3, 2, 0, 0},      {-0.01f, 3.99f, 0, 0}, {0, 4, 1, 1},       {5.9f, 5.9f, 2, 1},
                {6, 6, 3, 2},  // the maximum edge: column xCount, still made
                {6.01f, 4, -1, -1}, {-3.01f, 4, -1, -1},   {0, 1.99f, -1, -1}, {0, 6.01f, -1, -1}};
    for (auto& r : rows) {
        const rt::Ref<Sector> s = z->GetSector(engine::Vector2{r.x, r.y});
        if (r.col < 0) {
            EXPECT_EQ(s, nullptr) << r.x << "," << r.y;
            continue;
        }
        ASSERT_NE(s, nullptr) << r.x << "," << r.y;
        EXPECT_EQ(s->x(), r.col) << r.x << "," << r.y;
        EXPECT_EQ(s->y(), r.row) << r.x << "," << r.y;
        EXPECT_EQ(s->zone(), z);
        EXPECT_EQ(z->GetSector(r.x, r.y), s);
    }
    // Five points were accepted but two share sector (0, 0); refused points make nothing.
    EXPECT_EQ(z->Count(), 4);
    EXPECT_EQ(z->GetSector(6, 6)->ToString(), "x:3 y:2");
}

TEST(Zone, NeighboursStayInsideTheGrid) {
    auto z = MakeZone(10, 6, 2, 2);  // 5 x 3
    const rt::Ref<Sector> corner = z->GetSector(0, 0);
    using C = std::vector<std::pair<int, int>>;
    // The list begins with the sector itself; neighbours outside the grid are left out.
    EXPECT_EQ(Cells(corner->neighbors()), (C{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
    EXPECT_EQ(&corner->neighbors(), &corner->neighbors());  // built once
    // The arguments are points, not indices: (3, 3) lies in sector (1, 1), which touches the
    // corner, and (5, 1) in sector (2, 0), two columns away.
    EXPECT_TRUE(corner->HasNeighbor(z->GetSector(3, 3).get()));
    EXPECT_FALSE(corner->HasNeighbor(z->GetSector(5, 1).get()));

    // Table order, each made when missing.
    const rt::Ref<Sector> middle = z->GetSector(5, 3);  // (2, 1)
    C seen;
    z->ForEachNeighbor(*middle, [&](const rt::Ref<Sector>& s) { seen.emplace_back(s->x(), s->y()); });
    // Unlike neighbors(), this walk leaves out the sector itself: eight visits here against nine
    // entries below.
    EXPECT_EQ(seen, (C{{1, 2}, {2, 2}, {3, 2}, {1, 1}, {3, 1}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(Cells(middle->neighbors()).size(), 9u);

    // The sector on the maximum edge sits outside the neighbour range: its
    // neighbours are the in-range ones only.
    const rt::Ref<Sector> edge = z->GetSector(10, 6);  // (5, 3)
    // Around (5, 3) only (4, 2) has a column below 5 and a row below 3; the sector itself is
    // listed all the same.
    EXPECT_EQ(Cells(edge->neighbors()), (C{{5, 3}, {4, 2}}));
}

TEST(Zone, ForEachVisitsInMakingOrderAndSkipsNewOnes) {
    auto z = MakeZone(10, 10, 1, 1);
    z->GetSector(5, 5);
    z->GetSector(1, 1);
    z->GetSector(9, 0);
    std::vector<std::pair<int, int>> seen;
    z->ForEach([&](const rt::Ref<Sector>& s) {
        seen.emplace_back(s->x(), s->y());
        z->GetSector(float(s->x()) + 0.5f, 8.5f);  // makes more while walking
    });
    // Each visit added a sector in row 8, yet only the three present at the start are seen; the
    // count of 6 shows the others were made.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 5}, {1, 1}, {9, 0}}));
    EXPECT_EQ(z->Count(), 6);
}

TEST(Zone, AddSectorRefusesUsedCellsAndStrangers) {
    testsupport::LogCapture log;
    auto z = MakeZone(10, 10, 1, 1);
    auto other = MakeZone(10, 10, 1, 1);
    auto made = rt::New<Sector>(z, 7, 8);
    EXPECT_TRUE(z->AddSector(made));
    // The point lies in sector (7, 8), so the lookup finds the added sector instead of making
    // another.
    EXPECT_EQ(z->GetSector(7.5f, 8.5f), made);
    EXPECT_FALSE(z->AddSector(rt::New<Sector>(z, 7, 8)));
    EXPECT_FALSE(z->AddSector(rt::New<Sector>(other, 1, 1)));
    EXPECT_FALSE(z->AddSector(nullptr));
    // One error each for a cell already in use, a sector built for another zone, and null.
    EXPECT_EQ(log.Errors("Zone.AddSector"), 3u);
    EXPECT_EQ(z->Count(), 1);
}

TEST(Sector, GetContentKeepsOrReplaces) {
    auto z = MakeZone(4, 4, 2, 2);
    const rt::Ref<Sector> s = z->GetSector(1, 1);
    EXPECT_TRUE(s->content.IsNull());
    const rt::Ref<gridstest::ContentA> a = s->GetContent<gridstest::ContentA>();
    ASSERT_TRUE(a);
    a->value = 42;
    EXPECT_EQ(s->GetContent<gridstest::ContentA>(), a);
    EXPECT_EQ(s->GetContent<gridstest::ContentA>()->value, 42);
    // Content of another type is replaced by a new one.
    const rt::Ref<gridstest::ContentB> b = s->GetContent<gridstest::ContentB>();
    ASSERT_TRUE(b);
    EXPECT_EQ(s->content.As<rt::Ref<gridstest::ContentB>>(), b);
    // The test still holds a, so its address cannot be reused and the comparison does prove a new
    // object.
    EXPECT_NE(s->GetContent<gridstest::ContentA>(), a);
    s->content = rt::Object(int32_t(5));
    // A plain number is replaced as well, and the value 1 shows new content rather than the one
    // set to 42.
    EXPECT_EQ(s->GetContent<gridstest::ContentA>()->value, 1);
}

TEST(Sector, OutlivesItsZoneWithoutHoldingIt) {
    rt::Ref<Sector> kept;
    {
        auto z = MakeZone(6, 6, 2, 2);
        kept = z->GetSector(3, 3);
        // Builds the neighbour list while the zone lives. It holds plain pointers, so it must not
        // survive the other sectors.
        EXPECT_EQ(kept->neighbors().size(), 9u);
        EXPECT_EQ(z->RefCountValue(), 1);  // sectors hold no count on it
    }
    // The zone's end emptied the sets: only the caller's count is left.
    EXPECT_EQ(kept->RefCountValue(), 1);
    EXPECT_EQ(kept->zone(), nullptr);
    // With the zone gone the list shrinks to the sector itself, leaving no pointer to a neighbour
    // that has ended.
    ASSERT_EQ(kept->neighbors().size(), 1u);
    EXPECT_EQ(kept->neighbors()[0], kept.get());
}

TEST(Zone, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name : {"BF.Zone", "BF.Sector", "BF.xRect", "BF.xRectInt", "BF.CoordinateUtils"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    const rt::Type* type = reg.FindType("BF.Zone");
    ASSERT_NE(type, nullptr);
    auto z = MakeZone(10, 4, 3, 2);
    const rt::Object zone(z);
    const rt::MethodInfo* init = nullptr;
    for (const rt::MethodInfo* mi : type->GetMethods("init")) init = mi;
    ASSERT_NE(init, nullptr);
    EXPECT_TRUE(init->Call(zone, xRect(0, 0, 9, 4), 3.0f, 2.0f).As<bool>());
    EXPECT_EQ(z->xCount, 3);
    const rt::MethodInfo* get = nullptr;
    for (const rt::MethodInfo* mi : type->GetMethods("GetSector"))
        if (mi->Parameters().size() == 2) get = mi;
    ASSERT_NE(get, nullptr);
    const rt::Ref<Sector> s = get->Call(zone, 1.0f, 1.0f).As<rt::Ref<Sector>>();
    ASSERT_TRUE(s);
    const rt::Type* sectorType = reg.FindType("BF.Sector");
    const rt::PropertyInfo* neighbors = sectorType->GetProperty("neighbors");
    ASSERT_NE(neighbors, nullptr);
    const auto list = neighbors->GetValue(rt::Object(s)).As<rt::ListOf<rt::Ref<Sector>>>();
    // The zone is now 3 x 2 and the sector is its corner (0, 0): itself, listed first, and three
    // neighbours.
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[0], s);
}

}  // namespace
