// The rules a data set keeps once it has been read, checked in one place for
// the writer, the fuzz targets and the tests.
#pragma once

#include <string_view>

#include "survey/survey_data.hpp"

namespace quavlet {

// Empty when s keeps every rule, else the first rule it breaks:
// - a title of at most title_length characters, without trailing blanks;
// - at least one datum and one source;
// - z positions exactly with x and z (common-current layout only);
// - every electrode number names an electrode;
// - general layout: four electrode numbers per datum;
// - common-current layout: two per datum, ncur sources whose numbers of data
//   are 0 or more and add up to the data.
std::string_view broken_rule(const survey_data& s);

}  // namespace quavlet
