// A count of work against a fixed budget. One budget per validation bounds the
// walks that can meet shared objects along many paths (content forms and
// patterns, masks, action chains, field trees, name trees, embedded files), so
// that no input costs work exponential in its size; walks whose own step count
// is part of their result (page-tree nodes, structure kids, role-map steps)
// keep a budget of their own.
#pragma once

#include <cstddef>

namespace tessora {

class StepBudget {
public:
    explicit StepBudget(size_t limit) : limit_(limit) {}

    // Counts `steps` more; false once the total has passed the limit. The
    // count saturates instead of wrapping, so a refused charge stays refused.
    [[nodiscard]] bool charge(size_t steps = 1) {
        used_ = steps > kMax - used_ ? kMax : used_ + steps;
        return used_ <= limit_;
    }
    bool exhausted() const { return used_ > limit_; }
    size_t used() const { return used_; }
    size_t limit() const { return limit_; }

private:
    static constexpr size_t kMax = ~size_t{0};
    size_t limit_;
    size_t used_ = 0;
};

}  // namespace tessora
