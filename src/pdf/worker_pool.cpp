/*
 * Runs a counted batch of tasks on a set of detached threads that is created on first use and
 * never destroyed, with the calling thread working too. run_parallel wraps the batch in a shared
 * Job, queues it, claims indices itself through the Job's atomic counter and sleeps until the last
 * finisher signals. Pool threads take the front Job and claim indices from the same counter,
 * dropping it from the queue once every index is claimed; the caller removes it on return as well.
 * Shared ownership keeps a Job alive while a pool thread still holds it.
 */
#include "pdf/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

namespace tessora::pdf {

namespace {

constexpr size_t kMaxThreads = 8;
// Atomic, so any thread may read or change it while loads run.
std::atomic<size_t> g_min_objects{20000};

struct Job {
    // Points at the caller's function, which lives until run_parallel returns; it is called only
    // for indices below count.
    const std::function<void(size_t)>* task;
    size_t count;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
};

void work_on(Job& job) {
    for (;;) {
        // Each index goes to exactly one thread; a claim at or past count ends this thread's part.
        size_t i = job.next.fetch_add(1);
        if (i >= job.count) return;
        (*job.task)(i);
        if (job.done.fetch_add(1) + 1 == job.count) {
            // Notified under the mutex, so the waiter cannot test done and then sleep between the
            // last increment and the notify.
            std::lock_guard<std::mutex> lock(job.mutex);
            job.finished.notify_all();
        }
    }
}

class Pool {
public:
    explicit Pool(size_t threads) {
        for (size_t i = 0; i < threads; ++i) std::thread([this] { loop(); }).detach();
    }

    void submit(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(job);
        }
        wake_.notify_all();
    }

    void retire(const std::shared_ptr<Job>& job) {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    }

private:
    void loop() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = jobs_.front();
                if (job->next.load() >= job->count) {
                    // Exhausted: nothing left to take; drop it so others are reached.
                    jobs_.pop_front();
                    continue;
                }
            }
            work_on(*job);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
};

size_t hardware_width() {
    // A process pinned to fewer CPUs (taskset, a container's cpuset) would
    // only make extra threads wait for each other.
    static const size_t width = std::clamp<size_t>(usable_cpu_count(), 1, kMaxThreads);
    return width;
}

Pool& pool() {
    // Never destroyed: its detached threads may outlive static destruction.
    static Pool* instance = new Pool(hardware_width() - 1);
    return *instance;
}

}  // namespace

size_t usable_cpu_count() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return size_t(count);
    }
    // hardware_concurrency may report 0, so the result is at least one.
    return std::max<size_t>(1, std::thread::hardware_concurrency());
}

size_t parallel_width() { return hardware_width(); }

void run_parallel(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) return;
    // With one task or one usable CPU, the work runs in order on the caller and the pool is never
    // created.
    if (count == 1 || hardware_width() == 1) {
        for (size_t i = 0; i < count; ++i) task(i);
        return;
    }
    auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    pool().submit(job);
    work_on(*job);
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done.load() == job->count; });
    }
    // Removes the job if no pool thread has dropped it from the queue yet; a thread still holding
    // it finds no index left.
    pool().retire(job);
}

size_t parallel_min_objects() { return g_min_objects.load(); }
void set_parallel_min_objects(size_t count) { g_min_objects.store(count); }

}  // namespace tessora::pdf
