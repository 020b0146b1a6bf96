// The survey data set: one observation file held in memory for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "survey/bulk_array.hpp"

namespace quavlet {

inline constexpr std::size_t title_length = 100;

using reals = bulk_vector<double>;
using integers = bulk_vector<std::int32_t>;

// Indices into the arrays count from 0; the numbers stored in idat_idx and
// idat_of_line are datum numbers counting from 1. Every array is created once
// with its exact size, once the file has been read, and never resized; the
// arrays of a layout or mode that a run does not have stay empty.
struct survey_data {
    std::array<char, title_length> title{};  // first line of the file, blank-padded
    bool common_current = false;
    bool loc_xz = false;
    std::int32_t ndat = 0;
    std::int32_t ncur = 0;
    bool no_sd = false;

    // Per current source, ncur entries (idat_idx: ncur + 1), every layout.
    reals xa, xb;
    integers ndat_cur;
    integers idat_idx;

    // Per datum, grouped by source, ndat entries, every layout.
    reals dobs, dsd;

    // General layout only: every data line in file order, ndat entries.
    struct file_lines {
        reals xa_line, xb_line, xm_line, xn_line;
        integers idat_of_line;  // the datum that holds the line
    } general;

    // Common-current layout only: the potential electrodes of every datum.
    struct datum_positions {
        reals xm, xn;
    } common;

    // Common-current layout with x and z positions only.
    struct z_positions {
        reals za, zb;  // per source
        reals zm, zn;  // per datum
    } z;
};

}  // namespace quavlet
