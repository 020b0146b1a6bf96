// The files a run must remove when it is ended without unwinding, by a
// signal or for want of storage: the temporary file of the output being
// written, and an output file the run itself created and has not completed.
//
// A signal handler can be given nothing but what the process holds, so the
// files to remove, and the door to remove them through, are the one state of
// the program kept outside the run: here, and only while such files exist.
#pragma once

#include <signal.h>

#include <string>

#include "system/door.hpp"

namespace quavlet {

// Catches, through system, every signal that ends a process by default and
// that can come from outside it (a user, a terminal, a timer, a limit, a
// reader gone), whose action is still the default one: a signal the caller
// ignores stays ignored, and one handled by someone else stays theirs. The
// handler removes the file remembered, then ends the process by the same
// signal with its default action, as if it had not been caught.
void install_signal_cleanup(const door& system);

// Holds back those signals for its lifetime, so that a file is never made
// without being remembered, nor renamed while still remembered.
class signals_held {
  public:
    explicit signals_held(const door& system);
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

  private:
    const door& system_;
    sigset_t previous_{};
};

// The files that can be remembered, one of each.
enum class unfinished : unsigned char {
    temporary,  // made under a name of its own: removed by that name
    created,    // the output file made by this run: removed only while its
                // name still holds the file open as `pinned`
};

// Remembers the file name in directory for removal through system; a name
// too long to be kept is not remembered.
void remember_unfinished(const door& system, unfinished which, int directory,
                         const std::string& name, int pinned = -1);
void forget_unfinished(unfinished which);

// Removes the files remembered. Needs no storage and is safe in a signal
// handler.
void remove_unfinished_output() noexcept;

// Ignores the signal of a file-size limit, so that a write beyond it fails
// with EFBIG and is reported like any other failed write.
void ignore_file_size_signal(const door& system);

}  // namespace quavlet
