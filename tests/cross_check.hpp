// The harness of every cross-check of a fast path against an exact
// reference: it counts what is compared, reports the first mismatches in
// full and then only counts them (so that a broken path does not flood the
// log), and at the end prints the counts and fails the test on any mismatch.
// QUAVLET_CROSS_CHECK_SCALE multiplies the sizes of the cross-checks
// (cross_check_scale, test_support.hpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>

namespace quavlet::testing {

class cross_check {
  public:
    // name: what is checked; unit: what one comparison compares ("texts").
    cross_check(std::string name, std::string unit)
        : name_(std::move(name)), unit_(std::move(unit)) {}
    cross_check(const cross_check&) = delete;
    cross_check& operator=(const cross_check&) = delete;
    ~cross_check() {
        EXPECT_EQ(mismatches_, 0u) << name_;
        std::cout << "[ cross-check ] " << name_ << ": " << compared_ << " " << unit_;
        if (!tally_name_.empty()) {
            std::cout << ", " << tally_ << " " << tally_name_;
        }
        std::cout << ", " << mismatches_ << " mismatches\n";
    }

    // One comparison, which found same; a mismatch among the first ten is
    // reported with what describe() says of it.
    template <class describe_fn>
    bool compare(bool same, describe_fn describe) {
        ++compared_;
        if (!same && ++mismatches_ <= 10) {
            ADD_FAILURE() << name_ << ": " << describe();
        }
        return same;
    }

    // A second count printed with the first: what the comparisons held (the
    // values of the lines compared, say).
    void tally(std::uint64_t n, const char* what) {
        tally_ += n;
        tally_name_ = what;
    }

    std::uint64_t compared() const { return compared_; }
    std::uint64_t tallied() const { return tally_; }

  private:
    std::string name_;
    std::string unit_;
    std::uint64_t compared_ = 0;
    std::uint64_t mismatches_ = 0;
    std::uint64_t tally_ = 0;
    std::string tally_name_;
};

}  // namespace quavlet::testing
