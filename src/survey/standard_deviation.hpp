// The standard deviation of a datum: |value| * pcnt + floor, the product
// rounded first and then the sum (never one fused rounding). The data set
// does not store it: the noise and the writer each compute it from the value,
// by this one rule.
#pragma once

#include <cmath>
#include <span>

namespace quavlet {

struct sd_rule {
    double pcnt = 0;   // relative error, a fraction of the value
    double floor = 0;  // absolute error, in the units of the data
};

inline double standard_deviation(double value, sd_rule rule) {
    const double product = std::fabs(value) * rule.pcnt;
    return product + rule.floor;
}

// Whether every value gets the standard deviation 0 (pcnt and floor both 0,
// or a floor of 0 and values of 0): an output that the reader refuses.
inline bool every_sd_zero(std::span<const double> values, sd_rule rule) {
    if (rule.pcnt == 0 && rule.floor == 0) {
        return true;
    }
    for (const double value : values) {
        if (standard_deviation(value, rule) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace quavlet
