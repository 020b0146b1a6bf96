// Electrode numbering (src/survey/electrode_index.hpp) by std::unordered_map:
// the same interface, the same seeded mixing of a position's bits (so that no
// file can crowd the positions into one bucket), and the same guarantee that
// a failure to store leaves the electrodes as they were. What the program's
// open-addressing table is measured against, in electrode_index_bench and in
// whole runs (bench/variants/).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <unordered_map>

#include "survey/survey_data.hpp"

namespace quavlet::baselines {

class unordered_electrode_index {
  public:
    unordered_electrode_index(electrodes& e, bool with_z, std::uint64_t seed = 0)
        : e_(e),
          with_z_(with_z),
          numbers_(1024, position_hash{(seed * 0x9E3779B97F4A7C15ULL) ^
                                       reinterpret_cast<std::uintptr_t>(this)}) {}

    electrode_id number(double x, double z) {
        const position_bits key{std::bit_cast<std::uint64_t>(x),
                                with_z_ ? std::bit_cast<std::uint64_t>(z) : 0};
        const auto found = numbers_.find(key);
        if (found != numbers_.end()) {
            return found->second;
        }
        const std::size_t count = e_.x.size();
        if (count >= std::numeric_limits<electrode_id>::max() - 1) {
            throw std::bad_alloc();
        }
        e_.x.push_back(x);
        try {
            if (with_z_) {
                e_.z.push_back(z);
            }
            numbers_.emplace(key, static_cast<electrode_id>(count));
        } catch (...) {
            if (e_.z.size() > count) {
                e_.z.pop_back();
            }
            e_.x.pop_back();
            throw;
        }
        return static_cast<electrode_id>(count);
    }

  private:
    struct position_bits {
        std::uint64_t x, z;
        friend bool operator==(const position_bits&, const position_bits&) = default;
    };

    struct position_hash {
        std::uint64_t seed;
        std::size_t operator()(const position_bits& p) const {
            std::uint64_t h = (p.x ^ seed) * 0xBF58476D1CE4E5B9ULL;
            h ^= (p.z + (h >> 29)) * 0x94D049BB133111EBULL;
            h ^= h >> 32;
            return h * 0x9E3779B97F4A7C15ULL;
        }
    };

    electrodes& e_;
    bool with_z_;
    std::unordered_map<position_bits, electrode_id, position_hash> numbers_;
};

}  // namespace quavlet::baselines
