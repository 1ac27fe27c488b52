// Decoration streaming: both file forms byte for byte, damaged files, and the
// 3 × 3 neighbourhood kept standing as the shown position moves (objects given
// back and taken again at once, the rest one per frame, generations).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "DecorFiles.h"
#include "core/tasks/MainCoroutine.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/packs/TextLoad.h"
#include "resources/tests/AssetFixture.h"
#include "scene/SceneDecorLoader.h"

namespace {

using BF::ResourceContent;
using BF::SceneDecorLoader;
using decortest::Entry;
using decortest::Field;
using engine::Transform;
using engine::Vector3;

// A map of 10 × 10 sectors of 10 units; two kinds: "decor/Tree" (index 0)
// twice in every sector but the column x = 9, "decor/Rock" (index 1) once on
// the diagonal.
Entry SectorEntry(int x, int y) {
    // Sector (5, 4), for example, gets trees at (52, 42, 0) and (57, 47, 0.5) and no rock. In
    // column 9 only (9, 9) has anything at all, its rock; the other nine sectors come back with no
    // kinds.
    Entry e{int16_t(x), int16_t(y), {}};
    if (x != 9) e.kinds.push_back({0, {{x * 10 + 2.f, y * 10 + 2.f, 0}, {x * 10 + 7.f, y * 10 + 7.f, 0.5f}}});
    if (x == y) e.kinds.push_back({1, {{x * 10 + 5.f, y * 10 + 5.f, 1}}});
    return e;
}

// Publishes two templates in a bundle, routes the loader's file requests through a hook that notes
// the names, and lets tests write the files, start the loader and step frames by hand. The helpers
// then read the result back from the scene objects rather than from the loader's own lists.
class DecorTest : public assettest::AssetTest {
protected:
    DecorTest() {
        BF::MainCoroutine::CreateInstance();
        Bundle("decor", {{"Assets/Res/Bale/decor/Tree.prefab", Template("Tree")},
                         {"Assets/Res/Bale/decor/Rock.prefab", Template("Rock")}});
        Publish();
        // The hook is static and the lambda holds this, so the destructor has to clear it before
        // the fixture goes.
        SceneDecorLoader::openFile = [this](const std::string& name) {
            asked.push_back(name);
            return BF::TextLoad::GetStream(name);
        };
        parent = engine::SceneObject::Create("map")->transform();
    }
    ~DecorTest() override {
        // The loader is destroyed while MainCoroutine still exists, since its placing runs on that
        // instance; releasing the instance comes last.
        if (loader) loader->Destroy();
        loader.reset();
        SceneDecorLoader::openFile = nullptr;
        BF::MainCoroutine::ReleaseInstance();
    }
    void File(const std::string& name, const std::vector<uint8_t>& bytes) {
        // u8path is needed because the names hold non-ASCII UTF-8 characters, which a plain path
        // would read in the platform's own encoding on Windows.
        const auto path = std::filesystem::path(dir.path()) / "Data" / std::filesystem::u8path(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The map above, `multiple` sectors a block file.
    void Map(int multiple) {
        Field f;
        f.multiple = multiple;
        f.names = {"decor/Tree", "decor/Rock"};
        File("装饰/FieldInfo.bytes", f.Write());
        std::map<std::pair<int, int>, std::vector<Entry>> blocks;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                Entry e = SectorEntry(x, y);
                // A sector without kinds gets no entry in its block file, which is how (9, 8)
                // comes to be absent from block (2, 2) further down. Integer division picks the
                // block: with 4 sectors a block, sector (5, 2) goes to block (1, 0).
                if (!e.kinds.empty()) blocks[{x / multiple, y / multiple}].push_back(e);
            }
        for (const auto& [b, entries] : blocks)
            File("装饰/" + std::to_string(b.first) + "_" + std::to_string(b.second) + ".bytes",
                 decortest::WriteBlock(entries));
    }
    SceneDecorLoader& Start() {
        // Init reads the field file, so File or Map has to run before Start for the loader to
        // become ready.
        loader = rt::New<SceneDecorLoader>();
        loader->Init(parent);
        return *loader;
    }
    void Step() {
        // Assets go first, so a template that arrives in this frame is already there when the
        // coroutines run. This hides the base fixture's Step, and Steps uses this one.
        AssetTest::Step();
        BF::MainCoroutine::Instance()->Update();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    // Looks a sector up by its object's name, "x_y". Sector objects are reused and renamed when
    // the neighbourhood moves, so the name tells which sector an object stands for now. Null when
    // no object carries the name.
    Transform* SectorObject(int x, int y) const {
        Transform* root = loader->root.get();
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->GetChild(i)->sceneObject()->name() == std::to_string(x) + "_" + std::to_string(y))
                return root->GetChild(i);
        return nullptr;
    }
    // The objects standing under the sector object, by name.
    std::multiset<std::string> Shown(int x, int y) const {
        // A multiset, since a sector holds two trees of the same name and the count matters. A
        // sector without an object gives an empty set, which equals Expected for a bare one.
        std::multiset<std::string> out;
        if (Transform* t = SectorObject(x, y))
            for (int i = 0; i < t->childCount(); ++i) out.insert(t->GetChild(i)->sceneObject()->name());
        return out;
    }
    std::multiset<std::string> Expected(int x, int y) const {
        std::multiset<std::string> out;
        // The first member of a kind is its index in the name table, not a text: 0 is the tree,
        // and the one other index used is the rock.
        for (const auto& [name, positions] : SectorEntry(x, y).kinds)
            for (size_t i = 0; i < positions.size(); ++i) out.insert(name == 0 ? "Tree" : "Rock");
        return out;
    }
    std::vector<engine::Handle<Transform>> Objects(int x, int y) const {
        // Handles keep the object's id, so a test can compare objects from before and after a move
        // and see whether they are the same instances.
        std::vector<engine::Handle<Transform>> out;
        if (Transform* t = SectorObject(x, y))
            for (int i = 0; i < t->childCount(); ++i) out.emplace_back(t->GetChild(i));
        return out;
    }
    // -1 tells a missing recycle root from an empty one.
    int Parked() const { return loader->recycleRoot ? loader->recycleRoot->childCount() : -1; }
    // Everything the loader ever made from the templates: shown and parked.
    int Made() const {
        // Unchanged over a move, this sum shows that objects were reused and not instantiated
        // again.
        int n = Parked();
        Transform* root = loader->root.get();
        for (int i = 0; root && i < root->childCount(); ++i) n += root->GetChild(i)->childCount();
        return n;
    }
    bool AllShown(int cx, int cy) const {
        // Neighbours beyond the map's edge are skipped, so a centre on the border can be checked
        // too.
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (x >= 0 && y >= 0 && x < 10 && y < 10 && Shown(x, y) != Expected(x, y)) return false;
        return true;
    }

    Transform* parent = nullptr;
    rt::Ref<SceneDecorLoader> loader;
    std::vector<std::string> asked;
};

// [SECTION] file forms

TEST_F(DecorTest, FieldFileIsReadByteForByteAndUnsoundOnesAreRefused) {
    Field good;
    good.multiple = 4;
    // The width is 95, and 95 / 10 = 9.5 is raised to 10 columns; the height of 40 divided by 8 is
    // exactly 5 rows.
    good.xMin = -20, good.yMin = -10, good.xMax = 75, good.yMax = 30;
    good.cellWidth = 10, good.cellHeight = 8;
    good.names = {"decor/Tree", "装饰/石头"};
    {
        SceneDecorLoader l;
        std::string error;
        ASSERT_TRUE(l.ReadField(good.Write(), error)) << error;
        EXPECT_EQ(l.multiple, 4);
        EXPECT_EQ(l.zone->xCount, 10);  // 95 / 10 raised
        EXPECT_EQ(l.zone->yCount, 5);
        EXPECT_EQ(l.strKey.list, good.names);
    }
    // A 5-byte varint is a number; more bytes after the table are not read.
    {
        Field f = good;
        // 1 << 28 is the smallest number that needs a fifth byte, as four bytes carry 4 * 7 = 28
        // bits.
        f.multiple = 0x10000000;
        auto bytes = f.Write();
        bytes.push_back(0xFF);
        SceneDecorLoader l;
        std::string error;
        ASSERT_TRUE(l.ReadField(bytes, error)) << error;
        EXPECT_EQ(l.multiple, 0x10000000);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Changes one thing in a copy of the sound field, so a refusal can come from that change
    // alone.
    auto with = [&](auto change) {
        Field f = good;
        change(f);
        return f.Write();
    };
    // NaN needs cases of its own: a comparison with it is false, so a test such as "width <= 0"
    // would let it through.
    static constexpr float inf = std::numeric_limits<float>::infinity(),
                           nan = std::numeric_limits<float>::quiet_NaN();
    auto cut = good.Write();
    cut.resize(cut.size() - 2);
    decortest::Bytes badVarint;
    // The high bit of the fifth byte announces a sixth, which a 32-bit number cannot have.
    badVarint.Raw({0x81, 0x80, 0x80, 0x80, 0x81});
    decortest::Bytes manyNames;
    // The table claims a million names but holds one short text. The count has to be checked
    // against the bytes left, before room is made for that many names.
    manyNames.Var(1).F(0).F(0).F(10).F(10).F(1).F(1).Var(1000000).Text("a");
    // The error is a part of the expected message, so a file refused for another reason fails its
    // case. In "rectangle too wide" both edges are finite, but their distance of 6e38 overflows a
    // float to infinity. 327690 / 10 gives 32769 columns, one more than the indices 0 to 32767 of
    // a 16-bit sector coordinate.
    const Case cases[] = {
        {"fifth varint byte with its high bit", badVarint.b, "Format_Bad7BitInt32"},
        {"multiple 0", with([](Field& f) { f.multiple = 0; }), "below 1"},
        {"multiple negative", with([](Field& f) { f.multiple = -3; }), "below 1"},
        {"cell width 0", with([](Field& f) { f.cellWidth = 0; }), "sector size"},
        {"cell height negative", with([](Field& f) { f.cellHeight = -1; }), "sector size"},
        {"cell width NaN", with([](Field& f) { f.cellWidth = nan; }), "sector size"},
        {"cell width infinite", with([](Field& f) { f.cellWidth = inf; }), "sector size"},
        {"rectangle inverted", with([](Field& f) { f.xMax = -30; }), "rectangle"},
        {"rectangle empty", with([](Field& f) { f.yMax = f.yMin; }), "rectangle"},
        {"rectangle infinite", with([](Field& f) { f.xMax = inf; }), "rectangle"},
        {"rectangle NaN", with([](Field& f) { f.yMin = nan; }), "rectangle"},
        {"rectangle too wide", with([](Field& f) { f.xMin = -3.0e38f, f.xMax = 3.0e38f; }), "rectangle"},
        {"over 32768 sectors a side", with([](Field& f) { f.xMax = 327690, f.xMin = 0; }), "sectors"},
        // 3276.7998 / 0.1 is just below 32768, yet the sector grid's float
        // rule makes 32769 columns of it.
        {"32769 sectors by the grid's rounding",
         with([](Field& f) { f.xMin = 0, f.xMax = 0x1.999998p+11f, f.cellWidth = 0x1.99999ap-4f; }),
         "sectors"},
        {"cut short", cut, "end of the stream"},
        {"names beyond the bytes", manyNames.b, "names do not fit"},
        {"empty file", {}, "end of the stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneDecorLoader l;
        std::string error;
        EXPECT_FALSE(l.ReadField(c.bytes, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(l.isReady());
        // A refused file leaves the default of 1, even where a sound multiple of 4 was read before
        // the fault.
        EXPECT_EQ(l.multiple, 1);
    }
}

TEST_F(DecorTest, BlockFilesKeepTheSectorsReadBeforeAFault) {
    const std::vector<uint8_t> field = [] {
        Field f;
        // With two sectors a side, (0, 0) and (1, 0) both lie in block 0_0, so one damaged file
        // serves both lookups.
        f.multiple = 2;
        f.names = {"decor/Tree", "decor/Rock"};
        return f.Write();
    }();
    const Entry a{0, 0, {{0, {{1, 2, 3}, {4, 5, 6}}}, {1, {{7, 8, 9}}}}};
    const Entry b{1, 0, {{1, {{-1.5f, 2.25f, 0}}}}};
    // Writes a sound block first and then lets the case spoil its raw bytes.
    auto block = [](std::vector<Entry> entries, auto damage) {
        decortest::Bytes w;
        w.b = decortest::WriteBlock(entries);
        damage(w.b);
        return w.b;
    };
    auto none = [](std::vector<uint8_t>&) {};
    decortest::Bytes bigCount;
    // A million sectors are claimed, with the five bytes of a single empty one behind the count.
    bigCount.Var(1000000).I16(0).I16(0).Var(0);
    decortest::Bytes badHead;
    badHead.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x8F});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
        const char* error;  // null: read without fault
    };
    // The offsets count back over b, which ends the file with 19 bytes: 4 of coordinates, a kind
    // count, a name index, a placement count and 12 of floats. Byte size - 13 is thus the
    // placement count, raised to 127, and cutting 18 bytes leaves half of b's x. A fault drops its
    // whole sector but not those before it; a count of 0 or less is an empty block without an
    // error.
    const Case cases[] = {
        {"whole", block({a, b}, none), 2, nullptr},
        {"repeated sector", block({a, b, Entry{0, 0, {}}}, none), 2, "listed twice"},
        {"repeated name in a sector", block({a, Entry{1, 0, {{1, {}}, {1, {}}}}}, none), 1, "listed twice"},
        {"name index outside the table", block({a, Entry{1, 0, {{2, {}}}}}, none), 1, "outside the table"},
        {"negative name index", block({a, Entry{1, 0, {{-1, {}}}}}, none), 1, "outside the table"},
        {"placements beyond the bytes", block({a, b}, [](auto& v) { v[v.size() - 13] = 0x7F; }), 1,
         "do not fit"},
        {"cut in the last placement", block({a, b}, [](auto& v) { v.pop_back(); }), 1, "do not fit"},
        {"cut in a sector's coordinates", block({a, b}, [](auto& v) { v.resize(v.size() - 18); }), 1,
         "end of the stream"},
        {"sector count beyond the bytes", bigCount.b, 0, "do not fit"},
        {"bad count varint", badHead.b, 0, "Format_Bad7BitInt32"},
        {"count 0", decortest::Bytes().Var(0).b, 0, nullptr},
        {"count negative", decortest::Bytes().Var(-5).b, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        // Other names answer null, like a file that is not there. The streams view field and
        // c.bytes, which both outlive the loader of this round.
        SceneDecorLoader::openFile = [&](const std::string& name) -> rt::Ref<rt::Stream> {
            if (name == "装饰/FieldInfo.bytes")
                return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(field));
            if (name == "装饰/0_0.bytes")
                return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(c.bytes));
            return nullptr;
        };
        SceneDecorLoader l;
        l.Init(parent);
        ASSERT_TRUE(l.isReady());
        const rt::Ref<ResourceContent> first = l.GetOrLoad(0, 0);
        // The second lookup falls into the same block. It must not read the file again, or the
        // fault would be logged twice and the count of one below would fail.
        const rt::Ref<ResourceContent> second = l.GetOrLoad(1, 0);
        EXPECT_EQ(l.blocks.at(0).contents.size(), c.kept);
        EXPECT_EQ(log.Errors("装饰/0_0.bytes"), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(log.Errors(c.error), 1u);
        }
        if (c.kept >= 1) {
            // In the "repeated sector" case this also shows that the first entry wins: the later
            // (0, 0) is empty, yet both kinds are still here.
            ASSERT_EQ(first->Count(), 2);
            EXPECT_EQ(first->resToPosition[0].first, "decor/Tree");
            EXPECT_EQ(first->resToPosition[0].second, (std::vector<Vector3>{{1, 2, 3}, {4, 5, 6}}));
            EXPECT_EQ(first->resToPosition[1].first, "decor/Rock");
            ASSERT_NE(first->Find("decor/Rock"), nullptr);
            EXPECT_EQ(*first->Find("decor/Rock"), (std::vector<Vector3>{{7, 8, 9}}));
        } else {
            EXPECT_EQ(first->Count(), 0);
        }
        if (c.kept >= 2) {
            ASSERT_NE(second->Find("decor/Rock"), nullptr);
            EXPECT_EQ(*second->Find("decor/Rock"), (std::vector<Vector3>{{-1.5f, 2.25f, 0}}));
        } else {
            EXPECT_EQ(second->Count(), 0);
        }
        l.Destroy();
    }
}

TEST_F(DecorTest, WithoutOrWithABadFieldFileNothingIsStreamed) {
    Start();  // no files at all
    EXPECT_FALSE(loader->isReady());
    loader->ShowPosition(5, 5);
    EXPECT_EQ(loader->root->childCount(), 0);
    // A missing field file is no error, merely a map without decoration; one that is present but
    // unsound is logged, as the next part shows.
    EXPECT_EQ(log.Errors(), 0u);

    // The single byte is a multiple of 0, which is refused.
    File("装饰/FieldInfo.bytes", decortest::Bytes().Var(0).b);
    Start();
    EXPECT_FALSE(loader->isReady());
    EXPECT_EQ(log.Errors("\"装饰/FieldInfo.bytes\" is refused"), 1u);
    loader->ShowPosition(5, 5);
    EXPECT_EQ(loader->root->childCount(), 0);
    // The recycle root is inactive, so whatever is parked under it is not shown.
    EXPECT_EQ(loader->recycleRoot->sceneObject()->activeSelf(), false);
    EXPECT_EQ(loader->root->sceneObject()->name(), "装饰");
    EXPECT_EQ(loader->recycleRoot->sceneObject()->name(), "回收");
}

// [SECTION] streaming

TEST_F(DecorTest, BlocksAreReadOnceForEveryMultipleBySquare) {
    Map(4);
    Start();
    // Drops the request for the field file that Start made, so that just block files are compared.
    asked.clear();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(loader->GetOrLoad(x, y)->Count(), int(SectorEntry(x, y).kinds.size()));
    EXPECT_EQ(asked, std::vector<std::string>{"装饰/0_0.bytes"});
    EXPECT_EQ(loader->GetOrLoad(5, 2)->Find("decor/Tree")->front(), (Vector3{52, 22, 0}));
    loader->GetOrLoad(7, 3);
    EXPECT_EQ(asked, (std::vector<std::string>{"装饰/0_0.bytes", "装饰/1_0.bytes"}));
    // Sector (9, 8) has no entry in block (2, 2): empty, and not kept.
    EXPECT_EQ(loader->GetOrLoad(9, 8)->Count(), 0);
    // An absent sector gets a new empty content for each call, while a present one gives the same
    // object back, as the next line checks.
    EXPECT_NE(loader->GetOrLoad(9, 8), loader->GetOrLoad(9, 8));
    EXPECT_EQ(loader->GetOrLoad(9, 9), loader->GetOrLoad(9, 9));
    // Blocks (0, 0), (1, 0) and (2, 2); asking again for the absent sector (9, 8) did not read its
    // block again.
    EXPECT_EQ(loader->blockReads(), 3);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(DecorTest, ShortfallIsPlacedOnePerFramePerKindAndSector) {
    Map(4);
    Start();
    loader->ShowPosition(55, 55);  // sector (5, 5)
    EXPECT_EQ(Made(), 0);          // templates still loading
    std::map<std::string, std::multiset<std::string>> before;
    int frames = 0;
    // The cap of 30 frames turns a placement that stalls into a failed assertion instead of an
    // endless loop.
    while (!AllShown(5, 5) && frames < 30) {
        Step();
        ++frames;
        for (int y = 4; y <= 6; ++y)
            for (int x = 4; x <= 6; ++x) {
                const auto now = Shown(x, y);
                // A sector not seen before starts with an empty set, so its first frame too may
                // bring at most one object of a kind.
                auto& was = before[std::to_string(x) + "_" + std::to_string(y)];
                for (const char* kind : {"Tree", "Rock"})
                    EXPECT_LE(now.count(kind), was.count(kind) + 1) << kind;
                was = now;
            }
    }
    ASSERT_TRUE(AllShown(5, 5));
    EXPECT_GE(frames, 3);  // load, wait a frame, then one at a time
    // New objects stand at the stored positions under the sector object.
    Transform* s = SectorObject(5, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->parent(), loader->root.get());
    EXPECT_NE(s->sceneObject()->GetComponent<SceneDecorLoader::ST>(), nullptr);
    std::set<std::pair<float, float>> at;
    for (int i = 0; i < s->childCount(); ++i)
        at.insert({s->GetChild(i)->position().x, s->GetChild(i)->position().y});
    EXPECT_EQ(at, (std::set<std::pair<float, float>>{{52, 42}, {57, 47}}));
    // Nine sectors with two trees each, and a rock on the diagonal in (4, 4), (5, 5) and (6, 6):
    // 21 objects.
    EXPECT_EQ(Made(), 9 * 2 + 3);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(DecorTest, MovingOneSectorRecyclesTheLeavingColumnIntoTheEnteringOne) {
    Map(4);
    Start();
    loader->ShowPosition(55, 55);
    Steps(10);
    ASSERT_TRUE(AllShown(5, 5));
    std::map<int, std::vector<engine::Handle<Transform>>> kept;
    // The key is unique because y stays below 10: sector (5, 4) becomes 54 and is split again with
    // / and %.
    for (int y = 4; y <= 6; ++y)
        for (int x = 5; x <= 6; ++x) kept[x * 10 + y] = Objects(x, y);
    std::set<int32_t> leaving;
    for (int y = 4; y <= 6; ++y)
        for (auto& h : Objects(4, y)) leaving.insert(h.id());

    loader->ShowPosition(65, 55);  // sector (6, 5): x = 4 leaves, x = 7 enters
    EXPECT_EQ(loader->currentSector->x(), 6);
    // The six shared sectors keep their objects untouched.
    for (auto& [key, objects] : kept) {
        const auto now = Objects(key / 10, key % 10);
        ASSERT_EQ(now.size(), objects.size());
        for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].id(), objects[i].id());
    }
    // The entering trees are the leaving ones, at once; the rock of (4, 4)
    // has no taker and is parked.
    for (int y = 4; y <= 6; ++y) {
        EXPECT_EQ(SectorObject(4, y), nullptr);  // the views were renamed
        // No Step lies between the move and this check, so the trees have to change sectors inside
        // ShowPosition itself.
        EXPECT_EQ(Shown(7, y), Expected(7, y));
        for (auto& h : Objects(7, y)) EXPECT_TRUE(leaving.count(h.id()));
    }
    EXPECT_EQ(Made(), 21);
    EXPECT_EQ(Parked(), 1);
    Transform* tree = Objects(7, 6)[0].get();
    EXPECT_FLOAT_EQ(tree->position().x, 72);
    EXPECT_EQ(loader->blockReads(), 1);  // x = 7 lies in block (1, 1) too

    // Jumping to (8, 8): 9 sectors leave with 18 trees and 2 rocks; the
    // entering ones need 12 trees (x = 9 is bare) and 3 rocks. The trees and
    // two rocks come at once, the third rock from the park a frame later;
    // the spare trees are parked under "回收". Nothing new is made.
    loader->ShowPosition(85, 85);
    // Rocks are left out until the frames below have run, as one of the three is still missing
    // here.
    for (int y = 7; y <= 9; ++y)
        for (int x = 7; x <= 9; ++x) EXPECT_EQ(Shown(x, y).count("Tree"), Expected(x, y).count("Tree"));
    // 18 trees leave and 12 are needed, so 6 are spare; the seventh is the rock parked by the move
    // before.
    EXPECT_EQ(Parked(), 6 + 1);
    Steps(3);
    EXPECT_TRUE(AllShown(8, 8));
    EXPECT_EQ(Made(), 21);
    EXPECT_EQ(Parked(), 6);
    EXPECT_FALSE(loader->recycleRoot->sceneObject()->activeSelf());
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(DecorTest, LeavingTheAreaLeavesObjectsStandingAndReturningTakesThemAgain) {
    Map(4);
    Start();
    loader->ShowPosition(55, 55);
    Steps(10);
    ASSERT_TRUE(AllShown(5, 5));
    std::set<int32_t> before;
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x)
            for (auto& h : Objects(x, y)) before.insert(h.id());

    loader->ShowPosition(-5, 55);  // outside the rectangle
    // Outside the rectangle there is no sector to show. The nine views only wait in recycle with
    // their objects still attached, so they can be taken over whole on the way back.
    EXPECT_EQ(loader->currentSector, nullptr);
    EXPECT_EQ(loader->recycle.size(), 9u);
    EXPECT_TRUE(AllShown(5, 5));  // still standing
    EXPECT_EQ(Parked(), 0);
    Steps(3);
    EXPECT_EQ(Made(), 21);

    // The maximum edge of the rectangle is inside (column 10 of a 10-wide zone).
    loader->ShowPosition(55, 55);
    // Checked without a Step: the waiting views are reused at once, and the equal ids below prove
    // that they are the same objects.
    EXPECT_TRUE(AllShown(5, 5));
    std::set<int32_t> after;
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x)
            for (auto& h : Objects(x, y)) after.insert(h.id());
    EXPECT_EQ(after, before);
    EXPECT_EQ(Made(), 21);
    EXPECT_TRUE(loader->recycle.empty());

    loader->ShowPosition(100, 100);
    ASSERT_NE(loader->currentSector, nullptr);
    // 100 / 10 = 10 is one past the last column, 9, and yet counts as a sector; its neighbourhood
    // still reaches the map's last column and row.
    EXPECT_EQ(loader->currentSector->x(), 10);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(DecorTest, ASectorRecycledWhileItsAssetsLoadGetsNothing) {
    Map(4);
    Start();
    loader->ShowPosition(55, 55);
    // No frame lies between the two calls, so the first one's requests are still open when its
    // sectors are recycled. Their late answers must find the views given up and place nothing.
    loader->ShowPosition(-5, -5);  // before the templates came
    Steps(10);
    EXPECT_EQ(Made(), 0);
    for (auto& view : loader->recycle) EXPECT_TRUE(view->currents.empty());
    // The next showing places as usual.
    loader->ShowPosition(15, 15);
    Steps(10);
    EXPECT_TRUE(AllShown(1, 1));
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(DecorTest, AFailingRequestDoesNotDropTheOthersAndDestroyEndsEverything) {
    Map(4);
    Start();
    int answered = 0;
    // Both requests wait for the same template. The exception of the first is caught and logged,
    // and the second must still get its answer.
    loader->LoadPrefab("decor/Tree", [](SceneDecorLoader::AssetCache&) { throw std::runtime_error("boom"); });
    loader->LoadPrefab("decor/Tree",
                       [&](SceneDecorLoader::AssetCache& ac) { answered += ac.asset != nullptr; });
    Steps(5);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "boom"), 1u);
    // A loaded asset answers at once.
    loader->LoadPrefab("decor/Tree", [&](SceneDecorLoader::AssetCache&) { ++answered; });
    // No Step is needed: the callback runs inside LoadPrefab once the template is there.
    EXPECT_EQ(answered, 2);
    // A template missing from the index keeps its requests waiting.
    bool missing = false;
    loader->LoadPrefab("decor/Nothing", [&](SceneDecorLoader::AssetCache&) { missing = true; });
    Steps(5);
    EXPECT_FALSE(missing);
    EXPECT_EQ(loader->assetCaches.at("decor/Nothing")->onLoadEnd.size(), 1u);
    // Drops the logged "boom", so that the check at the end speaks for the destruction alone.
    log.Clear();

    loader->ShowPosition(55, 55);
    Steps(2);  // part of the shortfall stands, the rest is under way
    const int madeSoFar = Made();
    EXPECT_GT(madeSoFar, 0);
    engine::Handle<Transform> shownRoot(loader->root.get());
    // The test itself holds the content. If Destroy did not cut the link from content to view,
    // this reference would keep the view alive and the weak pointer below would not expire.
    const rt::Ref<ResourceContent> shownContent = loader->zone->Find(5, 5)->content.As<rt::Ref<ResourceContent>>();
    std::weak_ptr<SceneDecorLoader::SectorInfo> shownView = shownContent->content;
    ASSERT_FALSE(shownView.expired());
    loader->Destroy();
    EXPECT_TRUE(shownView.expired());  // views and contents no longer hold each other
    EXPECT_EQ(shownContent->content, nullptr);
    EXPECT_TRUE(loader->isDestroyed);
    EXPECT_TRUE(loader->assetCaches.empty());
    // Placements under way at Destroy get five frames in which they could still wrongly appear.
    Steps(5);
    EXPECT_FALSE(shownRoot);  // "装饰" went with every shown object
    EXPECT_EQ(Parked(), 0);
    EXPECT_TRUE(loader->recycleRoot);  // "回收" stays
    // A destroyed loader ignores a new position, so no sector becomes current.
    loader->ShowPosition(15, 15);
    EXPECT_EQ(loader->currentSector, nullptr);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(DecorTest, AnObjectlessAssetIsLoggedAndPlacesNothing) {
    Map(4);
    Start();
    // A cache without a template can still hand out parked objects, because Get looks there before
    // it needs the asset. With nothing parked it logs the missing asset and returns null.
    SceneDecorLoader::AssetCache cache;
    EXPECT_EQ(cache.Get(parent, {1, 2, 3}), nullptr);
    EXPECT_EQ(log.Errors("asset.asset == null"), 1u);
    // A parked object comes back first, activated, at the local position.
    engine::SceneObject* go = engine::SceneObject::Create("parked");
    cache.Free(go->transform());
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(cache.Get(parent, {1, 2, 3}), go->transform());
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{1, 2, 3}));
}

// Writes the fixtures as fuzz seeds when DURU_WRITE_DECOR_SEEDS names a folder.
TEST(DecorSeeds, WriteWhenAsked) {
    // Without the variable the test is skipped, so an ordinary run writes no files. The folder
    // must already exist, as it is not created here.
    const char* folder = std::getenv("DURU_WRITE_DECOR_SEEDS");
    if (!folder) GTEST_SKIP();
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    Field f;
    f.multiple = 4;
    f.names = {"decor/Tree", "decor/Rock", "decor/Bush"};
    write("field", f.Write());
    f.multiple = 0x10000000;
    write("field_5_byte_varint", f.Write());
    write("field_bad_varint", decortest::Bytes().Raw({0x81, 0x80, 0x80, 0x80, 0x81}).b);
    // The 4 x 4 sectors fill exactly one block of the field written above. Adding (0, 0) once more
    // then gives the seed with a repeated sector.
    std::vector<Entry> block;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) block.push_back(SectorEntry(x, y));
    write("block", decortest::WriteBlock(block));
    block.push_back(SectorEntry(0, 0));
    write("block_repeated_sector", decortest::WriteBlock(block));
    write("block_repeated_name", decortest::WriteBlock({Entry{0, 0, {{1, {{1, 2, 3}}}, {1, {}}}}}));
    // Index 7 lies outside the table of three names.
    write("block_name_outside", decortest::WriteBlock({Entry{2, 3, {{7, {{1, 2, 3}}}}}}));
}

}  // namespace
