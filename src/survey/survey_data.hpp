// The survey data set: one observation file held in memory for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quavlet {

inline constexpr std::size_t title_length = 100;

// Indices into the vectors count from 0; the numbers stored in idat_idx and
// idat_of_line are datum numbers counting from 1. Every array is created once
// with its exact size after the counting pass and never resized; the arrays
// of a layout or mode that a run does not have stay empty.
struct survey_data {
    std::array<char, title_length> title{};  // first line of the file, blank-padded
    bool common_current = false;
    bool loc_xz = false;
    std::int32_t ndat = 0;
    std::int32_t ncur = 0;
    bool no_sd = false;

    // Per current source, ncur entries (idat_idx: ncur + 1), every layout.
    std::vector<double> xa, xb;
    std::vector<std::int32_t> ndat_cur;
    std::vector<std::int32_t> idat_idx;

    // Per datum, grouped by source, ndat entries, every layout.
    std::vector<double> dobs, dsd;

    // General layout only: every data line in file order, ndat entries.
    struct file_lines {
        std::vector<double> xa_line, xb_line, xm_line, xn_line;
        std::vector<std::int32_t> idat_of_line;  // the datum that holds the line
    } general;

    // Common-current layout only: the potential electrodes of every datum.
    struct datum_positions {
        std::vector<double> xm, xn;
    } common;

    // Common-current layout with x and z positions only.
    struct z_positions {
        std::vector<double> za, zb;  // per source
        std::vector<double> zm, zn;  // per datum
    } z;
};

}  // namespace quavlet
