/*
 * Numbers positions through an open-addressing hash table laid over the electrode arrays: a slot
 * holds only a number, and the coordinates behind it are compared in e_ itself. Growing beyond
 * half full keeps a free slot in reach of every probe. An addition either completes or is rolled
 * back, so table and arrays stay in step.
 */
#include "survey/electrode_index.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <new>

namespace quavlet {

namespace {

constexpr int initial_shift = 64 - 10;

std::uint64_t bits_of(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

std::uint64_t run_seed(std::uint64_t seed, const void* where) {
    return (seed * 0x9E3779B97F4A7C15ULL) ^ reinterpret_cast<std::uintptr_t>(where);
}

}  // namespace

electrode_index::electrode_index(electrodes& e, bool with_z, std::uint64_t seed)
    : e_(e),
      with_z_(with_z),
      seed_(run_seed(seed, this)),
      shift_(initial_shift),
      slots_(std::size_t{1} << (64 - initial_shift), 0) {}

std::uint64_t electrode_index::hash(std::uint64_t x_bits, std::uint64_t z_bits) const {
    std::uint64_t h = (x_bits ^ seed_) * 0xBF58476D1CE4E5B9ULL;
    h ^= (z_bits + (h >> 29)) * 0x94D049BB133111EBULL;
    h ^= h >> 32;
    return h * 0x9E3779B97F4A7C15ULL;
}

bool electrode_index::holds(electrode_id id, std::uint64_t x_bits, std::uint64_t z_bits) const {
    // Bits are compared, not values, so 0 and -0 are two electrodes and a NaN finds itself again.
    return bits_of(e_.x[id]) == x_bits && (!with_z_ || bits_of(e_.z[id]) == z_bits);
}

electrode_id electrode_index::number(double x, double z) {
    const std::uint64_t x_bits = bits_of(x);
    const std::uint64_t z_bits = with_z_ ? bits_of(z) : 0;
    const std::size_t mask = slots_.size() - 1;
    // The top 64 - shift_ bits of the hash pick the slot: with shift_ at 54, one of 0 to 1023.
    auto slot = static_cast<std::size_t>(hash(x_bits, z_bits) >> shift_);
    while (slots_[slot] != 0) {
        const electrode_id id = slots_[slot] - 1;
        if (holds(id, x_bits, z_bits)) {
            return id;
        }
        slot = (slot + 1) & mask;
    }
    const std::size_t count = e_.x.size();
    // Keeps id + 1 from wrapping to 0, which would mark the slot as free.
    if (count >= std::numeric_limits<electrode_id>::max() - 1) {
        throw std::bad_alloc();
    }
    e_.x.push_back(x);
    if (with_z_) {
        try {
            e_.z.push_back(z);
        } catch (...) {
            e_.x.pop_back();
            throw;
        }
    }
    const auto id = static_cast<electrode_id>(count);
    slots_[slot] = id + 1;
    // With 1024 slots, the 513th electrode doubles the table.
    if (2 * (count + 1) > slots_.size()) {
        try {
            grow();
        } catch (...) {
            // Not yet numbered: the position is as new again.
            slots_[slot] = 0;
            e_.x.pop_back();
            if (with_z_) {
                e_.z.pop_back();
            }
            throw;
        }
    }
    return id;
}

void electrode_index::grow() {
    std::vector<electrode_id> bigger(slots_.size() * 2, 0);
    const int shift = shift_ - 1;
    const std::size_t mask = bigger.size() - 1;
    for (const electrode_id numbered : slots_) {
        if (numbered == 0) {
            continue;
        }
        const electrode_id id = numbered - 1;
        const std::uint64_t z_bits = with_z_ ? bits_of(e_.z[id]) : 0;
        auto slot = static_cast<std::size_t>(hash(bits_of(e_.x[id]), z_bits) >> shift);
        while (bigger[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        bigger[slot] = numbered;
    }
    // Replaced only once the new table is complete: if its allocation throws, number() can still
    // clear its slot in the old one.
    slots_ = std::move(bigger);
    shift_ = shift;
}

}  // namespace quavlet
