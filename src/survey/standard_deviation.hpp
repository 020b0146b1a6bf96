// The standard deviation of a datum: |value| * pcnt + floor, the product
// rounded first and then the sum (never one fused rounding). The data set
// does not store it: the noise and the writer each compute it from the value,
// by this one rule.
#pragma once

#include <cmath>

namespace quavlet {

struct sd_rule {
    double pcnt = 0;   // relative error, a fraction of the value
    double floor = 0;  // absolute error, in the units of the data
};

inline double standard_deviation(double value, sd_rule rule) {
    const double product = std::fabs(value) * rule.pcnt;
    return product + rule.floor;
}

}  // namespace quavlet
