#include "driver/storage_reserve.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "driver/driver.hpp"
#include "system/signal_cleanup.hpp"

namespace quavlet {

namespace {

constexpr std::size_t reserve_size = std::size_t{64} << 10;
void* reserve = nullptr;
bool reserve_spent = false;

const door* ending_door = nullptr;

[[noreturn]] void end_without_storage() noexcept {
    const door& system = ending_door != nullptr ? *ending_door : running_system();
    remove_unfinished_output();
    static constexpr char report[] = "quavlet: out of memory\r\n";
    write_all(system, STDERR_FILENO, report, sizeof report - 1);
    end_process(system, exit_status_of(end_kind::out_of_memory));
}

// Called by operator new whenever the heap refuses a request: the request
// fails with std::bad_alloc, as it would without this, as long as there is
// room left for the ending.
void on_storage_refused() {
    if (reserve == nullptr) {
        reserve = std::malloc(reserve_size);  // taken again once storage has come back
    }
    if (void* room = std::malloc(reserve_size); room != nullptr) {
        std::free(room);
        throw std::bad_alloc();
    }
    if (reserve != nullptr) {
        std::free(reserve);
        reserve = nullptr;
        reserve_spent = true;
        throw std::bad_alloc();
    }
    end_without_storage();
}

// The runtime ends the process when it has no storage for an exception being
// thrown: then with no exception active, or once storage ran out. Any other
// reason is left to the runtime's own handler.
std::terminate_handler runtime_terminate = nullptr;

void on_terminate() {
    if (reserve_spent || !std::current_exception()) {
        end_without_storage();
    }
    if (runtime_terminate != nullptr) {
        runtime_terminate();
    }
    std::abort();
}

}  // namespace

void keep_storage_reserve(const door& system) {
    ending_door = &system;
    reserve = std::malloc(reserve_size);
    std::set_new_handler(on_storage_refused);
    runtime_terminate = std::set_terminate(on_terminate);
}

}  // namespace quavlet
