// Decorations: pooled copies of one template per footprint origin, and the
// laid-out rectangle of copies with its depth, sorting order and pulses.
#include <gtest/gtest.h>

#include <set>

#include "WallFixture.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "resources/assets/IAsset.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "tilerender/DecorationDiamond.h"
#include "tilerender/DecorationRenderer.h"

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector3;

// A building that keeps the last colour it was given.
class ColorBuilding final : public BF::DiamondBuilding {
public:
    // Stands in for real tinting, so that tests can read back which colour a decoration sent to
    // this copy.
    void SetColor(Color c) override {
        color = c;
        ++colored;
    }
    Color color{0, 0, 0, 0};
    int colored = 0;
};

// Makes ColorBuilding known to the runtime registry, so that AddComponent and template copies can
// create it. Each fixture constructor calls this, but the static initialiser runs its body once
// per process, so the module is added a single time.
void RegisterDecorationTestTypes() {
    static const bool done = [] {
        rt::ModuleBuilder m("DecorationTests");
        engine::ComponentClass<ColorBuilding>(m, "DecorationTests.ColorBuilding").Base<BF::DiamondBuilding>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return true;
    }();
    (void)done;
}

BF::CellKeySet Keys(std::initializer_list<int32_t> keys) {
    BF::CellKeySet s;
    for (int32_t k : keys) s.insert(k);
    return s;
}

// Fixture for both decoration components. Template() makes the object to copy, Renderer() sets up
// a DecorationRenderer under the test grid, and Origins() reads back what is shown while checking
// that the map and the buildings agree.
class DecorationTest : public waytest::WayTest {
protected:
    DecorationTest() {
        RegisterDecorationTestTypes();
        savedAdd = BF::VirtualZSlot::onAdd;
        savedRemove = BF::VirtualZSlot::onRemove;
        // The depth-sort hooks are replaced with empty functions, so buildings can come and go
        // without a sorter. They are static, so the old ones are saved first and the destructor
        // puts them back for later tests.
        BF::VirtualZSlot::onAdd = [](BF::IVirtualZ*) {};
        BF::VirtualZSlot::onRemove = [](BF::IVirtualZ*) {};
    }
    ~DecorationTest() override {
        BF::VirtualZSlot::onAdd = savedAdd;
        BF::VirtualZSlot::onRemove = savedRemove;
    }
    std::function<void(BF::IVirtualZ*)> savedAdd, savedRemove;
    // An inactive template: a building of w x h cells with a sprite below it.
    SceneObject* Template(int32_t w, int32_t h, bool building = true) {
        SceneObject* go = SceneObject::Create("deco");
        // Switched off before components are added, so the template itself does not act as a
        // placed building. Origins() then proves that its copies were switched on.
        go->SetActive(false);
        if (building) {
            auto* db = go->AddComponent<ColorBuilding>();
            // Must come before the Reset below, which dereferences gridData.
            db->CheckGridData();
            db->gridData->Reset(w, h);
            // This offset is subtracted from a copy's cell position: a copy at cell (0, 2) stands
            // at y = 2 − 0.5. The position checks in the tests below rest on these two numbers.
            db->gridData->posOffset = {0.25f, 0.5f};
        }
        SceneObject* child = SceneObject::Create("look");
        child->transform()->SetParent(go->transform(), false);
        child->AddComponent<engine::SpriteRenderer>();
        return go;
    }
    // The new object goes under the grid before its components are added, and Init comes last,
    // because the renderer refuses work until it has a usable template.
    BF::DecorationRenderer* Renderer(int32_t w, int32_t h) {
        auto* go = SceneObject::Create("decorations");
        go->transform()->SetParent(gridObject->transform(), false);
        go->AddComponent<BF::DiamondParent>();  // copies stand on the grid above
        auto* r = go->AddComponent<BF::DecorationRenderer>();
        r->Init(Template(w, h));
        return r;
    }
    // Beyond collecting the origins, this checks that each key splits into the position stored in
    // its building and that the building is active. A copy hidden by SetEmpty would therefore fail
    // here, so call Recover first.
    static std::set<std::pair<int32_t, int32_t>> Origins(BF::DecorationRenderer* r) {
        std::set<std::pair<int32_t, int32_t>> out;
        r->currents.ForEach([&](int32_t key, engine::Handle<BF::DiamondBuilding>& db) {
            int32_t x, y;
            BF::SplitCellKey(key, x, y);
            EXPECT_EQ(db->position.x, x);
            EXPECT_EQ(db->position.y, y);
            EXPECT_TRUE(db->sceneObject()->activeSelf());
            out.insert({x, y});
        });
        return out;
    }
    using Cells = std::set<std::pair<int32_t, int32_t>>;
};

TEST_F(DecorationTest, RectanglesStepByTheFootprint) {
    auto* r = Renderer(2, 2);
    EXPECT_EQ(r->sourceX, 2);
    EXPECT_EQ(r->sourceY, 2);
    // Origin (1, 0) lies inside the 2 × 2 footprint of (0, 0) and is still accepted: what must be
    // unique is the origin, not the covered cells.
    r->Adds({BF::CellKey(0, 0), BF::CellKey(2, 0), BF::CellKey(4, 0), BF::CellKey(0, 2), BF::CellKey(1, 0)});
    // Three columns by one row, stepped by the footprint, clears (0, 0), (2, 0) and (4, 0). Origin
    // (1, 0) falls between the steps and (0, 2) lies in another row, so both stay.
    r->Remove(0, 0, 3, 1);
    EXPECT_EQ(Origins(r), (Cells{{0, 2}, {1, 0}}));
    // Placed through the building's own cell on the grid: cell (x, y) at (x, y).
    EXPECT_FLOAT_EQ(r->currents.find(BF::CellKey(0, 2))->get()->transform()->localPosition().y, 2.0f - 0.5f);
    // Hiding keeps the entry in currents, unlike Remove, so Recover can show the same copy again.
    r->SetEmpty(0, 2, 1, 1);
    EXPECT_FALSE(r->currents.find(BF::CellKey(0, 2))->get()->sceneObject()->activeSelf());
    r->Recover(0, 2);
    EXPECT_TRUE(r->currents.find(BF::CellKey(0, 2))->get()->sceneObject()->activeSelf());
    // Freed copies wait in the pool and come back placed anew.
    BF::DiamondBuilding* reused = r->currents.find(BF::CellKey(1, 0))->get();
    EXPECT_TRUE(r->Remove(1, 0));
    // The second call finds nothing at the origin and reports that by returning false instead of
    // raising.
    EXPECT_FALSE(r->Remove(1, 0));
    EXPECT_FALSE(reused->sceneObject()->activeSelf());
    // The same pointer comes back, so the pool handed out the freed copy and no new one was made.
    // The Origins check that follows shows that it was moved to (6, 6).
    EXPECT_EQ(r->Add(6, 6), reused);
    EXPECT_EQ(Origins(r), (Cells{{0, 2}, {6, 6}}));
}

TEST_F(DecorationTest, MoveRectKeepsSharedOriginsAndFillsTheRest) {
    auto* r = Renderer(1, 1);
    r->Add(0, 0);
    BF::DiamondBuilding* kept = r->Add(1, 0);
    // The source holds (0, 0) and (1, 0), the destination (1, 0) and (2, 0). The shared (1, 0)
    // keeps its copy, (0, 0) is freed and (2, 0) is filled.
    r->MoveRect(false, 0, 0, 2, 1, 1, 0);
    EXPECT_EQ(Origins(r), (Cells{{1, 0}, {2, 0}}));
    EXPECT_EQ(r->currents.find(BF::CellKey(1, 0))->get(), kept) << "a shared origin stays unchanged";
    // Turned: 3 columns x 1 row become 1 column x 3 rows; filled whether or
    // not the source origin held a decoration.
    r->Refresh(Keys({BF::CellKey(0, 0)}));
    // The source rectangle covers (0, 0), (1, 0) and (2, 0), and Refresh was given just the first
    // of them. Three destination origins appear all the same.
    r->MoveRect(true, 0, 0, 3, 1, 5, 5);
    EXPECT_EQ(Origins(r), (Cells{{5, 5}, {5, 6}, {5, 7}}));
    // A destination onto a shown origin outside the source raises before anything changes.
    r->Add(9, 9);
    // Unlike (1, 0) in the first move, (9, 9) does not belong to the source, so the move would
    // land on an unrelated decoration.
    EXPECT_THROW(r->MoveRect(false, 5, 5, 1, 1, 9, 9), std::exception);
    EXPECT_EQ(Origins(r), (Cells{{5, 5}, {5, 6}, {5, 7}, {9, 9}}));
}

TEST_F(DecorationTest, MoveRekeysAndAMissingSourceIsLogged) {
    auto* r = Renderer(1, 1);
    BF::DiamondBuilding* db = r->Add(0, 0);
    r->Move(0, 0, 3, 4);
    EXPECT_EQ(Origins(r), (Cells{{3, 4}}));
    // The same building is found under the new key, so a move neither frees nor creates a copy.
    // Origins has already confirmed that its stored position changed along with the key.
    EXPECT_EQ(r->currents.find(BF::CellKey(3, 4))->get(), db);
    r->Move(7, 7, 1, 1);
    // A missing source is logged with all four coordinates and does not raise, whereas a
    // destination that is already shown does, as the next test expects.
    EXPECT_EQ(log.Errors("Move sourceX:7 sourceY:7 dstX:1 dstY:1"), 1u);
    EXPECT_EQ(Origins(r), (Cells{{3, 4}}));
}

TEST_F(DecorationTest, AShownOriginRaisesBeforeACopyIsTaken) {
    auto* r = Renderer(1, 1);
    r->Add(2, 2);
    // Counts the copies taken from the pool. If Add took one before testing the key, the throw
    // would leave it active with no entry in currents.
    const int32_t used = r->pools->useds.Count();
    EXPECT_THROW(r->Add(2, 2), std::exception);
    EXPECT_EQ(r->pools->useds.Count(), used) << "no stray active copy";
    // Lists are tested whole first: a repeat or a shown key changes nothing.
    EXPECT_THROW(r->Adds({BF::CellKey(5, 5), BF::CellKey(2, 2)}), std::exception);
    EXPECT_THROW(r->Adds({BF::CellKey(5, 5), BF::CellKey(5, 5)}), std::exception);
    r->Add(4, 4);
    EXPECT_THROW(r->Move(2, 2, 4, 4), std::exception);
    EXPECT_EQ(Origins(r), (Cells{{2, 2}, {4, 4}}));
    // One more than before: the later Add(4, 4) took a copy, and the failed calls took none.
    EXPECT_EQ(r->pools->useds.Count(), used + 1);
}

TEST_F(DecorationTest, UnusableTemplatesAndUseBeforeInitAreLogged) {
    auto* go = SceneObject::Create("decorations");
    auto* r = go->AddComponent<BF::DecorationRenderer>();
    r->Add(0, 0);
    r->Refresh(Keys({BF::CellKey(1, 1)}));
    r->MoveRect(false, 0, 0, 1, 1, 2, 2);
    // One message for each of the three calls above; none of them raises.
    EXPECT_EQ(log.Errors("used before Init"), 3u);
    struct Case {
        SceneObject* tmpl;
        const char* error;
    } cases[] = {
        {nullptr, "no template"},
        {Template(1, 1, false), "has no DiamondBuilding"},
        {Template(0, 2), "footprint of 0 x 2"},
    };
    // A failed Init must leave the renderer as if it had not been called: isInit() stays false and
    // Add is turned away with the same message. The log is cleared for each case so that the
    // counts start at zero.
    for (const Case& c : cases) {
        log.Clear();
        r->Init(c.tmpl);
        EXPECT_EQ(log.Errors(c.error), 1u) << c.error;
        EXPECT_FALSE(r->isInit());
        r->Add(0, 0);
        EXPECT_EQ(log.Errors("used before Init"), 1u);
        EXPECT_TRUE(r->currents.empty());
    }
}

TEST_F(DecorationTest, SetColorReachesEveryShownBuilding) {
    auto* r = Renderer(1, 1);
    r->Adds({BF::CellKey(0, 0), BF::CellKey(1, 0)});
    r->SetColor(Color(1, 0, 0, 1));
    r->currents.ForEach([&](int32_t, engine::Handle<BF::DiamondBuilding>& db) {
        // The cast holds because Template() puts a ColorBuilding on the object that gets copied.
        EXPECT_EQ(static_cast<ColorBuilding*>(db.get())->color.r, 1.0f);
    });
}

// Sets up a DecorationDiamond whose asset request is already in place, so tests can call LoadEnd
// directly instead of waiting for a loader. The request points at a member of this fixture, and
// the destructor therefore clears it before that member goes. The component may already be
// destroyed by then, hence the IsAlive test.
class DecorationDiamondTest : public DecorationTest {
protected:
    DecorationDiamondTest() {
        auto* go = SceneObject::Create("array");
        go->transform()->SetParent(gridObject->transform(), false);
        deco = go->AddComponent<BF::DecorationDiamond>();
        deco->parent = grid;
        asset.prefab = Template(2, 2);
        deco->assetRequest = &asset;  // as a finished load leaves it
    }
    ~DecorationDiamondTest() override {
        if (engine::IsAlive(deco)) deco->assetRequest = nullptr;
    }
    // Returns null when no copy stands at that column and row. Tests that dereference the result
    // directly rely on the layout having been made.
    ColorBuilding* Copy(int32_t column, int32_t row) {
        auto it = deco->diamondBuildingMap.find(BF::DecorationDiamond::Key(column, row));
        return it == deco->diamondBuildingMap.end() ? nullptr : static_cast<ColorBuilding*>(it->second.get());
    }
    BF::DecorationDiamond* deco;
    walltest::TemplateAsset asset;
};

TEST_F(DecorationDiamondTest, LaysOutCopiesHighestFurthestBack) {
    deco->LoadEnd(&asset);
    EXPECT_TRUE(deco->diamondBuildingMap.empty()) << "no size yet";
    deco->Refresh(3, 2);
    EXPECT_EQ(deco->SourceSizeX(), 2);
    std::set<int32_t> keys;
    for (auto& [k, db] : deco->diamondBuildingMap) keys.insert(k);
    // The key is row × 65536 + column, so row 1 starts at 65536.
    EXPECT_EQ(keys, (std::set<int32_t>{0, 1, 2, 65536, 65537, 65538}));
    // Row 1 stands higher on the screen: z 0, -0.1, -0.2; row 0 down to -0.5.
    std::set<float> row1, row0;
    // The rows step by the 2 × 2 footprint, less the template's offset: for j = 2, x is 2 × 2 −
    // 0.25 = 3.75. The depths go into sets because the order within a row is left open; sets of
    // floats compare exactly, so the steps of 0.1 must give these very values.
    for (int32_t j = 0; j < 3; ++j) {
        const Vector3 p1 = Copy(j, 1)->transform()->localPosition();
        const Vector3 p0 = Copy(j, 0)->transform()->localPosition();
        EXPECT_FLOAT_EQ(p1.x, 2.0f * float(j) - 0.25f);
        EXPECT_FLOAT_EQ(p1.y, 2.0f - 0.5f);
        row1.insert(p1.z);
        row0.insert(p0.z);
    }
    EXPECT_EQ(row1, (std::set<float>{0.0f, -0.1f, -0.2f}));
    EXPECT_EQ(row0, (std::set<float>{-0.3f, -0.4f, -0.5f}));
    // Out of the depth sort, one sorting order for everything below.
    EXPECT_FALSE(Copy(0, 0)->enabled());
    auto* look =
        Copy(2, 1)->transform()->children().front()->sceneObject()->GetComponent<engine::SpriteRenderer>();
    EXPECT_EQ(look->sortingOrder(), 8000);
    EXPECT_NE(deco->root(), nullptr);
    // A new layout destroys the old copies (not pooled).
    engine::Handle<BF::DiamondBuilding> old(Copy(0, 0));
    deco->Refresh(1, 1);
    EXPECT_FALSE(old);
    EXPECT_EQ(deco->diamondBuildingMap.size(), 1u);
}

// A template as a bundle gives it (a document, not a live object): its
// building keeps its cells, so the copies step by its footprint.
TEST_F(DecorationDiamondTest, ATemplateDocumentKeepsItsFootprint) {
    // Minimal finished asset that hands out a template document. Instantiate() returns null on
    // purpose: the copies must be made from asset(), or the size check below fails.
    class DocumentAsset final : public BF::IAsset {
    public:
        engine::Handle<engine::Object> doc;
        std::string path = "deco.prefab";
        bool isDone() const override { return true; }
        const std::string& assetPath() const override { return path; }
        engine::Object* asset() const override { return doc.get(); }
        void AddRef() override {}
        void SubRef() override {}
        void SubRef(int) override {}
        SceneObject* Instantiate() override { return nullptr; }
        void AddEnd(BF::AssetEnd) override {}
        engine::AssetBundle* assetBundle() const override { return nullptr; }
    } loaded;
    engine::Template* written = engine::Template::From(Template(2, 1));
    ASSERT_NE(written, nullptr);
    loaded.doc = engine::Template::Load(written->ToJson(), "deco.prefab");
    ASSERT_TRUE(loaded.doc);
    deco->assetRequest = &loaded;
    // With the size set beforehand, LoadEnd lays out the 2 × 2 copies itself and no Refresh is
    // needed.
    deco->xSize = 2;
    deco->ySize = 2;
    deco->LoadEnd(&loaded);
    EXPECT_EQ(log.Errors("DecorationDiamond"), 0u);
    EXPECT_EQ(deco->SourceSizeX(), 2);
    ASSERT_EQ(deco->diamondBuildingMap.size(), 4u);
    for (auto& [k, db] : deco->diamondBuildingMap) {
        ASSERT_TRUE(db && db->gridData && db->gridData->GetBase());
        EXPECT_EQ(db->gridData->GetBase()->xCount, 2);
        EXPECT_EQ(db->gridData->GetBase()->yCount, 1);
    }
    // The request is a local of this test and dies before the fixture's destructor runs, so the
    // component must let go of it here.
    deco->assetRequest = nullptr;
}

// A side past the key range is refused before anything changes.
TEST_F(DecorationDiamondTest, ALayoutPastTheKeyRangeIsRefused) {
    deco->LoadEnd(&asset);
    deco->Refresh(2, 1);
    ASSERT_EQ(deco->diamondBuildingMap.size(), 2u);
    // A side of 65537 has 65536 as its last index. As a column it would share its key with column
    // 0 of the next row; as a row, 65536 × 65536 no longer fits in 32 bits.
    for (auto [x, y] : {std::pair{65537, 1}, std::pair{1, 65537}}) {
        log.Clear();
        deco->Refresh(x, y);
        EXPECT_EQ(log.Errors("each side must be 65536 or less"), 1u) << x << " x " << y;
        EXPECT_EQ(deco->diamondBuildingMap.size(), 2u) << "the shown layout stays";
    }
}

TEST_F(DecorationDiamondTest, TheHighlightedCopyPulsesOnItsOwn) {
    deco->LoadEnd(&asset);
    deco->Refresh(2, 1);
    ColorBuilding* a = Copy(0, 0);
    ColorBuilding* b = Copy(1, 0);
    EXPECT_EQ(a->color.r, 1.0f) << "the main pulse starts at beginColor";
    deco->SetSingleColor(1, 0);
    EXPECT_EQ(deco->singleIndex, 1);
    // The highlighted copy starts its own pulse at white straight away, before a step has passed.
    EXPECT_EQ(b->color.r, 1.0f);
    EXPECT_EQ(b->color.g, 1.0f);
    for (int i = 0; i < 5; ++i) Step(0.1);  // one half of both pulses
    EXPECT_NEAR(a->color.r, 0.5f, 1e-4f);
    EXPECT_NEAR(b->color.r, 0.0f, 1e-4f) << "towards endSingleColor, not the main pulse";
    EXPECT_NEAR(b->color.g, 1.0f, 1e-4f);
    deco->SetSingleColor(-1, -1);
    EXPECT_EQ(deco->singleIndex, -1);
    // Clearing the highlight resets the index at once; the step then lets the main pulse colour
    // both copies alike.
    Step(0.1);
    EXPECT_NEAR(b->color.r, a->color.r, 1e-5f) << "back in the main pulse";
    // Disabled: both pulses stop.
    deco->SetSingleColor(0, 0);
    deco->enabled(false);
    const float r = a->color.r;
    Step(0.1);
    EXPECT_EQ(a->color.r, r);
}

TEST_F(DecorationDiamondTest, NothingIsShownFromAnUnusableTemplate) {
    struct Case {
        SceneObject* tmpl;
        const char* error;
    } cases[] = {
        {nullptr, "the template did not load"},
        {Template(1, 1, false), "has no DiamondBuilding"},
        {Template(0, 1), "footprint of 0 x 1"},
    };
    for (const Case& c : cases) {
        log.Clear();
        asset.prefab = c.tmpl;
        // A size is set so that a usable template would be laid out at once; the empty map is then
        // due to the template alone.
        deco->xSize = 2;
        deco->ySize = 2;
        deco->LoadEnd(&asset);
        EXPECT_EQ(log.Errors(c.error), 1u) << c.error;
        EXPECT_TRUE(deco->diamondBuildingMap.empty()) << c.error;
    }
    // A path that is not there: the loader reports it and nothing appears.
    log.Clear();
    bool ended = false;
    // The end callback belongs to a successful load, so it must not run when the path is missing.
    deco->Show("装饰/none", 2, 2, [&] { ended = true; });
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FALSE(ended);
    EXPECT_GE(log.Errors(), 1u);
    EXPECT_TRUE(deco->diamondBuildingMap.empty());
}

}  // namespace
