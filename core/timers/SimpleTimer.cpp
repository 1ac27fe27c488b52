/*
 * Forwards timer registrations to a parent manager while keeping enough state to cancel them
 * together. SimpleTimer wraps each action in a pooled record, hands the parent the record's
 * onCall, and lists the record under the id the parent returns; the record counts its own calls
 * and leaves the list on the last one. SingleTimer passes the action on unwrapped and stores just
 * the id, so it learns that a timer has ended by asking the parent. In both, an id of 0 means no
 * timer, and the manager must stay set until the timers have been cancelled through it.
 */
#include "core/timers/SimpleTimer.h"

#include "core/log/Log.h"

namespace BF {

namespace {
// GetTime returns a reference, so the empty pointer has to be a static that outlives the call.
const std::shared_ptr<IGetTime>& NoClock() {
    static const std::shared_ptr<IGetTime> none;
    return none;
}
}  // namespace

// ---- SimpleTimer::Data -------------------------------------------------------

SimpleTimer::Data::Data() : onCall([this] { Call(); }) {}

void SimpleTimer::Data::Call() {
    // The record may leave the facade (and be reused) before the action runs,
    // and the action may cancel or release anything: nothing of the record is
    // touched after the call.
    Action f = fun;
    // The test reads the count before the decrement: with num 3 the calls see 3, 2 and 1, and the
    // third one retires the record. A count that starts at 0 or below moves away from 1, so such a
    // record stays listed until it is cancelled.
    if (total-- == 1 && st) {
        auto it = st->Datas.find(id);
        // The id may be gone from the list or belong to another record by now; just this record's
        // own entry may be removed.
        if (it != st->Datas.end() && it->second.get() == this) {
            // Ownership is taken out of the map first, because erasing the entry with the pointer
            // still in it would destroy the record instead of pooling it.
            Buff<Data>::Ptr self = std::move(it->second);
            st->Datas.erase(it);
            Buff<Data>::Free(std::move(self));
        }
    }
    if (f) f();
}

// onCall is kept: it captures this record's address, which is the same when the pool hands the
// record out again.
void SimpleTimer::Data::Free() {
    id = 0;
    total = 0;
    fun = nullptr;
    st = nullptr;
}

// ---- SimpleTimer -------------------------------------------------------------

SimpleTimer::Ptr SimpleTimer::Create(std::shared_ptr<ITimerMgr> mgr) {
    Ptr st = Buff<SimpleTimer>::Get();
    st->mgr = std::move(mgr);
    return st;
}

void SimpleTimer::Release(Ptr& st) {
    Buff<SimpleTimer>::Free(st);
}

// The timers are cancelled while mgr is still set, as Release needs it to reach the parent.
void SimpleTimer::Free() {
    Release();
    mgr.reset();
}

const std::shared_ptr<IGetTime>& SimpleTimer::GetTime() const {
    return mgr ? mgr->GetTime() : NoClock();
}

// Shared path of the Register methods. The reg callable runs before this returns, so its
// by-reference captures stay valid, and it runs after the null check, so it may use mgr directly.
template <class RegisterFn>
int SimpleTimer::Add(int total, Action fun, RegisterFn&& reg) {
    if (!mgr) {
        Log::Error("SimpleTimer: no parent timer manager");
        return 0;
    }
    Buff<Data>::Ptr data = Buff<Data>::Get();
    data->total = total;
    data->fun = std::move(fun);
    data->st = this;
    int id = reg(data->onCall);
    if (id == 0) {  // the parent refused it (and logged why)
        Buff<Data>::Free(std::move(data));
        return 0;
    }
    // The id is known once the parent has accepted the timer; Call needs it to find its own list
    // entry.
    data->id = id;
    Datas[id] = std::move(data);
    return id;
}

int SimpleTimer::Register(float intervalTime, int num, Action fun) {
    return Add(num, std::move(fun),
               [&](const Action& call) { return mgr->Register(intervalTime, num, call); });
}

int SimpleTimer::Register(float firstTime, float intervalTime, int num, Action fun) {
    return Add(num, std::move(fun),
               [&](const Action& call) { return mgr->Register(firstTime, intervalTime, num, call); });
}

int SimpleTimer::RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) {
    return Add(num, std::move(fun),
               [&](const Action& call) { return mgr->RegisterDay(hour, minute, second, num, call); });
}

int SimpleTimer::RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num,
                              Action fun) {
    return Add(num, std::move(fun),
               [&](const Action& call) { return mgr->RegisterWeek(day, hour, minute, second, num, call); });
}

int SimpleTimer::RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) {
    // This form takes no repeat count, so the record is set to retire on its first call.
    return Add(1, std::move(fun),
               [&](const Action& call) { return mgr->RegisterMonth(day, hour, minute, second, call); });
}

int SimpleTimer::RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                               Action fun) {
    return Add(1, std::move(fun), [&](const Action& call) {
        return mgr->RegisterMonth(month, day, hour, minute, second, call);
    });
}

// Looks at this facade's own list, so an id registered elsewhere on the parent gives false.
bool SimpleTimer::has(int timerid) {
    return timerid != 0 && Datas.count(timerid) != 0;
}

bool SimpleTimer::Cancel(int* timerid) {
    if (!timerid || *timerid == 0) return false;
    int id = *timerid;
    // Dropped, not pooled: the record may be the one whose call is running.
    bool listed = Datas.erase(id) != 0;
    bool parent = mgr && mgr->Cancel(id);
    *timerid = 0;
    // True if either side knew the id, so an id missing from this list can still be cancelled on
    // the parent.
    return listed || parent;
}

void SimpleTimer::Release() {
    // The list is emptied before anything is cancelled, so the loop walks a local map that changes
    // to Datas cannot disturb. The clear is needed because a moved-from map has no guaranteed
    // content.
    auto all = std::move(Datas);
    Datas.clear();
    for (auto& [id, data] : all) {
        if (mgr) mgr->Cancel(id);
        Buff<Data>::Free(std::move(data));
    }
}

// ---- SingleTimer -------------------------------------------------------------

SingleTimer::Ptr SingleTimer::Create(std::shared_ptr<ITimerMgr> mgr) {
    Ptr st = Buff<SingleTimer>::Get();
    st->mgr = std::move(mgr);
    st->timerid = 0;
    return st;
}

void SingleTimer::ResetNew(Ptr& st, std::shared_ptr<ITimerMgr> mgr) {
    if (st)
        st->Release();
    else
        st = Create(std::move(mgr));
}

void SingleTimer::Release(Ptr& st) {
    Buff<SingleTimer>::Free(st);
}

void SingleTimer::Free() {
    Release();
    mgr.reset();
    timerid = 0;
}

void SingleTimer::Release() {
    if (timerid == 0) return;
    if (mgr) mgr->Cancel(timerid);
    timerid = 0;
}

// A finite timer that ran out leaves its id behind, since nothing here is told about it; the
// parent is asked and a stale id is reset.
bool SingleTimer::isValid() {
    if (timerid == 0) return false;
    if (mgr && mgr->has(timerid)) return true;
    timerid = 0;
    return false;
}

const std::shared_ptr<IGetTime>& SingleTimer::GetTime() const {
    return mgr ? mgr->GetTime() : NoClock();
}

template <class RegisterFn>
int SingleTimer::Replace(RegisterFn&& reg) {
    // The old timer goes first, so a failed registration leaves the holder empty rather than on
    // its previous timer.
    Release();
    if (!mgr) {
        Log::Error("SingleTimer: no parent timer manager");
        return 0;
    }
    timerid = reg();
    return timerid;
}

int SingleTimer::Register(float intervalTime, int num, Action fun) {
    return Replace([&] { return mgr->Register(intervalTime, num, std::move(fun)); });
}

int SingleTimer::Register(float firstTime, float intervalTime, int num, Action fun) {
    return Replace([&] { return mgr->Register(firstTime, intervalTime, num, std::move(fun)); });
}

int SingleTimer::RegisterDay(uint8_t hour, uint8_t minute, uint8_t second, int num, Action fun) {
    return Replace([&] { return mgr->RegisterDay(hour, minute, second, num, std::move(fun)); });
}

int SingleTimer::RegisterWeek(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, int num,
                              Action fun) {
    return Replace([&] { return mgr->RegisterWeek(day, hour, minute, second, num, std::move(fun)); });
}

int SingleTimer::RegisterMonth(uint8_t day, uint8_t hour, uint8_t minute, uint8_t second, Action fun) {
    return Replace([&] { return mgr->RegisterMonth(day, hour, minute, second, std::move(fun)); });
}

int SingleTimer::RegisterMonth(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                               Action fun) {
    return Replace([&] { return mgr->RegisterMonth(month, day, hour, minute, second, std::move(fun)); });
}

}  // namespace BF
