// The process-wide worker pool that loading may use to parse objects in
// parallel. Created on first use; the calling thread takes part in the work.
#pragma once

#include <cstddef>
#include <functional>

namespace tessora::pdf {

// Runs task(i) for every i in [0, count) and returns when all have run.
// Tasks must not throw.
void run_parallel(size_t count, const std::function<void(size_t)>& task);

// Threads that run_parallel uses, the calling thread included: the CPUs the
// process may run on when the pool was created (its affinity mask, not the
// machine's core count), at most 8.
size_t parallel_width();

// CPUs in the calling thread's affinity mask; the core count when the mask
// cannot be read.
size_t usable_cpu_count();

// Loads with at least this many in-use objects parse them on the pool. Tests
// lower it to compare parallel and sequential loads.
size_t parallel_min_objects();
void set_parallel_min_objects(size_t count);

}  // namespace tessora::pdf
