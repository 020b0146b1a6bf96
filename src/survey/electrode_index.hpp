// Numbering the electrodes of a survey as their positions are read: each
// distinct position (its bits; with z, the bits of both) gets the next number
// and is added to the electrodes, a position met before gets its number back.
#pragma once

#include <cstdint>
#include <vector>

#include "survey/survey_data.hpp"

namespace quavlet {

class electrode_index {
  public:
    // Numbers positions into e, which must start empty; with_z: a position is
    // an x and a z. seed should differ from run to run (a clock reading), so
    // that no file can be made whose positions all fall on one slot; where
    // the index stands in storage is mixed in too.
    electrode_index(electrodes& e, bool with_z, std::uint64_t seed = 0);

    // The number of the electrode at (x, z); z is not looked at without z.
    // Throws std::bad_alloc when a new electrode cannot be stored; the
    // electrodes then stay as they were.
    electrode_id number(double x, double z);

  private:
    std::uint64_t hash(std::uint64_t x_bits, std::uint64_t z_bits) const;
    bool holds(electrode_id id, std::uint64_t x_bits, std::uint64_t z_bits) const;
    void grow();

    electrodes& e_;
    bool with_z_;
    std::uint64_t seed_;
    int shift_;                        // the table has 2^(64 - shift_) slots
    std::vector<electrode_id> slots_;  // electrode number + 1, or 0 for a free slot
};

}  // namespace quavlet
