// 2D terrain tiles: the cut of a picture into tiles and its collider, the
// tile names, which tiles a shown rectangle loads, the completion count of
// ShowAll(onend), the latest-only template loader and the explore-map
// editor's file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OverlayFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/terrain/ExploreMapEditorData.h"
#include "grids/terrain/Terrain2D.h"
#include "grids/terrain/TerrainDiamond.h"
#include "resources/assets/IntGroup.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::QuadRenderer;
using BF::Terrain2D;
using BF::Terrain2DRenderer;
using BF::xRect;
using engine::SceneObject;
using engine::Vector3;

class Terrain2DTest : public overlaytest::OverlayTest {
protected:
    ~Terrain2DTest() override { BF::IntGroup::Clear(); }

    static Terrain2D* Make(const std::string& name, int32_t w, int32_t h, Vector3 start = {}) {
        auto* t = SceneObject::Create("terrain")->AddComponent<Terrain2D>();
        t->data = rt::MakeRef<BF::Terrain2DData>();
        t->data->sceneName = name;
        t->data->sceneWidth = w;
        t->data->sceneHeight = h;
        t->startPosition = start;
        return t;
    }
    static std::vector<QuadRenderer*> Tiles(Terrain2DRenderer* r) {
        std::vector<QuadRenderer*> out;
        for (engine::Transform* c : r->transform()->children())
            out.push_back(c->GetComponent<QuadRenderer>());
        return out;
    }
    // Steps until the renderer's loads have all ended (bounded).
    void StepLoads(const std::function<bool()>& done) {
        for (int i = 0; i < 20 && !done(); ++i) Step();
    }
};

TEST_F(Terrain2DTest, PicturesAreCutIntoTilesWithAColliderOverThem) {
    struct Case {
        int32_t w, h, cols, rows;
        float lastW, lastH;
    } cases[] = {
        {2500, 1100, 3, 3, 4.52f, 0.76f},
        {2048, 1024, 2, 2, 10.24f, 5.12f},  // exact: full tiles
        {1, 1, 1, 1, 0.01f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Terrain2D* t = Make("Maps/Forest/forest01.jpg", c.w, c.h, Vector3(1, 2, 3));
        t->Init();
        Terrain2DRenderer* r = t->terrainRenderer.get();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(t->root().get(), t->transform());
        EXPECT_EQ(r->width, c.cols);
        EXPECT_EQ(r->height, c.rows);
        EXPECT_EQ(r->sceneName, "forest01");
        const auto tiles = Tiles(r);
        ASSERT_EQ(tiles.size(), size_t(c.cols * c.rows));
        EXPECT_EQ(r->noinit_qrs.size(), tiles.size());
        // Rows from 0 upwards, columns rightwards, each placed at its corner.
        for (int i = 0; i < int(tiles.size()); ++i) {
            const int col = i % c.cols, row = i / c.cols;
            QuadRenderer* q = tiles[size_t(i)];
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->sceneObject()->name(), "sr_" + std::to_string(col) + "_" + std::to_string(row));
            EXPECT_TRUE(q->sceneObject()->activeSelf());
            EXPECT_EQ(q->x, col);
            EXPECT_EQ(q->y, row);
            EXPECT_FALSE(q->meshRenderer()->enabled());  // hidden until its image arrives
            EXPECT_FLOAT_EQ(q->selfRect.xMin, col * 10.24f);
            EXPECT_FLOAT_EQ(q->selfRect.yMin, row * 5.12f);
            EXPECT_FLOAT_EQ(q->selfRect.width(), col == c.cols - 1 ? c.lastW : 10.24f);
            EXPECT_FLOAT_EQ(q->selfRect.height(), row == c.rows - 1 ? c.lastH : 5.12f);
            const Vector3 p = q->transform()->localPosition();
            EXPECT_FLOAT_EQ(p.x, 1 + col * 10.24f);
            EXPECT_FLOAT_EQ(p.y, 2 + row * 5.12f);
            EXPECT_FLOAT_EQ(p.z, 3);
        }
        auto* box = t->sceneObject()->GetComponent<engine::BoxCollider>();
        ASSERT_NE(box, nullptr);
        EXPECT_FLOAT_EQ(box->size().x, c.w * 0.01f);
        EXPECT_FLOAT_EQ(box->size().y, c.h * 0.01f);
        EXPECT_EQ(box->size().z, 0);
        EXPECT_FLOAT_EQ(box->center().x, c.w * 0.005f);
        EXPECT_FLOAT_EQ(box->center().y, c.h * 0.005f);
        EXPECT_FLOAT_EQ(t->scene_width(), c.w * 0.01f);
    }
    // 2500 x 1100: the collider is 25 x 11 centred at (12.5, 5.5).
    Terrain2D* t = Make("a/b.png", 2500, 1100);
    t->Init();
    auto* box = t->sceneObject()->GetComponent<engine::BoxCollider>();
    EXPECT_EQ(box->size(), Vector3(25, 11, 0));
    EXPECT_EQ(box->center(), Vector3(12.5f, 5.5f, 0));

    // An object with a collider of its own keeps it alone.
    Terrain2D* own = Make("a/b.png", 100, 100);
    auto* mine = own->sceneObject()->AddComponent<engine::BoxCollider>();
    own->Init();
    std::vector<engine::BoxCollider*> boxes;
    own->sceneObject()->GetComponents(boxes);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(mine->size(), Vector3::one());
}

TEST_F(Terrain2DTest, GetSizeRoundsUpAndNamesComeFromTheFolderPart) {
    EXPECT_EQ(Terrain2D::GetSize(2048, 1024), 2);
    EXPECT_EQ(Terrain2D::GetSize(2049, 1024), 3);
    EXPECT_EQ(Terrain2D::GetSize(1023, 1024), 1);
    EXPECT_EQ(Terrain2D::GetSize(0, 512), 0);
    EXPECT_EQ(Terrain2D::GetSize(5, 0), 0);
    EXPECT_EQ(log.Errors("tile size 0 is not positive"), 1u);

    EXPECT_EQ(Terrain2D::FolderName("Maps/Forest/forest01.jpg"), "forest01");
    EXPECT_EQ(Terrain2D::FolderName("forest.v2.jpg"), "forest.v2");
    Terrain2D* t = Make("Maps/Forest/forest01.jpg", 2500, 1100);
    t->Init();
    Terrain2DRenderer* r = t->terrainRenderer.get();
    EXPECT_EQ(r->TileName(0, 0), "forest01/0_0.png");
    EXPECT_EQ(r->TileName(1, 0), "forest01/1_0.png");
    EXPECT_EQ(r->TileName(2, 1), "forest01/2_1.png");

    // No '.' in the file part: the caller's error, raised before anything is added.
    for (const char* bad : {"Maps/Forest/forest01", "Maps.old/forest01"}) {
        Terrain2D* b = Make(bad, 2500, 1100);
        EXPECT_THROW(b->Init(), rt::ArgumentOutOfRangeException) << bad;
        EXPECT_EQ(b->sceneObject()->GetComponent<Terrain2DRenderer>(), nullptr);
        EXPECT_EQ(b->sceneObject()->GetComponent<engine::BoxCollider>(), nullptr);
    }
}

TEST_F(Terrain2DTest, PicturesWithoutASizeMakeNoTilesAndNoCollider) {
    for (auto [w, h] : {std::pair{0, 512}, std::pair{1024, -1}, std::pair{-5, -5}}) {
        Terrain2D* t = Make("a/b.png", w, h);
        t->Init();
        ASSERT_TRUE(t->terrainRenderer);
        EXPECT_TRUE(Tiles(t->terrainRenderer.get()).empty());
        EXPECT_EQ(t->sceneObject()->GetComponent<engine::BoxCollider>(), nullptr);
        int ends = 0;
        t->ShowAll([&] { ++ends; });
        EXPECT_EQ(ends, 1);  // nothing to wait for
    }
    EXPECT_EQ(log.Errors("makes no tiles"), 3u);
    // More tiles than any picture has: refused before making objects.
    auto* r = SceneObject::Create("r")->AddComponent<Terrain2DRenderer>();
    r->SetSceneName({}, INT32_MAX, INT32_MAX, 1 << 21, 1 << 22, {1024, 512}, 0.01f, "x");
    EXPECT_TRUE(Tiles(r).empty());
    EXPECT_EQ(log.Errors("makes no tiles"), 4u);
    // Counts that are not the picture's cut (2500 x 1100 is 3 x 3 tiles).
    const struct { int32_t w, h; } wrong[] = {{4, 3}, {3, 4}, {2, 3}, {3, 2}, {1, 1}};
    for (const auto& c : wrong) {
        auto* bad = SceneObject::Create("bad")->AddComponent<Terrain2DRenderer>();
        bad->SetSceneName({}, 2500, 1100, c.w, c.h, {1024, 512}, 0.01f, "x");
        EXPECT_TRUE(Tiles(bad).empty());
    }
    EXPECT_EQ(log.Errors("where a picture of 2500x1100 in tiles of 1024x512 has 3x3"), 5u);
    r->SetSceneName({}, 2500, 1100, 3, 3, {1024, 512}, 0.01f, "x");
    EXPECT_EQ(Tiles(r).size(), 9u);
}

TEST_F(Terrain2DTest, ShownRectanglesLoadOverlappingTilesOnce) {
    // Tiles 0_0 and 1_0 are known short names; 0_1 and 1_1 are not.
    BF::IntGroup::AddFile("Assets/Bale/forest01/0_0.png", 0);
    BF::IntGroup::AddFile("Assets/Bale/forest01/1_0.png", 0);
    Terrain2D* t = Make("Maps/Forest/forest01.jpg", 2048, 1024);  // 2 x 2 tiles of 10.24 x 5.12
    t->Init();
    Terrain2DRenderer* r = t->terrainRenderer.get();
    const auto tiles = Tiles(r);

    // Touching edges only: the corner point between all four tiles, and a
    // strip along the right edge of the picture.
    r->ShowPosition(xRect(10.24f, 5.12f, 0, 0));
    r->ShowPosition(xRect(20.48f, 0, 3, 10.24f));
    r->ShowPosition(xRect(-3, -3, 3, 20));
    EXPECT_EQ(r->noinit_qrs.size(), 4u);
    EXPECT_EQ(r->loadingCount, 0);
    for (QuadRenderer* q : tiles) EXPECT_EQ(q->asset, nullptr);

    // The lower row: both requests accepted and counted, both leave the list.
    r->ShowPosition(xRect(1, 1, 15, 1));
    EXPECT_EQ(r->loadingCount, 2);
    EXPECT_EQ(r->noinit_qrs.size(), 2u);
    ASSERT_NE(tiles[0]->asset, nullptr);
    EXPECT_EQ(tiles[0]->asset->assetPath(), "Assets/Bale/forest01/0_0.png");
    EXPECT_FALSE(r->isLoaded());

    // The upper-left tile's name is unknown: refused, not counted, and it
    // leaves the list all the same.
    r->ShowPosition(xRect(1, 6, 1, 1));
    EXPECT_EQ(r->loadingCount, 2);
    EXPECT_EQ(r->noinit_qrs.size(), 1u);
    EXPECT_EQ(r->noinit_qrs.front().get(), tiles[3]);
    EXPECT_EQ(log.Errors("Group:Bale name:forest01/0_1.png not find!"), 1u);

    // Showing the loaded row again starts nothing.
    r->ShowPosition(xRect(0, 0, 20, 5));
    EXPECT_EQ(r->loadingCount, 2);
    StepLoads([&] { return r->isLoaded(); });
    EXPECT_TRUE(r->isLoaded());
    EXPECT_TRUE(tiles[0]->isLoaded && tiles[1]->isLoaded);
}

TEST_F(Terrain2DTest, ShowAllWithACallbackCountsFromOne) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            BF::IntGroup::AddFile(
                "Assets/Bale/forest01/" + std::to_string(i) + "_" + std::to_string(j) + ".png", 0);
    // Tile 0_0's picture is already loaded by someone else: its end comes
    // inside the walk, which must not end the count early.
    auto* other = SceneObject::Create("other")->AddComponent<QuadRenderer>();
    ASSERT_TRUE(other->SetTexture("forest01/0_0.png", nullptr));
    StepLoads([&] { return other->isLoaded; });
    ASSERT_TRUE(other->isLoaded);

    Terrain2D* t = Make("Maps/Forest/forest01.jpg", 2048, 1024);
    t->Init();
    Terrain2DRenderer* r = t->terrainRenderer.get();
    int ends = 0;
    t->ShowAll([&] { ++ends; });
    EXPECT_EQ(ends, 0);                   // three loads still running
    EXPECT_EQ(r->loadingCount, 0);        // not touched
    EXPECT_EQ(r->noinit_qrs.size(), 4u);  // the tiles stay listed
    StepLoads([&] { return ends != 0; });
    EXPECT_EQ(ends, 1);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(ends, 1);

    // Every tile already requested: at once, and only once.
    int again = 0;
    t->ShowAll([&] { ++again; });
    EXPECT_EQ(again, 1);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(again, 1);
    // The plain ShowAll starts nothing either.
    r->ShowAll();
    EXPECT_EQ(r->loadingCount, 0);
}

// A tile destroyed while its picture loads still ends its load: both counts settle.
TEST_F(Terrain2DTest, TilesDestroyedMidLoadStillEndTheirLoads) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            BF::IntGroup::AddFile(
                "Assets/Bale/forest01/" + std::to_string(i) + "_" + std::to_string(j) + ".png", 0);
    // One terrain shows its lower row (the renderer's own count) ...
    Terrain2D* t = Make("Maps/Forest/forest01.jpg", 2048, 1024);
    t->Init();
    Terrain2DRenderer* r = t->terrainRenderer.get();
    r->ShowPosition(xRect(0, 0, 20, 5));
    EXPECT_EQ(r->loadingCount, 2);
    // ... another everything (the callback's count).
    Terrain2D* all = Make("Maps/Forest/forest01.jpg", 2048, 1024);
    all->Init();
    int ends = 0;
    all->ShowAll([&] { ++ends; });
    EXPECT_EQ(ends, 0);
    for (QuadRenderer* q : Tiles(r))
        if (q->x == 0 && q->y == 0) engine::Object::DestroyImmediate(q->sceneObject());
    for (QuadRenderer* q : Tiles(all->terrainRenderer.get()))
        if (q->x == 1 && q->y == 1) engine::Object::DestroyImmediate(q->sceneObject());
    StepLoads([&] { return ends != 0 && r->isLoaded(); });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(r->loadingCount, 0);
    EXPECT_TRUE(r->isLoaded());
}

// A path task that only counts its making.
class NoTask final : public BF::IAStartFindTask {
public:
    void CheckModelGrid() override {}
    engine::Vector2 FindNearWalkPoint(engine::Vector2 start) override { return start; }
    bool isCanWalker(engine::Vector2) override { return false; }
    engine::Vector2 RandomWalker() override { return {}; }
    void Release() override {}
    void SetDataDirty(int32_t) override {}
    bool ToPathFindPoint(engine::Vector2, engine::Vector2Int&) override { return false; }
};

TEST_F(Terrain2DTest, TheTerrainGridTilesItsPictureAndSetsUpThePathFinding) {
    int tasks = 0;
    BF::AStartFindTaskFactory::create = [&](const BF::AStartFindTaskArgs&) {
        ++tasks;
        return rt::Ref<BF::IAStartFindTask>(rt::New<NoTask>());
    };
    auto make = [](const std::string& res, int32_t w, int32_t h) {
        auto* g = SceneObject::Create("terrain")->AddComponent<BF::TerrainDiamond>();
        g->CheckGridData();
        g->gridData->Reset(4, 4);
        g->data = BF::TextureData{res, w, h};
        return g;
    };
    BF::TerrainDiamond* g = make("forest01.jpg", 2000, 1000);
    EXPECT_TRUE(g->isLoaded());  // nothing asked for before Init
    g->Init();
    Terrain2DRenderer* r = g->terrainRenderer.get();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 2);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(Tiles(r).size(), 4u);
    EXPECT_EQ(r->TileName(1, 0), "Assets/Arts/Scenes/Terrain/Textures/Bale/forest01/1_0.png");
    const auto tiles = Tiles(r);
    EXPECT_FLOAT_EQ(tiles[3]->selfRect.width(), 20 - 10.24f);
    EXPECT_FLOAT_EQ(tiles[3]->selfRect.height(), 10 - 5.12f);
    auto* box = g->sceneObject()->GetComponent<engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), Vector3(20, 10, 0));
    EXPECT_EQ(box->center(), Vector3(10, 5, 0));
    EXPECT_EQ(tasks, 1);
    EXPECT_TRUE(g->startFindTask);
    EXPECT_TRUE(g->source_place);

    // Full asset paths load without the group; a shown rectangle asks for
    // the tiles it overlaps, and the grid is loaded once they have ended.
    g->ShowPosition(xRect(1, 1, 1, 1));
    EXPECT_FALSE(g->isLoaded());
    ASSERT_NE(tiles[0]->asset, nullptr);
    EXPECT_EQ(tiles[0]->asset->assetPath(), "Assets/Arts/Scenes/Terrain/Textures/Bale/forest01/0_0.png");
    g->ShowAll();
    EXPECT_EQ(r->loadingCount, 4);
    StepLoads([&] { return g->isLoaded(); });
    EXPECT_TRUE(g->isLoaded());

    // No '.': the caller's error before anything is added.
    BF::TerrainDiamond* bad = make("forest01", 2000, 1000);
    EXPECT_THROW(bad->Init(), rt::ArgumentOutOfRangeException);
    EXPECT_EQ(bad->sceneObject()->GetComponent<Terrain2DRenderer>(), nullptr);
    EXPECT_EQ(bad->sceneObject()->GetComponent<engine::BoxCollider>(), nullptr);
    EXPECT_EQ(tasks, 1);
    BF::AStartFindTaskFactory::create = nullptr;
}

TEST(Terrain2DRegistry, TheTerrainTypesAreRegisteredByName) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name :
         {"BF.Terrain2DData", "BF.Terrain2D", "BF.Terrain2DRenderer", "BF.Terrain2DRenderer+AllData",
          "BF.TerrainDiamond", "BF.TerrainLoader", "BF.TerrainLoader+Loading", "BF.ExploreMapEditorData",
          "BF.TileTerrainInfo", "BF.TileTerrainInfo+Data", "BF.TerrainDataExport", "BF.LockBlockRoot",
          "BF.ByteArrayLabel"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

// ---- the explore-map editor file

class ExploreMapFile : public ::testing::Test {
protected:
    ExploreMapFile() {
        dir = std::filesystem::temp_directory_path() /
              ("explore_map_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        file = (dir / "ExploreMapEditorConfig.json").string();
    }
    ~ExploreMapFile() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static BF::ExploreMapEditorData Map(const char* id, int w, int h) {
        BF::ExploreMapEditorData d;
        d.mapId = id;
        d.width = w;
        d.height = h;
        return d;
    }
    // Anything in the folder but the map file itself (a temporary file left behind).
    bool Leftovers() const {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().string() != file) return true;
        return false;
    }

    std::filesystem::path dir;
    std::string file;
    testsupport::LogCapture log;
};

TEST_F(ExploreMapFile, AKnownMapChangesInPlaceAndANewOneIsAppended) {
    // No file yet: the list is the record alone.
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("m1", 10, 20), file));
    EXPECT_EQ(Read(), R"([{"mapId":"m1","width":10,"height":20}])");
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("m2", 3, 4), file));
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("m3", 5, 6), file));
    // m2 again: only its width and height change, the order is kept.
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("m2", 30, 40), file));
    EXPECT_EQ(Read(), R"([{"mapId":"m1","width":10,"height":20},{"mapId":"m2","width":30,"height":40},)"
                      R"({"mapId":"m3","width":5,"height":6}])");
    EXPECT_FALSE(Leftovers());

    // Keys in another order, spaces, a byte-order mark and a duplicate id:
    // the first record of the id takes the size, the second is kept as it is.
    Write(
        "\xEF\xBB\xBF[ {\"width\": 1, \"mapId\": \"a\", \"height\": 2}, {\"mapId\": \"a\", \"width\": 7, "
        "\"height\": 8} ]");
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("a", 9, 9), file));
    EXPECT_EQ(Read(), R"([{"mapId":"a","width":9,"height":9},{"mapId":"a","width":7,"height":8}])");
    // An empty file counts as none.
    Write("");
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("z", 1, 1), file));
    EXPECT_EQ(Read(), R"([{"mapId":"z","width":1,"height":1}])");
    EXPECT_EQ(log.Errors(""), 0u);
}

// Hot code passing no record is the caller's error, raised as such.
TEST_F(ExploreMapFile, ANullRecordByNameIsANullReference) {
    const rt::Type* type = rt::Registry::Instance().FindType("BF.ExploreMapEditorData");
    ASSERT_NE(type, nullptr);
    rt::Object e = type->CreateInstance();
    ASSERT_FALSE(e.IsNull());
    const std::vector<rt::Object> none{rt::Object()};
    const rt::MethodInfo* clone = type->GetMethod("CloneTo");
    const rt::MethodInfo* save = type->GetMethod("OnSaveMap");
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_THROW(clone->Invoke(e, none), rt::NullReferenceException);
    EXPECT_THROW(save->Invoke(rt::Object(), none), rt::NullReferenceException);
}

TEST_F(ExploreMapFile, SavesWriteThroughLinksAndTouchNoOtherFile) {
    namespace fs = std::filesystem;
    // A file of the old fixed temporary name is someone else's: it is kept.
    const std::string other = file + ".tmp";
    std::ofstream(other, std::ios::binary) << "mine";
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("m1", 10, 20), file));
    EXPECT_EQ(Read(), R"([{"mapId":"m1","width":10,"height":20}])");
    std::stringstream kept;
    kept << std::ifstream(other, std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), "mine");
    fs::remove(other);
    EXPECT_FALSE(Leftovers());

    // The map file is a (relative) link: the save goes to its target and the link stays.
    fs::create_directories(dir / "real");
    const fs::path target = dir / "real" / "maps.json";
    std::ofstream(target, std::ios::binary) << R"([{"mapId":"a","width":1,"height":2}])";
    fs::remove(file);
    fs::create_symlink("real/maps.json", file);
    EXPECT_TRUE(BF::ExploreMapEditorData::OnSaveMap(Map("b", 3, 4), file));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(Read(), R"([{"mapId":"a","width":1,"height":2},{"mapId":"b","width":3,"height":4}])");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);

    // A link to itself is reported, nothing written.
    fs::remove(file);
    fs::create_symlink(fs::path(file).filename(), file);
    EXPECT_FALSE(BF::ExploreMapEditorData::OnSaveMap(Map("c", 1, 1), file));
    EXPECT_EQ(log.Errors("too many links"), 1u);
}

TEST_F(ExploreMapFile, ADamagedFileIsReportedAndKeptAsItWas) {
    const char* damaged[] = {
        "{\"mapId\":\"m1\",\"width\":1,\"height\":2}",  // an object, not an array
        "[{\"mapId\":\"m1\",\"width\":1,",              // cut short
        "not json",
        "[1, 2]",
        "[{\"mapId\":5,\"width\":1,\"height\":2}]",
        "[{\"mapId\":\"m1\",\"width\":\"1\",\"height\":2}]",
        "[{\"mapId\":\"m1\",\"width\":1.5,\"height\":2}]",
        "[{\"mapId\":\"m1\",\"width\":4294967296,\"height\":2}]",
        "[{\"mapId\":\"m1\",\"height\":2}]",
        "   ",
    };
    size_t errors = 0;
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        Write(text);
        EXPECT_FALSE(BF::ExploreMapEditorData::OnSaveMap(Map("m1", 10, 20), file));
        EXPECT_EQ(Read(), text);
        EXPECT_FALSE(Leftovers());
        EXPECT_EQ(log.Errors("kept as it was"), ++errors);
    }
}

TEST_F(ExploreMapFile, RecordsAsJsonAndBack) {
    BF::ExploreMapEditorData a = Map("m7", 11, 12);
    EXPECT_EQ(a.ToJson().dump(), R"({"mapId":"m7","width":11,"height":12})");
    auto b = BF::ExploreMapEditorData::ToObject(a.ToJson());
    EXPECT_EQ(b->mapId, "m7");
    EXPECT_EQ(b->width, 11);
    EXPECT_EQ(b->height, 12);
    BF::ExploreMapEditorData c = Map("other", 0, 0);
    a.CloneTo(c);
    EXPECT_EQ(c.mapId, "other");
    EXPECT_EQ(c.width, 11);
    EXPECT_EQ(c.height, 12);
    EXPECT_THROW(BF::ExploreMapEditorData::ToObject(BF::ExploreMapEditorData::Json::array()),
                 std::invalid_argument);
}

}  // namespace
