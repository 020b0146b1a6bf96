// The observation file writer: the result of a run as an observation file in
// the layout of the file that was read, every number in a fixed-width field.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "survey/standard_deviation.hpp"
#include "survey/survey_data.hpp"
#include "system/door.hpp"

namespace quavlet {

// The bytes that write_observations writes for s.
std::uint64_t output_size(const survey_data& s);

// Writes the title, the electrodes and the data of s with values (one per
// datum, in file order) and the standard deviation of every datum by rule:
// the general layout in the order of the file's data lines, or the
// common-current layout source by source, every call to the system made
// through system. The file is replaced, or written in place, only once the
// input has been read and checked (see safe_file.hpp); a failure ends the
// run with the fatal report. A data set that breaks a rule of
// survey_check.hpp, or values that are not one per datum, are a fault of the
// program (std::logic_error, thrown before any file is touched).
void write_observations(const door& system, const survey_data& s, const std::string& file_name,
                        std::span<const double> values, sd_rule rule);

}  // namespace quavlet
