// Action queues and the task runner: posting from one and eight threads,
// draining cost per action, a worker queue's hand-off and stepping tasks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/tasks/Coroutine.h"
#include "core/threads/MsgDispatcher.h"
#include "core/threads/MsgDispatcherM.h"

namespace {

// One process-wide queue with a thread standing in for the main thread: it
// drains once per 1 ms "frame" while the producers run.
struct DrainedQueue {
    BF::MsgDispatcher queue;
    std::atomic<long> ran{0};
    std::jthread frames{[this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            queue.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }};
    static DrainedQueue& Get() {
        static DrainedQueue q;
        return q;
    }
};

void Post(benchmark::State& state) {
    auto& q = DrainedQueue::Get();
    for (auto _ : state)
        q.queue.Message<int>([&q](int n) { q.ran.fetch_add(n, std::memory_order_relaxed); }, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Post)->Name("sched/MsgDispatcher/post")->Threads(1)->Threads(8)->UseRealTime();

// Posting and draining on one thread (a drain every 1024 posts): the queue's
// own cost without cross-thread traffic.
void PostAndDrainOneThread(benchmark::State& state) {
    BF::MsgDispatcher q;
    long sum = 0, posted = 0;
    for (auto _ : state) {
        q.Message<int>([&sum](int v) { sum += v; }, 1);
        if ((++posted & 1023) == 0) q.Update();
    }
    q.Update();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PostAndDrainOneThread)->Name("sched/MsgDispatcher/post_and_drain_one_thread");

void Drain(benchmark::State& state) {
    BF::MsgDispatcher q;
    const int n = static_cast<int>(state.range(0));
    long sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) q.Message<int>([&sum](int v) { sum += v; }, i);
        state.ResumeTiming();
        q.Update();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Drain)->Name("sched/MsgDispatcher/drain")->RangeMultiplier(10)->Range(1000, 100000);

// Posts from the benchmark threads to one worker blocked on its queue.
void WorkerHandOff(benchmark::State& state) {
    static std::shared_ptr<BF::MsgDispatcherM> q;
    static std::jthread worker;
    static std::atomic<long> ran{0};
    if (state.thread_index() == 0) {
        q = std::make_shared<BF::MsgDispatcherM>();
        worker = std::jthread([queue = q](std::stop_token stop) {
            while (!stop.stop_requested()) queue->Update(stop);
        });
    }
    for (auto _ : state) q->Message([] { ran.fetch_add(1, std::memory_order_relaxed); });
    if (state.thread_index() == 0) {
        worker.request_stop();
        worker.join();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WorkerHandOff)->Name("sched/MsgDispatcherM/post")->Threads(1)->Threads(8)->UseRealTime();

rt::Routine Forever() {
    for (;;) co_yield nullptr;
}

// One Update of the runner with n tasks that each wait one frame.
void StepTasks(benchmark::State& state) {
    auto runner = BF::wThread::Coroutine::Create();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) runner->BeginCoroutine(Forever());
    for (auto _ : state) runner->Update();
    state.SetItemsProcessed(state.iterations() * n);
    runner->Release();
}
BENCHMARK(StepTasks)->Name("sched/Coroutine/step")->RangeMultiplier(10)->Range(1000, 100000);

}  // namespace
