// The world step's islands on a few threads: ODE's threading interface served by a small pool.
//
// A step posts calls to ODE's threading implementation: one per island stepper and one per
// search for the next island, chained by dependencies, each stepper's stages as further calls,
// and a group call the stepping thread waits on. ODE's own pool wakes its workers through
// condition variables for every call, which costs more than a seven-body island; these workers
// instead spin on the ready list from the moment the step asks for resources (the first thing a
// step does with threads) until the caller's wait ends, then spin a little longer and sleep.
//
// A call is ready when its dependency count is zero. Running, it holds one more, so the sub-calls
// it posts against itself keep it from completing until they complete too; the one that brings
// the count to zero completes it (after it ran) or queues it (before). Completing a call stores
// its fault, sets its wait and releases one dependency of the call it names, which may complete
// or start in turn. The islands, their order and their arithmetic are ODE's, and each island's
// calls run on one thread (below), so the results equal one thread's.
#include "world/physics_threads.h"

#include "platform/kova.h"

#include <ode/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdlib.h>
#include <system_error>
#include <thread>
#include <vector>

struct PhysicsCallWait {
    std::atomic<int> done{0};
};

struct PhysicsCall {
    std::atomic<size_t> dependencies{0}; // unreleased, plus one while it runs
    std::atomic<int> started{0};
    std::atomic<int> fault{0};
    PhysicsCall *dependent = nullptr; // released once this one completes
    PhysicsCallWait *wait = nullptr;
    int *fault_out = nullptr;
    dThreadedCallFunction *function = nullptr;
    void *context = nullptr;
    dcallindex_t index = 0;
    PhysicsCall *next = nullptr; // in the ready or the free list
};

struct PhysicsMutexGroup {
    explicit PhysicsMutexGroup(unsigned n) : mutexes(n) {}
    std::vector<std::mutex> mutexes;
};

enum {
    CALLS_PER_BLOCK = 64,
    CALLS_PER_BATCH = 16,
    SPINS_PER_YIELD = 256, // pauses of a few tens of ns between yields of the core
};
// How long an idle worker keeps spinning after a step before it sleeps: long enough to span the
// rest of a tick and the next tick's collisions when ticks run back to back, as they do at the
// start of a frame; waking a sleeping worker costs more than an island and can leave the step
// waiting on a thread the system has not yet given a core.
static const std::chrono::microseconds LINGER(1000);

struct PhysicsPool {
    dWorldID world = nullptr;
    unsigned generation = 0; // counts the pools made
    int threads = 1;
    dThreadingFunctionsInfo functions{};
    std::vector<std::thread> workers;

    std::mutex list_lock; // the ready and the free list
    PhysicsCall *ready = nullptr; // last posted first
    PhysicsCall *free_calls = nullptr;
    size_t calls_made = 0;
    std::vector<PhysicsCall *> blocks;
    std::atomic<int> ready_count{0};

    std::atomic<int> stepping{0}; // from the step's preallocation to the end of its wait
    std::atomic<int> quit{0};
    std::atomic<int> sleepers{0};
    std::mutex sleep_lock;
    std::condition_variable wake;
};

int physics_threads = 1;

static PhysicsPool *s_pool; // made at attach, freed at detach
static unsigned s_pools_made;

static PhysicsPool *pool_of(dThreadingImplementationID impl)
{
    return (PhysicsPool *)impl;
}

static void cpu_pause(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Wakes sleeping workers after a flag or the ready list changed; the sleepers check both under
// sleep_lock, so the lock taken here orders the wake after their check.
static void wake_workers(PhysicsPool *pool)
{
    if (pool->sleepers.load() == 0)
        return;
    { std::lock_guard<std::mutex> hold(pool->sleep_lock); }
    pool->wake.notify_all();
}

// Adds blocks of calls to the free list until count calls exist; list_lock held.
static void grow_calls(PhysicsPool *pool, size_t count)
{
    while (pool->calls_made < count) {
        PhysicsCall *block = new (std::nothrow) PhysicsCall[CALLS_PER_BLOCK];
        if (!block) {
            kova_log("Out of memory for the physics threads' calls\n");
            abort();
        }
        pool->blocks.push_back(block);
        for (int i = 0; i < CALLS_PER_BLOCK; i++) {
            block[i].next = pool->free_calls;
            pool->free_calls = &block[i];
        }
        pool->calls_made += CALLS_PER_BLOCK;
    }
}

// Each thread keeps its own free calls, so that posting takes no lock; a thread short of calls
// takes a batch from the pool's list, one with too many gives half back. generation tells a
// thread's list from one left over from an earlier pool.
static thread_local PhysicsCall *t_free;
static thread_local int t_free_count;
static thread_local unsigned t_free_generation;

static void own_free_list(PhysicsPool *pool)
{
    if (t_free_generation != pool->generation) {
        t_free = nullptr;
        t_free_count = 0;
        t_free_generation = pool->generation;
    }
}

static PhysicsCall *take_call(PhysicsPool *pool)
{
    own_free_list(pool);
    if (!t_free) {
        std::lock_guard<std::mutex> hold(pool->list_lock);
        for (int i = 0; i < CALLS_PER_BATCH; i++) {
            if (!pool->free_calls)
                grow_calls(pool, pool->calls_made + 1);
            PhysicsCall *call = pool->free_calls;
            pool->free_calls = call->next;
            call->next = t_free;
            t_free = call;
            t_free_count++;
        }
    }
    PhysicsCall *call = t_free;
    t_free = call->next;
    t_free_count--;
    return call;
}

static void give_call(PhysicsPool *pool, PhysicsCall *call)
{
    own_free_list(pool);
    call->next = t_free;
    t_free = call;
    if (++t_free_count < 4 * CALLS_PER_BATCH)
        return;
    std::lock_guard<std::mutex> hold(pool->list_lock);
    while (t_free_count > 2 * CALLS_PER_BATCH) {
        PhysicsCall *back = t_free;
        t_free = back->next;
        t_free_count--;
        back->next = pool->free_calls;
        pool->free_calls = back;
    }
}

// Calls posted or made ready inside a call stay on that thread: ODE splits one island's stages
// over the threads with work taken as it comes, which sums in a different order when two threads
// share an island; one thread running an island's calls one after another sums as a single
// thread does. Only the calls posted from outside any call (one per stepping thread) are shared.
static thread_local PhysicsCall *t_ready; // this thread's own, last made ready first
static thread_local int t_running;        // calls this thread is inside

static void queue_ready(PhysicsPool *pool, PhysicsCall *call)
{
    if (t_running) {
        call->next = t_ready;
        t_ready = call;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(pool->list_lock);
        call->next = pool->ready;
        pool->ready = call;
        pool->ready_count.fetch_add(1);
    }
    wake_workers(pool);
}

static void mark_running(PhysicsCall *call)
{
    call->dependencies.store(1);
    call->started.store(1);
}

// The next ready call, this thread's own first, marked as running; or null.
static PhysicsCall *pop_ready(PhysicsPool *pool)
{
    if (PhysicsCall *own = t_ready) {
        t_ready = own->next;
        mark_running(own);
        return own;
    }
    if (pool->ready_count.load(std::memory_order_relaxed) == 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(pool->list_lock);
    PhysicsCall *call = pool->ready;
    if (!call)
        return nullptr;
    pool->ready = call->next;
    pool->ready_count.fetch_sub(1);
    mark_running(call);
    return call;
}

// Takes change off call's dependencies; at zero it completes (it ran) or becomes ready, and a
// completion releases its dependent in turn.
static void release(PhysicsPool *pool, PhysicsCall *call, size_t change)
{
    while (call->dependencies.fetch_sub(change) == change) {
        if (!call->started.load()) {
            queue_ready(pool, call);
            return;
        }
        int fault = call->fault.load();
        PhysicsCall *dependent = call->dependent;
        if (call->fault_out)
            *call->fault_out = fault;
        PhysicsCallWait *wait = call->wait;
        give_call(pool, call);
        if (wait)
            wait->done.store(1, std::memory_order_release);
        if (!dependent)
            return;
        if (fault)
            dependent->fault.store(1);
        call = dependent;
        change = 1;
    }
}

static void run_call(PhysicsPool *pool, PhysicsCall *call)
{
    t_running++;
    if (call->function(call->context, call->index, (dCallReleaseeID)call) == 0)
        call->fault.store(1);
    release(pool, call, 1);
    t_running--;
}

static void worker_main(PhysicsPool *pool)
{
    dAllocateODEDataForThread(dAllocateMaskAll);
    using Clock = std::chrono::steady_clock;
    Clock::time_point idle_since = Clock::now();
    int spins = 0;
    while (!pool->quit.load(std::memory_order_relaxed)) {
        if (PhysicsCall *call = pop_ready(pool)) {
            run_call(pool, call);
            spins = 0;
            idle_since = Clock::now();
            continue;
        }
        if (++spins < SPINS_PER_YIELD) {
            cpu_pause();
            continue;
        }
        spins = 0;
        if (pool->stepping.load() || Clock::now() - idle_since < LINGER) {
            std::this_thread::yield();
            continue;
        }
        std::unique_lock<std::mutex> hold(pool->sleep_lock);
        pool->sleepers.fetch_add(1);
        pool->wake.wait(hold, [pool] {
            return pool->quit.load() || pool->stepping.load() || pool->ready_count.load() > 0;
        });
        pool->sleepers.fetch_sub(1);
        idle_since = Clock::now();
    }
    dCleanupODEAllDataForThread();
}

static dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count,
                                       const char *const *)
{
    return (dMutexGroupID) new (std::nothrow) PhysicsMutexGroup(count);
}

static void free_mutex_group(dThreadingImplementationID, dMutexGroupID group)
{
    delete (PhysicsMutexGroup *)group;
}

static void lock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index)
{
    ((PhysicsMutexGroup *)group)->mutexes[index].lock();
}

static void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID group,
                               dmutexindex_t index)
{
    ((PhysicsMutexGroup *)group)->mutexes[index].unlock();
}

static dCallWaitID alloc_call_wait(dThreadingImplementationID)
{
    return (dCallWaitID) new (std::nothrow) PhysicsCallWait;
}

static void reset_call_wait(dThreadingImplementationID, dCallWaitID wait)
{
    ((PhysicsCallWait *)wait)->done.store(0);
}

static void free_call_wait(dThreadingImplementationID, dCallWaitID wait)
{
    delete (PhysicsCallWait *)wait;
}

static void post_call(dThreadingImplementationID impl, int *out_summary_fault,
                      dCallReleaseeID *out_post_releasee, ddependencycount_t dependencies_count,
                      dCallReleaseeID dependent_releasee, dCallWaitID call_wait,
                      dThreadedCallFunction *call_func, void *call_context,
                      dcallindex_t instance_index, const char *)
{
    PhysicsPool *pool = pool_of(impl);
    PhysicsCall *call = take_call(pool);
    call->dependencies.store(dependencies_count);
    call->started.store(0);
    call->fault.store(0);
    call->dependent = (PhysicsCall *)dependent_releasee;
    call->wait = (PhysicsCallWait *)call_wait;
    call->fault_out = out_summary_fault;
    call->function = call_func;
    call->context = call_context;
    call->index = instance_index;
    call->next = nullptr;
    if (call->wait)
        call->wait->done.store(0);
    if (out_post_releasee)
        *out_post_releasee = dependencies_count != 0 ? (dCallReleaseeID)call : nullptr;
    if (dependencies_count == 0)
        queue_ready(pool, call);
}

static void alter_call_dependencies_count(dThreadingImplementationID impl,
                                          dCallReleaseeID target, ddependencychange_t change)
{
    PhysicsCall *call = (PhysicsCall *)target;
    if (change > 0)
        call->dependencies.fetch_add((size_t)change);
    else if (change < 0)
        release(pool_of(impl), call, (size_t)-change);
}

// Runs ready calls on this thread until done(); when none is ready, gives up once give_up().
template <typename Done, typename GiveUp>
static void help_until(PhysicsPool *pool, Done done, GiveUp give_up)
{
    int spins = 0;
    while (!done()) {
        if (PhysicsCall *call = pop_ready(pool)) {
            run_call(pool, call);
            continue;
        }
        if (give_up())
            break;
        if (++spins % SPINS_PER_YIELD == 0)
            std::this_thread::yield();
        else
            cpu_pause();
    }
}

// The caller runs ready calls itself while it waits: it is one of the step's threads.
static void wait_call(dThreadingImplementationID impl, int *out_wait_status,
                      dCallWaitID call_wait, const dThreadedWaitTime *timeout, const char *)
{
    PhysicsPool *pool = pool_of(impl);
    PhysicsCallWait *wait = (PhysicsCallWait *)call_wait;
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::time_point::max();
    if (timeout)
        deadline = Clock::now() + std::chrono::seconds(timeout->wait_sec) +
                   std::chrono::nanoseconds(timeout->wait_nsec);
    help_until(
        pool, [wait] { return wait->done.load(std::memory_order_acquire) != 0; },
        [timeout, deadline] { return timeout && Clock::now() >= deadline; });
    int done = wait->done.load(std::memory_order_acquire);
    if (done)
        pool->stepping.store(0);
    if (out_wait_status)
        *out_wait_status = done;
}

static unsigned retrieve_thread_count(dThreadingImplementationID impl)
{
    return (unsigned)pool_of(impl)->threads;
}

// The step asks for its calls first: the workers start spinning while it finds its islands.
static int preallocate_resources_for_calls(dThreadingImplementationID impl,
                                           ddependencycount_t estimate)
{
    PhysicsPool *pool = pool_of(impl);
    {
        std::lock_guard<std::mutex> hold(pool->list_lock);
        grow_calls(pool, estimate);
    }
    pool->stepping.store(1);
    wake_workers(pool);
    return 1;
}

int physics_threads_attach(dWorldID world, int threads)
{
    physics_threads_detach();
    if (!world || threads <= 1)
        return 1;
    PhysicsPool *pool = new PhysicsPool;
    pool->world = world;
    pool->generation = ++s_pools_made;
    pool->threads = threads;
    dThreadingFunctionsInfo &f = pool->functions;
    f.struct_size = sizeof f;
    f.alloc_mutex_group = alloc_mutex_group;
    f.free_mutex_group = free_mutex_group;
    f.lock_group_mutex = lock_group_mutex;
    f.unlock_group_mutex = unlock_group_mutex;
    f.alloc_call_wait = alloc_call_wait;
    f.reset_call_wait = reset_call_wait;
    f.free_call_wait = free_call_wait;
    f.post_call = post_call;
    f.alter_call_dependencies_count = alter_call_dependencies_count;
    f.wait_call = wait_call;
    f.retrieve_thread_count = retrieve_thread_count;
    f.preallocate_resources_for_calls = preallocate_resources_for_calls;
    for (int i = 1; i < threads; i++) {
        try {
            pool->workers.emplace_back(worker_main, pool);
        } catch (const std::system_error &) {
            kova_log("Can't start physics thread %d; the world steps on %d\n", i + 1, i);
            break;
        }
    }
    pool->threads = 1 + (int)pool->workers.size();
    if (pool->threads == 1) {
        delete pool;
        return 1;
    }
    s_pool = pool;
    dWorldSetStepThreadingImplementation(world, &pool->functions,
                                         (dThreadingImplementationID)pool);
    dWorldSetStepIslandsProcessingMaxThreadCount(world, (unsigned)pool->threads);
    return pool->threads;
}

void physics_threads_detach(void)
{
    PhysicsPool *pool = s_pool;
    if (!pool)
        return;
    // The world frees its waits and mutexes through the pool as it lets go of it.
    dWorldSetStepThreadingImplementation(pool->world, nullptr, nullptr);
    dWorldSetStepIslandsProcessingMaxThreadCount(pool->world, dWORLDSTEP_THREADCOUNT_UNLIMITED);
    pool->quit.store(1);
    wake_workers(pool);
    for (std::thread &worker : pool->workers)
        worker.join();
    for (PhysicsCall *block : pool->blocks)
        delete[] block;
    s_pool = nullptr;
    delete pool;
}

namespace {
// The jobs of one physics_threads_run, taken one index at a time by whichever thread is free.
struct JobBatch {
    void (*job)(void *, int);
    void *context;
    int count;
    std::atomic<int> next{0};
    std::atomic<int> calls_done{0}; // of the calls posted for it
};
} // namespace

static void run_jobs(JobBatch *batch)
{
    for (int i; (i = batch->next.fetch_add(1)) < batch->count;)
        batch->job(batch->context, i);
}

static int job_call(void *context, dcallindex_t, dCallReleaseeID)
{
    JobBatch *batch = (JobBatch *)context;
    run_jobs(batch);
    batch->calls_done.fetch_add(1, std::memory_order_release);
    return 1;
}

void physics_threads_run(int count, void (*job)(void *context, int index), void *context)
{
    PhysicsPool *pool = s_pool;
    if (!pool || count <= 1) {
        for (int i = 0; i < count; i++)
            job(context, i);
        return;
    }
    JobBatch batch;
    batch.job = job;
    batch.context = context;
    batch.count = count;
    // One call a worker, posted from outside any call so that any worker may take it.
    int calls = std::min(pool->threads, count) - 1;
    for (int k = 0; k < calls; k++)
        post_call((dThreadingImplementationID)pool, nullptr, nullptr, 0, nullptr, nullptr,
                  job_call, &batch, 0, nullptr);
    run_jobs(&batch);
    // The batch lives on this stack: every call posted for it must have run, this thread
    // running those no worker has taken yet.
    help_until(
        pool, [&batch, calls] { return batch.calls_done.load(std::memory_order_acquire) >= calls; },
        [] { return false; });
}

int physics_threads_count(void)
{
    return s_pool ? s_pool->threads : 1;
}

int physics_threads_default(int cores)
{
    return std::max(1, std::min(3, cores - 1));
}
