#include "system/signal_cleanup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace quavlet {

namespace {

// The signals whose default action ends the process, that a process may catch
// and that come from outside it. The faults of the program itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left alone; SIGKILL cannot be
// caught; SIGXFSZ is ignored by the program.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGABRT,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

// Longer than any temporary name the output uses; a created file's longer
// name is not remembered.
constexpr std::size_t name_room = 256;

// What a signal handler needs: the files to remove and the door to remove
// them through. Set while such a file exists, with the signals held.
struct unfinished_file {
    int directory = -1;
    int pinned = -1;
    char name[name_room] = {};
    volatile std::sig_atomic_t remembered = 0;
};

const door* cleanup_door = nullptr;
unfinished_file unfinished_files[2];

unfinished_file& slot(unfinished which) {
    return unfinished_files[static_cast<std::size_t>(which)];
}

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : ending_signals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

extern "C" void remove_temporary_and_end(int signal_number) {
    remove_unfinished_output();
    const door& system = cleanup_door != nullptr ? *cleanup_door : running_system();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    system.signal_action(signal_number, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    system.signal_mask(SIG_UNBLOCK, &just_this, nullptr);
    system.raise(signal_number);
    end_process(system, 128 + signal_number);  // not reached: the signal has ended the process
}

}  // namespace

void install_signal_cleanup(const door& system) {
    cleanup_door = &system;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_end;
    action.sa_mask = ending_signal_set();
    for (const int signal_number : ending_signals) {
        struct sigaction previous {};
        if (system.signal_action(signal_number, nullptr, &previous) == 0 &&
            (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
            system.signal_action(signal_number, &action, nullptr);
        }
    }
}

signals_held::signals_held(const door& system) : system_(system) {
    const sigset_t held = ending_signal_set();
    system_.signal_mask(SIG_BLOCK, &held, &previous_);
}

signals_held::~signals_held() {
    system_.signal_mask(SIG_SETMASK, &previous_, nullptr);
}

void remember_unfinished(const door& system, unfinished which, int directory,
                         const std::string& name, int pinned) {
    unfinished_file& file = slot(which);
    file.remembered = 0;
    if (name.size() < sizeof file.name) {
        std::memcpy(file.name, name.c_str(), name.size() + 1);
        file.directory = directory;
        file.pinned = pinned;
        cleanup_door = &system;
        file.remembered = 1;
    }
}

void forget_unfinished(unfinished which) {
    slot(which).remembered = 0;
}

void remove_unfinished_output() noexcept {
    if (cleanup_door == nullptr) {
        return;
    }
    for (unfinished_file& file : unfinished_files) {
        if (file.remembered == 0) {
            continue;
        }
        file.remembered = 0;
        if (file.pinned >= 0) {
            struct stat held {};
            struct stat named {};
            if (cleanup_door->stat(file.pinned, &held) != 0 ||
                cleanup_door->stat_at(file.directory, file.name, &named, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
                continue;
            }
        }
        cleanup_door->unlink_at(file.directory, file.name);
    }
}

void ignore_file_size_signal(const door& system) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    system.signal_action(SIGXFSZ, &ignore, nullptr);
}

}  // namespace quavlet
