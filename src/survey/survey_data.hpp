// The survey data set: one observation file held in memory for the whole run,
// in the shape of the survey.
//
// A survey is a set of electrodes and a list of data, each measured with four
// of them: the current electrodes A and B and the potential electrodes M and
// N. The data set keeps every distinct electrode position once, bit for bit as
// read, and every datum as the numbers of its electrodes and its observed
// value, in the order of the file. Which electrodes a datum names, and how
// the data gather into current sources, is the layout's part: the general
// layout names all four on every datum; the common-current layout lists its
// sources (A, B and the number of their data) and names M and N per datum.
//
// The order in which noise is drawn (the data grouped by current source) is
// not kept: the noise step computes it when it needs it (general_sources.hpp). Standard deviations
// are not kept either: they follow from the values where they are used.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "survey/bulk_array.hpp"

namespace quavlet {

// The most characters of the first line the title keeps.
inline constexpr std::size_t title_length = 100;

using reals = bulk_vector<double>;
using electrode_id = std::uint32_t;
using electrode_ids = bulk_vector<electrode_id>;

// The distinct electrode positions, numbered from 0 in order of first
// appearance. Two positions are the same electrode when their bits are equal,
// so each is written back exactly as read; 0 and -0 are two electrodes, which
// the grouping takes as one position.
struct electrodes {
    reals x;
    reals z;  // with x and z positions (LOC_XZ) only; else empty
};

// The ranks of the electrodes' x positions among the distinct positions:
// equal positions (0 and -0 included) have equal ranks, and ranks ascend as
// the positions do.
struct position_ranks {
    std::vector<std::uint32_t> of;  // per electrode
    std::uint32_t count = 0;        // every rank is below it
};

// General layout: every datum names its four electrodes. How the data gather
// into current sources is decided by the ranks of the positions of A and B,
// which the reader computes once every electrode is known.
struct general_layout {
    electrode_ids a, b, m, n;  // per datum
    position_ranks x_ranks;
};

// A current source of the common-current layout, as its header line gives it.
struct source {
    electrode_id a;
    electrode_id b;
    std::int32_t ndat;  // data announced (and then listed) for the source; may be 0
};

// Common-current layout: the sources, and the potential electrodes of every
// datum; the data of each source follow those of the sources before it.
struct common_current_layout {
    std::vector<source> sources;
    electrode_ids m, n;  // per datum
};

struct survey_data {
    std::string title;      // first line of the file, cut at title_length, without trailing blanks
    bool loc_xz = false;    // positions carry x and z (common-current only)
    std::int32_t ncur = 0;  // current sources (distinct A, B pairs)
    electrodes positions;
    reals dobs;  // per datum, in file order: the observed values
    std::variant<general_layout, common_current_layout> layout;

    std::int32_t ndat() const { return static_cast<std::int32_t>(dobs.size()); }
    bool common_current() const { return std::holds_alternative<common_current_layout>(layout); }
};

}  // namespace quavlet
