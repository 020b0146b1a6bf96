// The survey data set: one observation file held in memory for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quavlet {

inline constexpr std::size_t title_length = 100;

// Which arrays exist depends on the layout and the location mode:
//   always                       xa, xb, ndat_cur, idat_idx, xm, xn, dobs, dsd
//   common-current with x and z  za, zb, zm, zn
//   general layout               xa_line, xb_line, xm_line, xn_line, idat_of_line
// An array that does not exist in a run stays empty. Every array is created
// once with its exact size after the counting pass and never resized.
//
// Indices into the vectors count from 0; the numbers stored in idat_idx and
// idat_of_line are datum numbers counting from 1.
struct survey_data {
    std::array<char, title_length> title{};  // first line of the file, blank-padded
    bool common_current = false;
    bool loc_xz = false;
    std::int32_t ndat = 0;
    std::int32_t ncur = 0;
    bool no_sd = false;

    // per current source (ncur entries; idat_idx has ncur + 1)
    std::vector<double> xa, xb, za, zb;
    std::vector<std::int32_t> ndat_cur;
    std::vector<std::int32_t> idat_idx;

    // per datum, grouped by source (ndat entries)
    std::vector<double> xm, xn, zm, zn, dobs, dsd;

    // per data line of a general-layout file, in file order (ndat entries)
    std::vector<double> xa_line, xb_line, xm_line, xn_line;
    std::vector<std::int32_t> idat_of_line;
};

}  // namespace quavlet
