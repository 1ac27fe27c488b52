// Scene-object pools: reuse order, returns, deferred returns, and objects
// destroyed from outside.
#include <gtest/gtest.h>

#include <memory>

#include "LogCapture.h"
#include "core/containers/CustomObjectPools.h"
#include "core/containers/ObjectPools.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

// Gives each test a fresh player and an inactive template object under a holder. The template's
// position is deliberately not zero and its active flag is off, so a copy that is active and at
// the origin shows that the pool set both.
class Pools : public ::testing::Test {
protected:
    Pools() : player(std::make_unique<engine::Player>(clock)) {
        holder = SceneObject::Create("Holder");
        tmpl = SceneObject::Create("Row");
        tmpl->transform()->SetParent(holder->transform(), false);
        tmpl->transform()->localPosition(Vector3(5, 5, 5));
        tmpl->SetActive(false);
    }
    // Runs one step of 0.1 on the manual clock. The tests call it after a destruction and before
    // they look at handles or ask the pool for another object.
    void Frame() {
        clock.Advance(0.1);
        player->Step();
    }
    // Declared before the player, which is built from it, so it is constructed first and destroyed
    // last.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    testsupport::LogCapture log;
    SceneObject* holder;
    SceneObject* tmpl;
};

TEST_F(Pools, ObjectPoolsReuseLastFreedAndDropDestroyedObjects) {
    int created = 0;
    // The callback runs for each newly made copy, not for a reused one, so the counter tells the
    // two apart.
    BF::ObjectPools pool(tmpl, [&](SceneObject*) { ++created; });
    SceneObject* a = pool.Get();
    SceneObject* b = pool.Get();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(a->name(), "Row(Clone)");
    // Without an argument, Get puts the copy under the template's own parent.
    EXPECT_EQ(a->transform()->parent(), holder->transform());
    EXPECT_EQ(a->transform()->localPosition(), Vector3::zero());
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(pool.CloneUsed().size(), 2u);

    pool.Free(a);
    pool.Free(b);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool.Get(), b);  // last in, first out
    EXPECT_TRUE(b->activeSelf());

    // a, destroyed from outside while pooled, is dropped: a new copy comes instead.
    engine::Handle<SceneObject> gone = a;
    // Only a is in the pool here, since b was just taken out again. The next Get finds nothing
    // usable and has to create the third copy.
    engine::Object::Destroy(a);
    Frame();
    SceneObject* c = pool.Get(tmpl->transform());
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(c->transform()->parent(), tmpl->transform());

    // Returns of objects the pool did not hand out.
    SceneObject* stranger = SceneObject::Create("Stranger");
    // The handle turns false once the object is destroyed, which the raw pointer could not tell.
    engine::Handle<SceneObject> strangerH = stranger;
    pool.Free(stranger);
    // The handle is already empty, so this return is reported under the name "null".
    pool.Free(gone);
    EXPECT_EQ(log.Errors("ObjectPools not find in used! obj:Stranger"), 1u);
    EXPECT_EQ(log.Errors("ObjectPools not find in used! obj:null"), 1u);
    Frame();
    EXPECT_FALSE(strangerH);

    // A second Free destroys the pooled object; the next Get drops it.
    pool.Free(c);
    // The first call took c out of the used set, so this one is treated like the return of a
    // stranger although c still waits in the pool.
    pool.Free(c);
    Frame();
    EXPECT_NE(pool.Get(), nullptr);
    EXPECT_EQ(created, 4);

    // Both b and the fourth copy are in use here; they are deactivated and pooled but stay alive
    // until Release.
    pool.FreeAll();
    EXPECT_EQ(pool.useds.Count(), 0);
    EXPECT_FALSE(b->activeSelf());
    engine::Handle<SceneObject> bh = b;
    pool.Release();
    Frame();
    EXPECT_FALSE(bh);
}

TEST_F(Pools, CustomObjectPoolsHandMarkedEntriesOutFirstWithoutDeactivating) {
    int created = 0;
    // Numbers each new entry through its custom value; a reused entry keeps its number.
    BF::CustomObjectPools pool(tmpl, [&](BF::CustomObjectPools::Data& d) { d.custom = rt::Object(++created); });
    auto a = pool.Get(), b = pool.Get(), c = pool.Get();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(c->custom.As<int>(), 3);

    // Watch for any deactivation of the entries.
    struct Watch : engine::Behaviour {
        int* disables = nullptr;
        void OnDisable() override { ++*disables; }
    };
    int disables = 0;
    // All three watchers add to one counter, so it gives the total of deactivations.
    for (auto& d : {a, b, c}) d->go->AddComponent<Watch>()->disables = &disables;

    // Only marks the used entries; their objects stay active. Which marked entry Get picks is left
    // open, so any of the three is accepted.
    pool.Free1All();
    auto again = pool.Get();
    EXPECT_TRUE(again == a || again == b || again == c);
    EXPECT_EQ(disables, 0);
    // Returns the two entries still marked for real. The one handed out again has lost its mark
    // and stays active and in use.
    pool.RealFree1();
    EXPECT_EQ(disables, 2);
    EXPECT_TRUE(again->go->activeSelf());
    EXPECT_EQ(pool.useds.size(), 1u);
    EXPECT_EQ(pool.Pools.Count(), 2);

    // A second Free of the same object: reported, destroyed, and dropped by the next Get.
    pool.Free(again->go);
    pool.Free(again->go);
    EXPECT_EQ(log.Errors("ObjectPools not find in used! obj:Row(Clone)"), 1u);
    Frame();
    std::vector<BF::CustomObjectPools::DataPtr> out;
    // Pools holds three entries, one of them with a destroyed object. Three calls reuse the two
    // good ones and create one, which brings the counter from 3 to 4.
    for (int i = 0; i < 3; ++i) out.push_back(pool.Get());
    for (auto& d : out) {
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->go);
        EXPECT_NE(d, again);
    }
    EXPECT_EQ(created, 4);
    pool.FreeAll();
    EXPECT_TRUE(pool.useds.empty());
    EXPECT_EQ(pool.Pools.Count(), 3);
    pool.Release();
    Frame();
    // The shared entries outlive the pool's release, but the objects they refer to are gone.
    for (auto& d : out) EXPECT_FALSE(d->go);
}

TEST_F(Pools, CustomObjectPoolsMarkedEntryReturnedMeanwhileIsHandedOutOnce) {
    BF::CustomObjectPools pool(tmpl);
    auto a = pool.Get(), b = pool.Get();
    ASSERT_TRUE(a && b);
    pool.Free1All();
    pool.Free(a->go);  // marked, then returned for good: it now waits in Pools
    // Both entries now carry an old mark and also wait in Pools, so they could be found by either
    // route.
    pool.Free(b->go);
    std::vector<BF::CustomObjectPools::DataPtr> out;
    // Asking for three when two are waiting forces one new copy. If an old mark still counted, an
    // entry would come out twice and the comparisons below would fail.
    for (int i = 0; i < 3; ++i) out.push_back(pool.Get());
    for (auto& d : out) {
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->go->activeSelf());
        // The used entries are keyed by object id, so each object handed out must be found there.
        EXPECT_EQ(pool.useds.count(d->go.id()), 1u);
    }
    EXPECT_NE(out[0], out[1]);
    EXPECT_NE(out[0], out[2]);
    EXPECT_NE(out[1], out[2]);
    EXPECT_EQ(pool.useds.size(), 3u);
    EXPECT_EQ(pool.Pools.Count(), 0);
}

}  // namespace
