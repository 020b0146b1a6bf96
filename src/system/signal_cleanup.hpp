// The one file a run must remove when it is ended without unwinding, by a
// signal or for want of storage: the temporary file of the output being
// written.
//
// A signal handler can be given nothing but what the process holds, so the
// file to remove, and the door to remove it through, are the one state of the
// program kept outside the run: here, and only while such a file exists.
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

// Remembers the file name in directory (the only one) for removal through
// system; a name too long to be kept is not remembered.
void remember_unfinished(const door& system, int directory, const std::string& name);
void forget_unfinished();

// Removes the file remembered, if there is one. Needs no storage and is safe
// in a signal handler.
void remove_unfinished_output() noexcept;

// Ignores the signal of a file-size limit, so that a write beyond it fails
// with EFBIG and is reported like any other failed write.
void ignore_file_size_signal(const door& system);

}  // namespace quavlet
