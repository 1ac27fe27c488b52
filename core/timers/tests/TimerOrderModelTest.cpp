// The timer manager's firing order against a plain reference: a list of
// timers sorted by (due tick, arrival) that fires its due prefix at each
// check. Random registrations, cancels and checks (with callbacks that
// cancel, register, throw and re-enter) must give the same calls in the same
// order, the same ids and the same answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "core/timers/TimerMgr.h"

namespace {

constexpr int64_t S = rt::TicksPerSecond;

int64_t SatAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// What a callback does besides being called.
enum class Act { None, CancelOther, CancelSelf, Register, Throw, Reenter };

struct Script {
    Act act = Act::None;
    int target = 0;  // the id it cancels
    float delay = 0, interval = 0;
    int num = 1;
};

// The reference: timers in a list sorted by (due tick, arrival). A check
// takes the due prefix out; those timers count as collected until their turn.
class Model {
public:
    struct Timer {
        int id;
        int64_t interval;
        int num;
    };

    int Register(int64_t now, float delay, float interval, int num) {
        const int id = ++lastId_;
        Insert(SatAdd(now, BF::TimerMgr::ToTicks(delay)), {id, BF::TimerMgr::ToTicks(interval), num});
        return id;
    }
    bool Cancel(int id) {
        auto it = where_.find(id);
        if (it == where_.end()) return collected_.erase(id) != 0;
        list_.erase(it->second);
        where_.erase(it);
        return true;
    }
    bool has(int id) const { return where_.count(id) != 0 || collected_.count(id) != 0; }
    size_t size() const { return where_.size() + collected_.size(); }
    int lastId() const { return lastId_; }

    std::vector<Timer> TakeDue(int64_t now) {
        std::vector<Timer> due;
        while (!list_.empty() && list_.begin()->first.first <= now) {
            const Timer& t = list_.begin()->second;
            due.push_back(t);
            where_.erase(t.id);
            collected_[t.id] = true;
            list_.erase(list_.begin());
        }
        return due;
    }
    bool Collected(int id) const { return collected_.count(id) != 0; }
    // After its call: queued again from the check time, or finished.
    void Finish(const Timer& t, int64_t now) {
        collected_.erase(t.id);
        if (t.num >= 1) Insert(SatAdd(now, t.interval), t);
    }

private:
    using Key = std::pair<int64_t, uint64_t>;
    void Insert(int64_t due, const Timer& t) { where_[t.id] = list_.emplace(Key{due, ++arrival_}, t).first; }

    std::map<Key, Timer> list_;
    std::map<int, std::map<Key, Timer>::iterator> where_;
    std::map<int, bool> collected_;
    uint64_t arrival_ = 0;
    int lastId_ = 0;
};

// Runs the same random operations on a manager and on the model.
class Race {
public:
    Race(uint64_t seed, int64_t start) : rng_(seed), now_(start) {}

    void Run(int operations) {
        testsupport::LogCapture log;  // thrown callbacks are logged
        for (int op = 0; op < operations && !::testing::Test::HasFailure(); ++op) {
            const unsigned pick = unsigned(rng_() % 100);
            if (pick < 40 || model_.size() < 8) Register();
            else if (pick < 62) CancelSome();
            else Check(Step());
            if (op % 64 == 0) {
                const int id = int(rng_() % unsigned(model_.lastId() + 2));
                ASSERT_EQ(mgr_.has(id), model_.has(id)) << "id " << id << " at op " << op;
                ASSERT_EQ(mgr_.Count(), model_.size()) << "at op " << op;
            }
        }
        // Drain: what is left fires the same way (timers due at the largest
        // tick never do).
        for (int i = 0; i < 8; ++i) Check(std::numeric_limits<int64_t>::max() - 1);
        EXPECT_EQ(real_.size(), expected_.size());
        EXPECT_TRUE(real_ == expected_) << "the firing orders differ";
        EXPECT_GT(real_.size(), size_t(operations / 10));
    }

private:
    float Delay() {
        static constexpr float kDelays[] = {0.f,   0.f,    0.5f,    1.f,  1.5f, 2.f,  3.f,  60.f,
                                            -1.f, 0.25f, 3600.f, 86400.f, 1e6f, 1e9f, 1e30f};
        return kDelays[rng_() % std::size(kDelays)];
    }
    float Interval() {
        static constexpr float kIntervals[] = {0.f, 0.5f, 1.f, 2.5f, 10.f, -1.f};
        return kIntervals[rng_() % std::size(kIntervals)];
    }
    int Num() {
        static constexpr int kNums[] = {1, 1, 2, 3, 5, 0, -2};
        return kNums[rng_() % std::size(kNums)];
    }
    int AnyId() { return 1 + int(rng_() % unsigned(model_.lastId() + 1)); }

    Script NewScript() {
        Script s;
        const unsigned pick = unsigned(rng_() % 100);
        if (pick < 12) s.act = Act::CancelOther;
        else if (pick < 16) s.act = Act::CancelSelf;
        else if (pick < 26) s.act = Act::Register;
        else if (pick < 30) s.act = Act::Throw;
        else if (pick < 32) s.act = Act::Reenter;
        s.target = AnyId();
        s.delay = Delay();
        s.interval = Interval();
        s.num = Num();
        return s;
    }

    void Register() {
        const float delay = Delay(), interval = Interval();
        const int num = Num();
        const int expected = model_.Register(now_, delay, interval, num);
        scripts_[expected] = NewScript();
        const int id = mgr_.Register(delay, interval, num, [this, expected] { Call(expected); });
        EXPECT_EQ(id, expected);
    }

    void CancelSome() {
        const int id = AnyId();
        EXPECT_EQ(mgr_.Cancel(id), model_.Cancel(id)) << "cancel " << id;
    }

    // The next check time: a step of a few shapes, sometimes back.
    int64_t Step() {
        static constexpr int64_t kSteps[] = {0, 1, 63, 64, 65, 4095, 4096, 160'000, S, 60 * S, 86'400 * S};
        const unsigned pick = unsigned(rng_() % 100);
        if (pick < 3) return now_ - int64_t(rng_() % uint64_t(3600 * S));  // the wall clock was set back
        if (pick < 6) return now_ + int64_t(rng_() % (uint64_t(1) << 44));
        return now_ + kSteps[rng_() % std::size(kSteps)] + int64_t(rng_() % 3);
    }

    void Check(int64_t at) {
        now_ = at;
        mgr_.CheckTimer();
        RunModel();
    }

    // The real callback: records itself and plays its script.
    void Call(int id) {
        real_.push_back(id);
        const Script& s = scripts_[id];
        switch (s.act) {
            case Act::None:
                break;
            case Act::CancelOther:
                mgr_.Cancel(s.target);
                break;
            case Act::CancelSelf:
                mgr_.Cancel(id);
                break;
            case Act::Register: {
                auto box = std::make_shared<int>(0);
                const int nid = mgr_.Register(s.delay, s.interval, s.num, [this, box] { Call(*box); });
                *box = nid;
                scripts_[nid] = Script{};
                realRegistered_.push_back(nid);
                break;
            }
            case Act::Throw:
                throw std::runtime_error("scripted");
            case Act::Reenter:
                mgr_.CheckTimer();  // returns at once
                break;
        }
    }

    // The model's check, playing the same scripts in the same order.
    void RunModel() {
        std::vector<int> modelRegistered;
        for (Model::Timer t : model_.TakeDue(now_)) {
            if (!model_.Collected(t.id)) continue;  // cancelled before its turn
            if (t.num > std::numeric_limits<int>::min()) --t.num;
            expected_.push_back(t.id);
            const Script& s = scripts_[t.id];
            if (s.act == Act::CancelOther) model_.Cancel(s.target);
            if (s.act == Act::CancelSelf) model_.Cancel(t.id);
            if (s.act == Act::Register) modelRegistered.push_back(model_.Register(now_, s.delay, s.interval, s.num));
            if (model_.Collected(t.id)) model_.Finish(t, now_);
        }
        EXPECT_EQ(realRegistered_, modelRegistered) << "ids registered by callbacks";
        realRegistered_.clear();
    }

    std::mt19937_64 rng_;
    int64_t now_;
    std::shared_ptr<BF::TimeGet> clock_ = std::make_shared<BF::TimeGet>([this] { return now_; });
    BF::TimerMgr mgr_{clock_};
    Model model_;
    std::map<int, Script> scripts_;
    std::vector<int> realRegistered_;
    std::vector<int> real_, expected_;
};

// 10^6 operations in all, from a wall-clock date and from across tick 0
// (where the wheel's unsigned keys turn over).
TEST(TimerOrderModel, RandomOperationsFireInTheReferenceOrder) {
    struct Case {
        const char* what;
        uint64_t seed;
        int64_t start;
    };
    const Case cases[] = {
        {"from a date", 1, rt::DateTime(2024, 3, 4, 12, 0, 0).Ticks() + 12345},
        {"across tick 0", 2, -90 * S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Race race(c.seed, c.start);
        race.Run(500'000);
    }
}

}  // namespace
