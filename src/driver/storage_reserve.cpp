#include "driver/storage_reserve.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "driver/driver.hpp"
#include "system/signal_cleanup.hpp"

namespace quavlet {

namespace {

constexpr std::size_t reserve_size = std::size_t{64} << 10;
void* reserve = nullptr;

const door* ending_door = nullptr;

[[noreturn]] void end_without_storage() noexcept {
    const door& system = ending_door != nullptr ? *ending_door : running_system();
    remove_unfinished_output();
    static constexpr char report[] = "quavlet: out of memory\r\n";
    write_all(system, STDERR_FILENO, report, sizeof report - 1);
    end_process(system, exit_status_of(end_kind::out_of_memory));
}

// Whether the heap can give a block of size now. The block is kept where the
// compiler must store it: a request whose block is freed unused may
// otherwise be left out, and taken to have been granted.
bool heap_can_give(std::size_t size) {
    void* volatile block = std::malloc(size);
    const bool given = block != nullptr;
    std::free(block);
    return given;
}

// Called by operator new whenever the heap refuses a request: the request
// fails with std::bad_alloc, as it would without this, as long as there is
// room left for the ending.
void on_storage_refused() {
    if (reserve == nullptr) {
        reserve = std::malloc(reserve_size);  // taken again once storage has come back
    }
    if (heap_can_give(reserve_size)) {
        throw std::bad_alloc();
    }
    if (reserve != nullptr) {
        std::free(reserve);
        reserve = nullptr;
        throw std::bad_alloc();
    }
    end_without_storage();
}

// The runtime ends the process through std::terminate when it has no
// storage for an exception being thrown, and for faults of the program: an
// exception escaping from where it may not, a rethrow with none active. The
// heap tells the two apart: after a request for an exception was refused,
// it cannot give a block larger than any exception this program throws
// (with the runtime's header) either.
constexpr std::size_t largest_exception_request = 4096;

// A fault of the program: reported as one, with the words of the exception
// active, if there is one, and its unfinished output removed.
[[noreturn]] void end_for_fault() noexcept {
    const door& system = ending_door != nullptr ? *ending_door : running_system();
    remove_unfinished_output();
    constexpr std::string_view said = "quavlet: internal error: std::terminate ";
    if (const std::exception_ptr active = std::current_exception()) {
        try {
            std::rethrow_exception(active);
        } catch (const std::exception& fault) {
            report(system, {said, "on an exception: ", fault.what()});
        } catch (...) {
            report(system, {said, "on an exception that is not a std::exception"});
        }
    } else {
        report(system, {said, "with no exception"});
    }
    end_process(system, exit_status_of(end_kind::internal_fault));
}

bool terminating = false;

void on_terminate() {
    if (terminating) {  // the runtime ended the ending itself
        end_process(ending_door != nullptr ? *ending_door : running_system(),
                    exit_status_of(end_kind::internal_fault));
    }
    terminating = true;
    if (!heap_can_give(largest_exception_request)) {
        end_without_storage();
    }
    end_for_fault();
}

}  // namespace

void keep_storage_reserve(const door& system) {
    ending_door = &system;
    reserve = std::malloc(reserve_size);
    std::set_new_handler(on_storage_refused);
    std::set_terminate(on_terminate);
}

}  // namespace quavlet
