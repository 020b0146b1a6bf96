// Storage kept from the start of the process for the ending of a run, so that
// running out of storage ends the run with its report, never with a crash.
//
// Throwing std::bad_alloc itself needs storage (the runtime takes the
// exception from the heap, or from a pool of its own that it could not fill
// when the process started short of storage), and so does writing the
// ending. So a block is kept from the start, and released when nothing else
// is left; when even that is gone, the run ends at once with the fixed report
// "quavlet: out of memory" (71), which needs no storage at all, its temporary
// file removed. What the handlers of refused storage need is process state by
// nature: it is kept here, set once.
#pragma once

#include "system/door.hpp"

namespace quavlet {

// Takes the reserve, and has every storage request that the heap refuses,
// and every ending by the runtime (std::terminate), come here: a runtime
// that cannot throw for want of storage ends the run with the fixed report,
// any other reason is a fault of the program, reported as an internal error
// (70). Reports are written, and the process ended, through system.
void keep_storage_reserve(const door& system);

}  // namespace quavlet
