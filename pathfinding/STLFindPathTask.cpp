/*
 * Answers path requests by passing one counted record between two threads: FindPath fills a Data,
 * Post queues it, Exe searches on the path thread and OnEnd reports on the main thread.
 * FindPathImp chooses between four cases by which ends lie on a terrain, and a failed search turns
 * into a straight line. Reset has to come before BeginThread, and requests are accepted from
 * BeginThread until Release. The registration at the end also lets walkers and occupancy sets
 * reach the router through static hooks.
 */
#include "pathfinding/STLFindPathTask.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/threads/MsgDispatcher.h"
#include "engine/math/Random.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/Navigate.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/TargetMoveTask.h"
#include "pathfinding/ThreadPriority.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "scene/IBuildParent.h"

namespace BF {

using engine::Vector2;
using engine::Vector2Int;

namespace {

// One counted hold on a request, carried by the message that runs it next.
struct DataHold {
    STLFindPathTask::Data* d;
    // The constructor takes the count and the destructor gives it back; copying is deleted so that
    // one hold cannot give it back twice. Messages share a hold through shared_ptr because
    // std::function needs a copyable callable.
    explicit DataHold(STLFindPathTask::Data* data) : d(data) { d->AddRef(); }
    ~DataHold() { d->SubRef(); }
    DataHold(const DataHold&) = delete;
    DataHold& operator=(const DataHold&) = delete;
};
using Hold = std::shared_ptr<DataHold>;

// Null when there is no App, so the result has to be tested before posting.
std::shared_ptr<MsgDispatcher> MainQueue() {
    App* app = App::my();
    return app ? app->mainDispatcher() : nullptr;
}

Vector2 To2(const engine::Vector3& v) {
    return {v.x, v.y};
}

// A walker's path request answers exactly once: with the router's path, or,
// when the request ends unanswered (the router released, the request
// cancelled), with null, so the walker keeps its path instead of waiting for
// ever with the request's count on it.
struct WalkerAnswer {
    std::function<void(PointPath*)> onEnd;
    explicit WalkerAnswer(std::function<void(PointPath*)> f) : onEnd(std::move(f)) {}
    WalkerAnswer(const WalkerAnswer&) = delete;
    WalkerAnswer& operator=(const WalkerAnswer&) = delete;
    void Answer(PointPath* path) {
        // onEnd is emptied before the call, so a second Answer, a nested one or the one from the
        // destructor finds nothing to run.
        if (auto f = std::exchange(onEnd, nullptr)) f(path);
    }
    ~WalkerAnswer() {
        // An exception leaving a destructor would end the program, so errors of the callback are
        // logged here.
        try {
            Answer(nullptr);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
};

// The mover's re-path: the router that made the walker's current path searches
// from `from` to `to`. False when the path came from no router or the router
// refuses (released; it logs why).
bool RequestWalkerPath(PointPath* current, Vector2 from, Vector2 to, std::function<void(PointPath*)> onEnd) {
    if (current == nullptr || current->navigate == nullptr || !current->navigate->task) return false;
    rt::Ref<STLFindPathTask> router = current->navigate->task;
    auto answer = std::make_shared<WalkerAnswer>(std::move(onEnd));
    // The request's callback keeps answer alive. If the request is freed without calling it, the
    // last copy goes and ~WalkerAnswer answers with null.
    if (router->FindPath(from, to, [answer](PointPath* path) { answer->Answer(path); })) return true;
    // Emptied before answer goes out of scope; otherwise its destructor would call onEnd with null
    // on top of the false returned here.
    answer->onEnd = nullptr;  // refused: the walker goes on by itself
    return false;
}

}  // namespace

// ---- requests

void STLFindPathTask::Data::Exe() {
    // The local reference keeps the router alive for the whole search.
    rt::Ref<STLFindPathTask> owner = task;
    if (!owner || pp == nullptr) return;
    if (owner->isRunning()) {
        if (pp->navigate == nullptr) pp->navigate = Navigate::GetOrCreate();
        owner->FindPath(start, end, pp->points, *pp->navigate);
        // The record remembers its router, which is where RequestWalkerPath looks for it later.
        // The length is reset last, once the points are final.
        pp->navigate->task = owner;
        pp->ResetLength();
    }
    // A request run after release (by the teardown) is not searched: its
    // callback would not be called anyway.
    std::shared_ptr<MsgDispatcher> main = MainQueue();
    if (!main) {
        Log::Error("STLFindPathTask: no main dispatcher; the result of ({0}, {1}) -> ({2}, {3}) is dropped",
                   start.x, start.y, end.x, end.y);
        return;
    }
    // A second hold is taken before the running message drops its own, so the count cannot reach
    // zero on the way between the threads.
    Hold hold = std::make_shared<DataHold>(this);
    main->Message([hold] { hold->d->OnEnd(); });
}

void STLFindPathTask::Data::OnEnd() {
    rt::Ref<STLFindPathTask> owner = task;
    if (!owner || !owner->isRunning() || isCannel() || pp == nullptr) return;
    // A stale result goes back to the queue as the same record with onEnd still set, so the
    // callback waits for a search whose record is not dirty. Post takes its own hold before the
    // one of this message ends.
    if (pp->navigate != nullptr && pp->navigate->isDirty()) {
        pp->Release();
        owner->Post(this);
        return;
    }
    if (onEnd) {
        // Errors of the callback stop here and do not reach the dispatcher running this message.
        try {
            onEnd(pp);
        } catch (const std::exception& e) {
            Log::Error("STLFindPathTask: a path callback threw: {0}", std::string(e.what()));
        } catch (...) {
            Log::Error("STLFindPathTask: a path callback threw");
        }
    }
}

void STLFindPathTask::Data::Free() {
    // The members move into locals and the record is reset before those locals are destroyed at
    // the closing brace. Destroying the callback can run other code (~WalkerAnswer answers null),
    // and dropping the task can destroy the router, so neither may happen while the record is half
    // reset.
    PointPath* path = std::exchange(pp, nullptr);
    Callback cb = std::move(onEnd);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
    onEnd = nullptr;
    rt::Ref<STLFindPathTask> owner = std::move(task);
    task = nullptr;
    cannel_.store(false, std::memory_order_relaxed);
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
    // Gives back the reference the request held; a callback that keeps the path needs a reference
    // of its own.
    if (path != nullptr) path->SubRef();
}

// ---- set-up and teardown

STLFindPathTask::STLFindPathTask()
    : msg_(std::make_shared<MsgDispatcherM>()), loop_(std::make_shared<std::atomic<bool>>(false)) {}

STLFindPathTask::~STLFindPathTask() {
    // The last holder let go without Release: end the thread all the same.
    isRunning_.store(false, std::memory_order_release);
    loop_->store(false, std::memory_order_release);
    if (msg_) msg_->Release();
    if (thread_.joinable()) {
        // Let go of by a request ending on the path thread: the thread leaves
        // its loop on the queue and flag it holds.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void STLFindPathTask::Reset(std::vector<TerrainRef> terrains, const PointNodes* nodes,
                            rt::Ref<DiamondInfo> info, Vector2 source) {
    if (nodes != nullptr)
        Reset(std::move(terrains), nodes->points, nodes->paths, nodes->needFPBlock, std::move(info), source);
    else
        Reset(std::move(terrains), {}, {}, {}, std::move(info), source);
}

void STLFindPathTask::Reset(std::vector<TerrainRef> terrains, std::vector<engine::Vector3> points,
                            std::vector<PointNodes::Path> paths, std::vector<PointNodes::Block> blocks,
                            rt::Ref<DiamondInfo> info, Vector2 source) {
    // The path thread reads graph_ and diamondInfo without a lock, so they must not be replaced
    // once it has been started.
    if (started_.load(std::memory_order_acquire)) {
        Log::Error("STLFindPathTask.Reset: the path thread runs; the set-up is kept");
        return;
    }
    // Null references are removed so that the lookups can dereference the entries without a test.
    terrains.erase(std::remove(terrains.begin(), terrains.end(), TerrainRef()), terrains.end());
    {
        // The lock has to end before the block check below, because GetById takes the same
        // non-recursive mutex.
        std::lock_guard lock(scenesLock_);
        scenes = std::move(terrains);
    }
    // The lists are moved into the heap-allocated Graph before imp is given them, so they keep
    // their addresses when graph_ takes ownership.
    auto g = std::make_unique<Graph>();
    g->points = std::move(points);
    g->paths = std::move(paths);
    // Blocks naming no terrain of the scene are walked straight: logged once here.
    for (const PointNodes::Block& b : blocks) {
        if (!GetById(b.terrainId))
            Log::Warning(
                "STLFindPathTask: the block {0} -> {1} names the missing terrain {2}; it is walked straight",
                b.firstIndex, b.secondIndex, b.terrainId);
    }
    g->blocks = std::move(blocks);
    g->imp.Reset(g->points, g->paths, g->blocks);
    g->imp.Init();
    graph_ = std::move(g);
    diamondInfo = std::move(info);
    sourcePosition = source;
}

void STLFindPathTask::BeginThread() {
    if (destroyed_.load() || started_.exchange(true)) {
        Log::Error("STLFindPathTask.BeginThread: the path thread was started already");
        return;
    }
    if (!diamondInfo) diamondInfo = DiamondInfo::Get(0);
    if (!graph_) Reset(Scenes(), {}, {}, {}, diamondInfo, sourcePosition);
    // Both flags are raised before the thread exists: UpdateThread leaves at once if loop is
    // false, and Exe skips the search if the router is not running.
    isRunning_.store(true, std::memory_order_release);
    loop_->store(true, std::memory_order_release);
    // The lambda copies both shared pointers, so the queue and the flag outlive the router when
    // the destructor detaches the thread.
    thread_ = std::thread([this, msg = msg_, loop = loop_] { UpdateThread(*msg, *loop); });
}

void STLFindPathTask::UpdateThread(MsgDispatcherM& msg, const std::atomic<bool>& loop) {
    // The router is alive here: whoever frees it elsewhere joins this thread first.
    ThreadPriority::Apply();
    threadNice_.store(ThreadPriority::CurrentNice(), std::memory_order_release);
    // From here on only what the thread holds is touched.
    while (loop.load(std::memory_order_acquire)) {
        if (!msg.Update()) break;
    }
}

void STLFindPathTask::Release() {
    // The exchange lets one call through. The flags drop before the event, so a thread woken by it
    // sees them, and the join comes before DestorySelf, so the terrains are not dropped under a
    // running search.
    if (released_.exchange(true)) return;
    isRunning_.store(false, std::memory_order_release);
    loop_->store(false, std::memory_order_release);
    msg_->SetEvent();
    if (thread_.joinable()) thread_.join();
    DestorySelf();
}

void STLFindPathTask::DestorySelf() {
    // With destroyed_ set first, Post drops whatever is posted during the drain; with isRunning_
    // cleared, Exe does not search the requests that run in it.
    if (destroyed_.exchange(true)) return;
    isRunning_.store(false, std::memory_order_release);
    loop_->store(false, std::memory_order_release);
    // Requests still queued run here; none is searched or called back.
    msg_->Destroy();
    std::vector<TerrainRef> gone;
    {
        std::lock_guard lock(scenesLock_);
        gone = std::move(scenes);
        scenes.clear();
    }
    gone.clear();  // outside the lock: the records may end here
    diamondInfo = nullptr;
}

bool STLFindPathTask::FindPath(Vector2 start, Vector2 end, Callback onEnd) {
    // released_ rises at the start of Release, before the join, while destroyed_ also covers a
    // direct call of DestorySelf.
    if (destroyed_.load(std::memory_order_acquire) || released_.load(std::memory_order_acquire)) {
        Log::Error(
            "STLFindPathTask.FindPath: the router is released; the request ({0}, {1}) -> ({2}, {3}) is "
            "refused",
            start.x, start.y, end.x, end.y);
        return false;
    }
    if (!started_.load(std::memory_order_acquire)) {
        Log::Error("STLFindPathTask.FindPath: the path thread is not started; the request is refused");
        return false;
    }
    Data* d = Data::Take();
    Data::sLive.fetch_add(1, std::memory_order_acq_rel);
    d->pp = PointPath::GetOrCreate();
    d->start = start;
    d->end = end;
    // The request holds the router, so the last reference to it can end with a request, even on
    // the path thread. The destructor handles that case by detaching.
    d->task = rt::Ref<STLFindPathTask>(this);
    d->onEnd = std::move(onEnd);
    Post(d);
    return true;
}

void STLFindPathTask::Post(Data* data) {
    // Made before the test, because a new record from FindPath has no other hold yet and the early
    // return must still free it.
    Hold hold = std::make_shared<DataHold>(data);
    if (destroyed_.load(std::memory_order_acquire)) {
        Log::Error("STLFindPathTask: a request posted after the teardown is dropped");
        return;  // the hold frees it
    }
    msg_->Message([hold] { hold->d->Exe(); });
}

// ---- lookups

std::vector<STLFindPathTask::TerrainRef> STLFindPathTask::Scenes() const {
    // Returns a copy, so callers can walk the list without keeping the lock.
    std::lock_guard lock(scenesLock_);
    return scenes;
}

Vector2 STLFindPathTask::IndexToWorld(int32_t x, int32_t y) const {
    if (!diamondInfo) return sourcePosition;
    return sourcePosition + diamondInfo->GetPosition2D(x, y, 1);
}

Vector2Int STLFindPathTask::WorldToIndex(Vector2 p) const {
    if (!diamondInfo) return {0, 0};
    return diamondInfo->PositionToIndex(sourcePosition, p, 1);
}

STLFindPathTask::TerrainRef STLFindPathTask::FindByFindPath(Vector2 p, Vector2Int& cell) const {
    cell = WorldToIndex(p);
    std::lock_guard lock(scenesLock_);
    // The first terrain containing the cell wins. When none does, cell keeps the scene index.
    for (const TerrainRef& t : scenes) {
        if (t->size.Contaion(cell.x, cell.y)) {
            // The result counts two search cells per scene cell on each axis, from the terrain's
            // corner: with xMin 10, scene cell 13 becomes (13 - 10) * 2 = 6.
            cell = {(cell.x - t->size.xMin) * 2, (cell.y - t->size.yMin) * 2};
            return t;
        }
    }
    return nullptr;
}

STLFindPathTask::TerrainRef STLFindPathTask::FindTerrain(Vector2 p) const {
    Vector2Int cell;
    return FindByFindPath(p, cell);
}

rt::Ref<IAStartFindTask> STLFindPathTask::FindTerrainTask(Vector2 position) {
    TerrainRef t = FindTerrain(position);
    return t ? t->startFindTask : nullptr;
}

STLFindPathTask::TerrainRef STLFindPathTask::GetById(int32_t id) const {
    std::lock_guard lock(scenesLock_);
    for (const TerrainRef& t : scenes)
        if (t->id == id) return t;
    return nullptr;
}

bool STLFindPathTask::isCanWalker(Vector2 p) const {
    Vector2Int cell;
    TerrainRef t = FindByFindPath(p, cell);
    // Ground outside the terrains counts as walkable, while a terrain without a search task or a
    // current grid counts as blocked.
    if (!t) return true;
    AStartFindTask* s = Search(t);
    return s != nullptr && s->currentAStar && s->currentAStar->Get(cell.x, cell.y);
}

Vector2 STLFindPathTask::GetRandomWalker() const {
    std::vector<TerrainRef> list = Scenes();
    if (list.empty()) {
        Log::Error("STLFindPathTask.GetRandomWalker: no terrain; the origin");
        return {0, 0};
    }
    const TerrainRef& t = list[size_t(engine::Random::Range(0, int32_t(list.size())))];
    return t->startFindTask ? t->startFindTask->RandomWalker() : Vector2{0, 0};
}

// Null for a null terrain, a missing task and a task of another type alike, so callers have one
// pointer to test.
AStartFindTask* STLFindPathTask::Search(const TerrainRef& t) {
    return t ? dynamic_cast<AStartFindTask*>(t->startFindTask.get()) : nullptr;
}

Vector2 STLFindPathTask::Waypoint(int32_t index) const {
    return To2(graph_->imp.GetPoint(index));
}

// ---- routing (path thread)

void STLFindPathTask::FindPath(Vector2 start, Vector2 end, std::vector<Vector2>& points, Navigate& navigate) {
    bool ok = false;
    try {
        ok = testRoute ? testRoute(start, end, points) : FindPathImp(start, end, points, navigate);
    } catch (const std::exception& e) {
        Log::Error("STLFindPathTask: routing ({0}, {1}) -> ({2}, {3}) threw: {4}; walking straight", start.x,
                   start.y, end.x, end.y, std::string(e.what()));
    } catch (...) {
        Log::Error("STLFindPathTask: routing ({0}, {1}) -> ({2}, {3}) threw; walking straight", start.x,
                   start.y, end.x, end.y);
    }
    // A search that failed or threw may have left part of a route behind, so the list is cleared
    // before the two ends go in.
    if (!ok) {
        points.clear();
        points.push_back(start);
        points.push_back(end);
    }
}

void STLFindPathTask::Leg(const TerrainRef& t, Vector2 a, Vector2 b, Ctx& c) {
    if (AStartFindTask* s = Search(t)) {
        // isRunning_ goes along so that the search can notice a Release while it works.
        s->FindPath(c.points, a, b, &isRunning_);
        return;
    }
    Log::Error("STLFindPathTask: terrain {0} has no search task; walking straight", t ? t->id : -1);
    c.points.push_back(a);
    c.points.push_back(b);
}

bool STLFindPathTask::FindPathImp(Vector2 start, Vector2 end, std::vector<Vector2>& points,
                                  Navigate& navigate) {
    Ctx c{points, navigate};
    Vector2Int cs, ce;
    TerrainRef st = FindByFindPath(start, cs);
    TerrainRef et = FindByFindPath(end, ce);
    if (!st && !et) return FindPointToPoint(start, end, c);
    if (!et) return FindTerrainToPoint(st, start, end, c);
    if (!st) return FindPointToTerrain(start, end, et, c);
    if (st == et) {
        Leg(st, start, end, c);
        navigate.Add(st);
        return true;
    }
    Vector2 ignored;
    AStartFindTask* ss = Search(st);
    AStartFindTask* es = Search(et);
    // Each terrain is asked for its port towards the other: sp is where the route leaves st, ep
    // where it enters et. Their linkIndex values name the waypoints between which the graph is
    // searched.
    const SceneDiamondPort* sp = ss ? ss->FindByIndex(et->id, ignored) : nullptr;
    const SceneDiamondPort* ep = es ? es->FindByIndex(st->id, ignored) : nullptr;
    // Recorded before the port check, so even a straight line returned for want of a port or route
    // has both terrains in its record.
    navigate.Add(st);
    navigate.Add(et);
    if (!sp || !ep) {
        Log::Warning("STLFindPathTask: no port between terrains {0} and {1}", st->id, et->id);
        return false;
    }
    PointNodes::Imp::RouteRef route = graph_->imp.FindMin(sp->linkIndex, ep->linkIndex);
    if (!route || route->empty()) {
        Log::Warning("STLFindPathTask: no waypoint route {0} -> {1}", sp->linkIndex, ep->linkIndex);
        return false;
    }
    Leg(st, start, Waypoint(sp->linkIndex), c);
    const PositionNode* first = (*route)[0];
    points.push_back(To2(first->position));
    int32_t last = first->index;
    for (size_t i = 1; i < route->size(); ++i) AddNode((*route)[i]->index, last, c);
    // The last point becomes the start of the leg in et. It is taken off first because Leg can
    // write its start again, as its straight fallback does.
    const Vector2 p = points.back();
    points.pop_back();
    Leg(et, p, end, c);
    return true;
}

// Appends the step from waypoint last to waypoint index. If a block links the pair to a terrain of
// the scene, the step is a grid leg: going from 3 to 7, the point of 3 is popped and the leg from
// 3 to 7 replaces it. Otherwise the waypoint itself is appended. Either way last becomes index,
// which the next call relies on.
void STLFindPathTask::AddNode(int32_t index, int32_t& last, Ctx& c) {
    if (last != -1) {
        if (PointNodes::Imp::BlockRef block = graph_->imp.FindBlock(last, index)) {
            if (TerrainRef t = GetById(block->terrainId)) {
                c.navigate.Add(t);
                if (!c.points.empty()) c.points.pop_back();
                Leg(t, Waypoint(last), Waypoint(index), c);
                last = index;
                return;
            }
        }
    }
    last = index;
    c.points.push_back(Waypoint(index));
}

// Drops a point within about 0.1 of the last one by comparing squared distances: an offset of
// (0.05, 0.05) gives 0.005 and is skipped, (0.1, 0.1) gives 0.02 and is kept.
void STLFindPathTask::AddPoint(std::vector<Vector2>& points, Vector2 p) {
    if (!points.empty()) {
        const Vector2 d = points.back() - p;
        if (d.x * d.x + d.y * d.y <= 0.01f) return;
    }
    points.push_back(p);
}

// Joins both ends to their nearest graph paths at fs and fe. On the same path it walks directly
// between them, on paths sharing a waypoint it goes through that waypoint, and otherwise it
// searches the graph. False comes back before a point is written.
bool STLFindPathTask::FindPointToPoint(Vector2 start, Vector2 end, Ctx& c) {
    PointNodes::Imp& imp = graph_->imp;
    float ds = 0, de = 0;
    PointNodes::Imp::PathRef ps = imp.GetNearPoint(start, ds);
    PointNodes::Imp::PathRef pe = imp.GetNearPoint(end, de);
    if (!ps || !pe) return false;  // no graph: walked straight
    engine::Vector3 dir;
    const Vector2 fs = To2(imp.GetPoint(*ps, dir, ds));
    const Vector2 fe = To2(imp.GetPoint(*pe, dir, de));
    auto& points = c.points;
    if (ps->start == pe->start && ps->end == pe->end) {
        points.push_back(start);
        AddPoint(points, fs);
        AddPoint(points, fe);
        points.push_back(end);
        return true;
    }
    int32_t w = -1;
    if (ps->start == pe->start || ps->start == pe->end)
        w = ps->start;
    else if (ps->end == pe->start || ps->end == pe->end)
        w = ps->end;
    if (w != -1) {
        points.push_back(start);
        AddPoint(points, fs);
        AddPoint(points, Waypoint(w));
        AddPoint(points, fe);
        points.push_back(end);
        return true;
    }
    PointNodes::Imp::RouteRef route = imp.FindMin(ps->start, pe->start);
    if (!route || route->empty()) return false;
    const size_t n = route->size();
    // The route runs between the start waypoints of both paths, so its ends may double back over
    // the paths walkers are already on. With ps 1-2, pe 5-4 and route 1, 2, 4, 5, i0 and k are
    // both 1 and just 2 and 4 are added.
    const size_t i0 = (n > 1 && (*route)[1]->index == ps->end) ? 1 : 0;
    const size_t k = (n > 1 && (*route)[n - 2]->index == pe->end) ? 1 : 0;
    points.push_back(start);
    AddPoint(points, fs);
    for (size_t i = i0; i + k < n; ++i) points.push_back(To2((*route)[i]->position));
    AddPoint(points, fe);
    points.push_back(end);
    return true;
}

// Goes from open ground along the graph to a port of et, then over its grid to end. The checks
// come before the first push, so a false return leaves the points untouched.
bool STLFindPathTask::FindPointToTerrain(Vector2 start, Vector2 end, const TerrainRef& et, Ctx& c) {
    float ds = 0;
    PointNodes::Imp::PathRef ps = graph_->imp.GetNearPoint(start, ds);
    AStartFindTask* es = Search(et);
    if (!ps || !es) return false;
    CachePointNode near = es->FindNearPort(ps->start);
    if (!near.port || !near.nodes) return false;
    engine::Vector3 dir;
    c.points.push_back(start);
    c.points.push_back(To2(graph_->imp.GetPoint(*ps, dir, ds)));
    const auto& route = *near.nodes;
    if (!route.empty()) {
        // Skips the first waypoint if the route goes on to the other end of the path the start
        // lies on. For path 1-2 and route 1, 2, 6, it begins at 2 and the loop adds 6.
        const bool skip = route.size() > 1 && route[1]->index == ps->end;
        const PositionNode* first = route[skip ? 1 : 0];
        int32_t last = first->index;
        c.points.push_back(To2(first->position));
        for (size_t i = skip ? 2 : 1; i < route.size(); ++i) AddNode(route[i]->index, last, c);
    }
    Leg(et, Waypoint(near.port->linkIndex), end, c);
    c.navigate.Add(et);
    return true;
}

bool STLFindPathTask::FindTerrainToPoint(const TerrainRef& st, Vector2 start, Vector2 end, Ctx& c) {
    // Searches the opposite direction and turns the result round. The whole list is reversed, so
    // it must hold nothing but this route.
    if (!FindPointToTerrain(end, start, st, c)) return false;
    std::reverse(c.points.begin(), c.points.end());
    return true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSTLFindPathTask) {
    using BF::STLFindPathTask;
    // Paths end their routing record through the routing, which they do not see.
    if (!BF::PointPath::releaseNavigate) BF::PointPath::releaseNavigate = &BF::Navigate::Recycle;
    // Walkers ask the router that made their path for a new one.
    if (!BF::TargetMoveTask::requestPath) BF::TargetMoveTask::requestPath = &BF::RequestWalkerPath;
    // The occupancy sets find the terrain under a point through the scene's router.
    if (!BF::ZoneObjects::findTerrain) {
        // A missing parent, router or search task gives null. The local references keep the router
        // and the task alive while zoneObjects is read.
        BF::ZoneObjects::findTerrain = [](BF::IBuildParent* parent,
                                          engine::Vector2 position) -> rt::Ref<BF::ZoneObjects> {
            rt::Ref<BF::IFindPathTask> router = parent ? parent->findPathTask() : nullptr;
            if (!router) return nullptr;
            rt::Ref<BF::IAStartFindTask> task = router->FindTerrainTask(position);
            auto* search = dynamic_cast<BF::AStartFindTask*>(task.get());
            return search ? search->zoneObjects() : nullptr;
        };
    }
    rt::Class<STLFindPathTask>(m, "BF.STLFindPathTask")
        .Field("sourcePosition", &STLFindPathTask::sourcePosition)
        .Method("BeginThread", &STLFindPathTask::BeginThread)
        .Method("Release", &STLFindPathTask::Release)
        .Method("DestorySelf", &STLFindPathTask::DestorySelf)
        .Method("IndexToWorld", &STLFindPathTask::IndexToWorld)
        .Method("WorldToIndex", &STLFindPathTask::WorldToIndex)
        .Method("GetRandomWalker", &STLFindPathTask::GetRandomWalker);
}
