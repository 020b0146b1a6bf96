// The two exchange passes that define the datum order, literally and in
// quadratic time: the reference the fast grouping is tested and benchmarked
// against. Not part of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quavlet::testing {

// result[d] is the 0-based line that becomes datum d + 1.
inline std::vector<std::int32_t> literal_order(const std::vector<double>& xa,
                                               const std::vector<double>& xb) {
    const std::size_t n = xa.size();
    std::vector<std::int32_t> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::int32_t>(i);
    }
    auto at = [](std::int32_t line) { return static_cast<std::size_t>(line); };
    // By A: every later line whose A is smaller is exchanged into place i.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (xa[at(p[i])] > xa[at(p[j])]) {
                std::swap(p[i], p[j]);
            }
        }
    }
    // By B, among the following lines with the same A.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n && xa[at(p[j])] == xa[at(p[i])]; ++j) {
            if (xb[at(p[i])] > xb[at(p[j])]) {
                std::swap(p[i], p[j]);
            }
        }
    }
    return p;
}

}  // namespace quavlet::testing
