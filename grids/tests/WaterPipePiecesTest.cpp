// The water-pipe catalogue and its mask index, the puzzle's byte layout and
// its piece set.
#include <gtest/gtest.h>

#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "OverlayFixture.h"
#include "core/containers/CombineKey.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Image.h"
#include "grids/hexagon/HexmapInfo2.h"
#include "grids/waterpipe/HexagonLayout.h"
#include "grids/waterpipe/WaterPipeAsset.h"
#include "runtime/Registry.h"

namespace {

using BF::WaterPipeAsset;
using engine::Vector2Int;

// Sizes the managed array from the list first, then fills it by index, so an empty list gives an
// array of length 0. Piece({}) relies on that.
rt::ArrayOf<uint8_t> Bytes(std::initializer_list<uint8_t> v) {
    auto a = rt::ArrayOf<uint8_t>::New(v.size());
    size_t i = 0;
    for (uint8_t b : v) a.Set(i++, b);
    return a;
}

// Builds one catalogue entry. enters lists the openings as direction numbers at rotation 0, and
// canRot decides whether dirDatas indexes the piece at six directions or only at direction 0.
rt::Ref<WaterPipeAsset::Type> Piece(std::initializer_list<uint8_t> enters, bool canRot = true) {
    auto t = rt::New<WaterPipeAsset::Type>();
    t->enters = Bytes(enters);
    t->canRot = canRot;
    return t;
}

// The position of a piece in types is the index that the mask entries and pieces report later.
// endStart is the index where the end pieces begin, so 2 with two types describes a catalogue
// without ends.
WaterPipeAsset* Catalogue(std::vector<rt::Ref<WaterPipeAsset::Type>> types, int32_t endStart) {
    auto* a = engine::ScriptableObject::CreateInstance<WaterPipeAsset>();
    a->types = rt::ArrayOf<rt::Ref<WaterPipeAsset::Type>>::New(types.size());
    for (size_t i = 0; i < types.size(); ++i) a->types.Set(i, types[i]);
    a->endStart = endStart;
    return a;
}

using WaterPipePieces = overlaytest::OverlayTest;

// Opening d sets bit d of the mask, and turning by dir adds dir to each opening modulo 6. For {0,
// 2} at direction 4 that gives 4 and 6 % 6 = 0, hence bits 4 and 0: 0b010001.
TEST_F(WaterPipePieces, TurnedMasksAndOpenings) {
    auto t = Piece({0, 2});
    struct Case {
        int dir;
        uint8_t mask;
        std::vector<uint8_t> link;
    } cases[] = {{0, 0b000101, {0, 2}}, {1, 0b001010, {1, 3}}, {4, 0b010001, {4, 0}}, {5, 0b100010, {5, 1}}};
    for (const Case& c : cases) {
        EXPECT_EQ(t->GetDirFlag(c.dir), c.mask) << c.dir;
        // The link list keeps the order of enters instead of sorting, so the wrapped openings at
        // direction 4 read {4, 0}, not {0, 4}.
        EXPECT_EQ(t->LinkDir(c.dir), c.link) << c.dir;
        // Comparing addresses shows that a repeated call hands back the same stored list; equal
        // contents alone would not prove it.
        EXPECT_EQ(&t->LinkDir(c.dir), &t->LinkDir(c.dir));  // cached
    }
    EXPECT_EQ(t->ToString(), "[0,2]");
    EXPECT_EQ(Piece({})->ToString().find('['), std::string::npos);  // nothing to show: its hash code
}

TEST_F(WaterPipePieces, MaskIndexEntriesExactFindsAndTheCoveringFallback) {
    // A straight pipe (0, 3) that turns, a corner (0, 1) that does not.
    WaterPipeAsset* a = Catalogue({Piece({0, 3}), Piece({0, 1}, false)}, 2);
    const rt::Ref<WaterPipeAsset::DirTypeInfo> info = a->dirDatas();
    EXPECT_NE(info, a->dirDatas());  // a new index on every read
    // Six entries for the turning straight pipe plus one for the fixed corner. Directions that
    // give the same mask keep separate entries.
    ASSERT_EQ(info->alls.size(), 7u);
    int fixedEntries = 0;
    for (const auto& d : info->alls) {
        if (d->index == 1) {
            ++fixedEntries;
            EXPECT_EQ(d->dir, 0);
        }
    }
    EXPECT_EQ(fixedEntries, 1);  // only at direction 0
    // alls runs by mask: 0b000011 (corner) before 0b001001 (straight at 0 and 3).
    EXPECT_EQ(info->alls[0]->typeFlag, 0b000011);
    // Equal neighbours are allowed because a straight pipe has the same mask at opposite
    // directions. The order here is 3, 9, 9, 18, 18, 36, 36.
    for (size_t i = 1; i < info->alls.size(); ++i)
        EXPECT_LE(info->alls[i - 1]->typeFlag, info->alls[i]->typeFlag);

    // Exactly the mask of the straight pipe: either of its two directions.
    for (int i = 0; i < 20; ++i) {
        // Directions 0 and 3 share this mask, since turning by 3 swaps the two openings. The test
        // accepts either on each of the repeated calls instead of relying on one choice.
        const auto d = info->Find(0b001001);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->index, 0);
        EXPECT_TRUE(d->dir == 0 || d->dir == 3);
    }
    // One opening up: no exact entry; the first covering one, the corner.
    const auto up = info->Find(0b000001);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->index, 1);
    // Unlike a choice between exact entries, the covering fallback must give the same entry each
    // time: the lowest mask containing bit 0, which is 3 here, ahead of 9.
    EXPECT_EQ(info->Find(0b000001), up);
    EXPECT_TRUE(info->Has(0b000001));
    EXPECT_TRUE(info->Has(0));  // the empty mask: any piece covers it
    // Three openings: no piece has them.
    EXPECT_FALSE(info->Has(0b000111));
    EXPECT_EQ(info->Find(0b000111), nullptr);
    // The result per mask is kept in hasDatas, indexed by the mask itself. After the failed
    // lookups above, 2 stands for a mask that no piece covers.
    EXPECT_EQ(info->hasDatas[0b000111], 2);
    EXPECT_EQ(info->Find(0b000011)->ToString(), "dir:0 index:1 typeFlag:3");
}

// Openings run from 0 to 5, one bit each. The piece with opening 6 is left out whole, valid
// opening 0 included, and reported once rather than once per direction. The other piece keeps its
// index 1 and its six entries.
TEST_F(WaterPipePieces, OpeningsOfSixOrMoreAreRefusedByTheIndex) {
    WaterPipeAsset* a = Catalogue({Piece({0, 6}), Piece({1})}, 1);
    const auto info = a->dirDatas();
    EXPECT_EQ(log.Errors("has the opening 6"), 1u);
    for (const auto& d : info->alls) EXPECT_EQ(d->index, 1);
    EXPECT_EQ(info->alls.size(), 6u);
}

// Even columns use the fields ending in 1 and odd columns those ending in 2, because neighbouring
// hexagon columns are shifted by half a cell. The same direction therefore leads to different
// coordinates depending on the column.
TEST_F(WaterPipePieces, EndGeometryByColumnParity) {
    auto end = Piece({3});
    end->end_neighbours1 = Bytes({0});
    end->end_neighbours2 = Bytes({1, 5});
    end->end_offset2 = rt::ArrayOf<Vector2Int>::New(1);
    end->end_offset2.Set(0, Vector2Int(0, 2));
    const auto map = BF::HexmapInfo2::Get(0);
    std::vector<Vector2Int> named;
    end->EndEmptyPoint(*map, 2, 2, [&](int32_t x, int32_t y) { named.emplace_back(x, y); });
    // Direction 0 is up, which raises y by one: (2, 2) gives (2, 3).
    EXPECT_EQ(named, (std::vector<Vector2Int>{{2, 3}}));
    named.clear();
    end->EndEmptyPoint(*map, 1, 1, [&](int32_t x, int32_t y) { named.emplace_back(x, y); });
    // Neighbours come first, in the order of end_neighbours2: direction 1 is the upper left cell
    // and 5 the upper right. The offset follows, added to the cell itself: (1, 1) + (0, 2) = (1,
    // 3).
    EXPECT_EQ(named, (std::vector<Vector2Int>{{0, 2}, {2, 2}, {1, 3}}));
    EXPECT_FALSE(end->isCanSetEnd(*map, 2, 0, 0));
    EXPECT_TRUE(end->isCanSetEnd(*map, 2, 0, 1));

    std::unordered_set<int32_t> keys;
    EXPECT_FALSE(end->HasEndOffset(keys, 2, 0));  // even column: no offsets
    // The call both tests and records: it returns false and stores the offset cell's key. The same
    // call further down returns true only because of this one, so the order of these checks
    // matters.
    EXPECT_FALSE(end->HasEndOffset(keys, 1, 1));  // adds (1, 3)
    EXPECT_TRUE(keys.count(BF::CombineKey::CombineInt(1, 3)));
    EXPECT_TRUE(end->HasEndOffset(keys, 1, 1));
}

// Cells are stored row by row, x running fastest. Each step below works on the state left by the
// one before, so inserting or reordering a move changes the later expected values.
TEST_F(WaterPipePieces, LayoutBytesMovesAndCopies) {
    using Data = BF::HexagonLayout::Data;
    auto d = rt::New<Data>();
    d->Reset(3, 2);
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i) d->Set(i % 3, i / 3, rows[i]);
    // A positive step pulls cells towards x = 0 within their own row, and the freed column becomes
    // 0. Row 1 2 3 turns into 2 3 0, with nothing carried over from the next row.
    d->MoveX(1);
    std::vector<uint8_t> got;
    d->ForEach([&](int32_t, int32_t, uint8_t b) {
        got.push_back(b);
        return true;
    });
    EXPECT_EQ(got, (std::vector<uint8_t>{2, 3, 0, 5, 6, 0}));
    // A negative step pushes rows up: row 0 (2 3 0) lands in row 1, the old row 1 drops out and
    // row 0 is cleared.
    d->MoveY(-1);
    EXPECT_EQ(d->GetByte(0, 1), 2);
    EXPECT_EQ(d->GetByte(0, 0), 0);
    EXPECT_TRUE(d->Get(1, 1));
    EXPECT_FALSE(d->isContain(3, 0));
    EXPECT_EQ(d->GetByte(99, 99), 0);  // outside the storage: 0, never written
    d->Set(99, 99, uint8_t(7));

    const auto c = d->Clone();
    EXPECT_TRUE(d->Equals(c.get()));
    // Writing to the copy must leave the original alone; the inequality after the next write
    // depends on the two having separate bytes.
    c->SetOffset({5, 5});
    EXPECT_TRUE(d->Equals(c.get()));  // the offset is not compared
    c->Set(2, 0, uint8_t(9));
    EXPECT_FALSE(d->Equals(c.get()));
    EXPECT_FALSE(d->Equals(nullptr));

    d->Reset(2, 3);  // the overlapping 2 x 2 block stays
    EXPECT_EQ(d->GetByte(0, 1), 2);
    EXPECT_EQ(d->GetByte(1, 1), 3);
    EXPECT_EQ(d->GetByte(1, 2), 0);
    int visited = 0;
    // Returning false from the callback ends the walk. The second call makes ++visited < 2 false,
    // so two of the six cells are seen.
    d->ForEach([&](int32_t, int32_t, uint8_t) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);
}

TEST_F(WaterPipePieces, MovesStayInsideTheStorageWhenTheCountsClaimMore) {
    // Counts written without a Reset: the moves read and write only the cells
    // the storage holds.
    for (bool alongX : {true, false}) {
        auto d = rt::New<BF::HexagonLayout::Data>();
        d->Reset(3, 2);
        for (int i = 0; i < 6; ++i) d->Set(i % 3, i / 3, uint8_t(i + 1));
        // Three columns by ten million rows claim 30 million cells while the array holds six
        // bytes, so a move bounded by the counts alone would run far past its end.
        d->yCount = 10000000;
        if (alongX)
            d->MoveX(1);
        else
            d->MoveY(1);
        const std::vector<uint8_t> held(d->bytes.Span().begin(), d->bytes.Span().end());
        // MoveX shifts inside each row as usual. MoveY fills row 0 from row 1, and row 1 becomes 0
        // because the row it would take from exists only in the count.
        EXPECT_EQ(held, alongX ? (std::vector<uint8_t>{2, 3, 0, 5, 6, 0})
                               : (std::vector<uint8_t>{4, 5, 6, 0, 0, 0}));
    }
}

TEST_F(WaterPipePieces, PieceSetPoolsAndSkipsDestroyedPieces) {
    WaterPipeAsset* a = Catalogue({Piece({0, 3}), Piece({0, 1}, false)}, 2);
    auto* layout = engine::SceneObject::Create("layout")->AddComponent<BF::HexagonLayout>();
    layout->InitGridData();
    layout->gridData->Reset(3, 3);
    EXPECT_EQ(layout->Hexmap().get(), BF::HexmapInfo2::Get(0).get());
    BF::WaterPipeSet* set = layout->Editor_set();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->sceneObject()->name(), "参数");
    EXPECT_EQ(set->transform()->localPosition(), engine::Vector3(0, 0, -0.004f));
    // A second request returns the existing child instead of making another, so pieces and pool
    // stay in one set.
    EXPECT_EQ(layout->Editor_set(), set);

    engine::SceneObject* tmpl = engine::SceneObject::CreateUI("pipe");
    auto* proto = tmpl->AddComponent<BF::HexagonObject>();
    proto->image = tmpl->AddComponent<engine::Image>();
    proto->asset = a;
    set->asset = tmpl;
    set->layout = layout;

    const auto info = a->dirDatas();
    // This overload takes the cell and a mask and lets the index choose piece and direction. The
    // mask 0b001001 matches the straight pipe, hence type index 0.
    BF::HexagonObject* p0 = set->Create(1, 1, 0b001001, *info);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->typeIndex(), 0);
    EXPECT_EQ(p0->transform()->parent(), set->transform());
    EXPECT_EQ(p0->transform()->position().x, layout->toWorldPos(1, 1).x);
    // The other overload takes type index, x, y, direction and world position: here the corner at
    // cell (0, 0), and next the straight pipe at (2, 2) turned to direction 4.
    BF::HexagonObject* p1 = set->Create(1, 0, 0, 0, layout->toWorldPos(0, 0));
    BF::HexagonObject* p2 = set->Create(0, 2, 2, 4, layout->toWorldPos(2, 2));
    EXPECT_EQ(set->Create(0, 0, 0b000111, *info), nullptr);  // nothing covers it
    EXPECT_EQ(set->objs.size(), 3u);

    // One piece destroyed by the engine: skipped, the list still emptied.
    engine::Object::DestroyImmediate(p1->sceneObject());
    set->ReleaseHexagon();
    EXPECT_TRUE(set->objs.empty());
    EXPECT_EQ(set->Pools.size(), 2u);
    EXPECT_FALSE(p0->sceneObject()->activeSelf());
    EXPECT_FALSE(p2->sceneObject()->activeSelf());

    // Reused from the pool, active again.
    BF::HexagonObject* again = set->Create(0, 0, 1, 2, layout->toWorldPos(0, 1));
    // Which of the two pooled pieces comes back is left open; the test only demands that no new
    // one is made.
    EXPECT_TRUE(again == p0 || again == p2);
    EXPECT_TRUE(again->sceneObject()->activeSelf());
    EXPECT_EQ(again->GetDirection(), 2);
    EXPECT_EQ(again->sceneObject()->name(), "0,1");

    // A piece returned by hand and then with the rest is pooled once.
    set->ReleaseHexagon();
    BF::HexagonObject* a1 = set->Create(0, 0, 0, 0, layout->toWorldPos(0, 0));
    set->DestroyHexagon(a1);
    set->ReleaseHexagon();
    // One piece stayed in the pool while a1 was out, and a1 came back: two in all. A count of 3
    // would mean a1 was pooled twice.
    EXPECT_EQ(set->Pools.size(), 2u);
    BF::HexagonObject* b1 = set->Create(0, 1, 0, 0, layout->toWorldPos(1, 0));
    BF::HexagonObject* b2 = set->Create(0, 2, 0, 0, layout->toWorldPos(2, 0));
    BF::HexagonObject* b3 = set->Create(0, 2, 1, 0, layout->toWorldPos(2, 1));
    // The pool covers two of these and the third is made new. Had one piece been pooled twice, two
    // cells would share it and the later Create would move it away from the first.
    EXPECT_TRUE(b1 != b2 && b2 != b3 && b1 != b3);  // one piece per cell
}

}  // namespace

namespace {

TEST_F(WaterPipePieces, ANullLayoutByNameIsANullReference) {
    const rt::Type* type = rt::Registry::Instance().FindType("BF.WaterPipeAsset+Type");
    ASSERT_NE(type, nullptr);
    const rt::MethodInfo* check = type->GetMethod("isCanSetEnd");
    ASSERT_NE(check, nullptr);
    const rt::Object boxed = rt::Object(Piece({0}));
    // The empty object stands in for the hexagon map. The numbers repeat the call accepted in
    // EndGeometryByColumnParity, and the casts box them as int32_t.
    const std::vector<rt::Object> args{rt::Object(), rt::Object(int32_t(2)), rt::Object(int32_t(0)),
                                       rt::Object(int32_t(1))};
    EXPECT_THROW(check->Invoke(boxed, args), rt::NullReferenceException);
}

// Scripts and saved assets reach these types through strings, so renaming a class or field breaks
// them without a compile error. Nested types are joined with a plus sign, and the member template_
// is registered as "template" because the bare word is a C++ keyword.
TEST_F(WaterPipePieces, RegisteredByNameAndReadAsADataAsset) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    struct Case {
        const char* type;
        std::vector<const char*> fields;
    } cases[] = {
        {"BF.HexagonGridBase", {"runningEdgeColor", "editor", "maxSize"}},
        {"BF.HexagonTerrain", {"gridData", "logicFile", "pointLayer"}},
        {"BF.HexagonGridMesh", {"texture", "targetSize", "hideTime"}},
        {"BF.HexagonObject", {"x", "y", "image", "asset", "direction", "polygonCollider2D"}},
        {"BF.WaterPipeAsset", {"types", "endStart"}},
        {"BF.WaterPipeAsset+Type", {"sprite", "enters", "canRot", "end_offset2"}},
        {"BF.HexagonLayout+Data", {"offset", "xCount", "yCount", "bytes"}},
        {"BF.HexagonLayout", {"gridData", "asset", "mainCamera"}},
        {"BF.WaterPipeRoot", {"layout", "template", "startPosition", "startDir", "notSets"}},
        {"BF.WaterPipeEditor", {"hexmap", "hexmapData", "layout", "asset"}},
        {"BF.WaterPipeSetValue", {"layout", "asset"}},
    };
    for (const Case& c : cases) {
        const rt::Type* t = reg.FindType(c.type);
        ASSERT_NE(t, nullptr) << c.type;
        for (const char* f : c.fields) EXPECT_NE(t->GetField(f), nullptr) << c.type << "." << f;
    }

    auto* a = dynamic_cast<WaterPipeAsset*>(engine::ScriptableObject::FromJson(
        R"({"type": "BF.WaterPipeAsset", "fields": {"endStart": 1,
            "types": [{"enters": [0, 3]}, {"enters": [2], "canRot": false}]}})",
        "pipes.asset", "pipes"));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->typeCount(), 2);
    EXPECT_EQ(a->endStart, 1);
    // The first JSON entry leaves canRot out, so this checks the default of true; the second sets
    // it to false.
    EXPECT_TRUE(a->types[0]->canRot);
    EXPECT_FALSE(a->types[1]->canRot);
    EXPECT_EQ(a->types[0]->GetDirFlag(1), 0b010010);
    const rt::Object boxed = engine::Box(a);
    const rt::Object index = reg.FindType("BF.WaterPipeAsset")->GetProperty("dirDatas")->GetValue(boxed);
    // Six directions for the turning piece and one for the fixed piece, now reached through the
    // property by name instead of a direct call.
    EXPECT_EQ(index.As<rt::Ref<WaterPipeAsset::DirTypeInfo>>()->alls.size(), 7u);
}

}  // namespace
