// A file without a name, for the run log: open for reading and writing,
// reachable by nobody else, and removed by the system however the process
// ends.
#pragma once

#include "system/door.hpp"

namespace quavlet {

// Makes the file in memory where the system can; else without a name in the
// directory $TMPDIR (or /tmp when that is unset or empty): made unnamed
// (O_TMPFILE) where the system can, else made with a name that is removed at
// once. Returns its descriptor (close-on-exec), or -1 with errno set when
// none of these can be made.
int create_anonymous_file(const door& system);

}  // namespace quavlet
