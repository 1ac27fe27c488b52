// A persistent listener that changes its own event's list while it runs
// (grows it, assigns another list over it) keeps running from intact
// storage, and the call goes on with the changed list. The listeners capture
// one pointer, so the callable lives inside the list's own storage (not on
// the heap), where a freed or overwritten list would show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/Event.h"

namespace {

enum class Change { AddMany, CopyAssign, MoveAssign };

struct Ctx {
    engine::Event<int>* event;
    Change change;
    std::vector<std::string> heard;
    int runs = 0;
    Ctx* spare = nullptr;  // heard by the listener of the assigned list
};

class Events : public enginetest::EngineTest {};

TEST_F(Events, APersistentListenerThatReplacesItsOwnListKeepsRunning) {
    for (Change change : {Change::AddMany, Change::CopyAssign, Change::MoveAssign}) {
        SCOPED_TRACE(int(change));
        engine::Event<int> e;
        Ctx spare{nullptr, change, {}, 0};
        Ctx ctx{&e, change, {}, 0, &spare};
        Ctx* c = &ctx;
        e.AddPersistentListener([c](int v) {
            if (c->runs++ > 0) return;
            if (c->change == Change::AddMany) {
                for (int i = 0; i < 9; ++i)  // grows the list past its storage
                    c->event->AddPersistentListener([c](int) { c->heard.push_back("added"); });
            } else {
                engine::Event<int> other;
                // A different capture: a list overwritten in place would show it.
                other.AddPersistentListener([s = c->spare](int) { s->heard.push_back("other"); });
                if (c->change == Change::CopyAssign)
                    *c->event = other;
                else
                    *c->event = std::move(other);
            }
            // Reads its capture again after the change.
            c->heard.push_back("first " + std::to_string(v));
        });
        e.AddPersistentListener([c](int) { c->heard.push_back("second"); });
        e.Invoke(1);
        ASSERT_FALSE(ctx.heard.empty());
        EXPECT_EQ(ctx.heard.front(), "first 1");
        // After an add the list goes on with its later entries (the second, then
        // the added ones); after an assignment with the new list's entries past
        // the index reached.
        if (change == Change::AddMany) {
            EXPECT_EQ(ctx.heard.size(), 11u);
            EXPECT_EQ(ctx.heard[1], "second");
        }
        ctx.heard.clear();
        e.Invoke(2);
        EXPECT_EQ(ctx.heard.size(), change == Change::AddMany ? 10u : 0u);
        EXPECT_EQ(spare.heard.size(), change == Change::AddMany ? 0u : 1u);
    }
}

// The same for a rebinding of the list, a move of the whole event out of
// itself (then overwritten in its new place), and a replacement made by an
// inner call of the same event: the outer listener still runs from intact
// storage after the inner call ends.
TEST_F(Events, APersistentListenerThatRebindsMovesOrReentersItsEventKeepsRunning) {
    enum class Kind { Rebind, MoveOut, Nested };
    struct Case {
        Kind kind;
        std::vector<std::string> first;  // heard during the first call
        size_t heardAfter, spareAfter;   // heard during a second call
    };
    const Case cases[] = {
        {Kind::Rebind, {"first 1", "second"}, 1, 0},
        {Kind::MoveOut, {"first 1"}, 0, 0},
        {Kind::Nested, {"second", "first 1"}, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.kind));
        struct State {
            engine::Event<int>* event;
            Kind kind;
            std::vector<std::string> heard;
            int runs = 0;
            bool assigned = false;
            State* spare = nullptr;
        };
        engine::Event<int> e;
        State spare{nullptr, k.kind, {}, 0, false, nullptr};
        State st{&e, k.kind, {}, 0, false, &spare};
        State* c = &st;
        auto assignOther = [](State* c) {
            engine::Event<int> other;
            other.AddPersistentListener([s = c->spare](int) { s->heard.push_back("other"); });
            *c->event = other;
        };
        e.AddPersistentListener([c](int v) {
            if (c->runs++ > 0) return;
            if (c->kind == Kind::Rebind) {
                c->event->BindPersistentCalls();
            } else if (c->kind == Kind::MoveOut) {
                engine::Event<int> moved = std::move(*c->event);
                engine::Event<int> other;
                other.AddPersistentListener([s = c->spare](int) { s->heard.push_back("other"); });
                moved = other;  // in place, over what was moved
            } else {
                c->event->Invoke(v);  // the second listener replaces the list in there
            }
            c->heard.push_back("first " + std::to_string(v));
        });
        e.AddPersistentListener([c, assignOther](int) {
            if (c->kind == Kind::Nested && !c->assigned) {
                c->assigned = true;
                assignOther(c);
            }
            c->heard.push_back("second");
        });
        e.Invoke(1);
        EXPECT_EQ(st.heard, k.first);
        EXPECT_TRUE(spare.heard.empty());
        st.heard.clear();
        e.Invoke(2);
        EXPECT_EQ(st.heard.size(), k.heardAfter);
        EXPECT_EQ(spare.heard.size(), k.spareAfter);
    }
}

}  // namespace
