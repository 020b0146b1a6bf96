// The command line and the order of a run.
#pragma once

namespace quavlet {

// Runs the program with the process's arguments and returns the exit status.
// Every ending of the run, wherever it is met, comes back here.
int run_quavlet(int argc, const char* const* argv);

}  // namespace quavlet
