// Storage for the large arrays of a run: one entry per datum or per line, up
// to tens of millions of them.
//
// Two things make such arrays dear, and bulk_allocator avoids both. Storage
// fresh from the system costs a page fault per page at its first touch, which
// on a virtual machine can take longer than all the work done on the page; so
// a large block is asked for in whole huge pages, where the system offers
// them (one fault instead of 512). And a std::vector fills its new entries
// with zeros that the reader then overwrites; so an entry made without a value
// is left uninitialised (every array of the data set is written in full before
// anything reads it, which valgrind checks in CI).
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "system/door.hpp"

namespace quavlet {

inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

// Blocks of at least this size go to whole huge pages.
inline constexpr std::size_t bulk_threshold = std::size_t{1} << 20;

// n bytes, rounded up to whole huge pages from bulk_threshold on.
inline std::size_t bulk_bytes(std::size_t n) {
    return n < bulk_threshold ? n : (n + huge_page_size - 1) / huge_page_size * huge_page_size;
}

inline void* allocate_bulk(std::size_t bytes) {
    if (bytes < bulk_threshold) {
        return ::operator new(bytes);
    }
    const std::size_t size = bulk_bytes(bytes);
    void* block = ::operator new (size, std::align_val_t{huge_page_size});
    running_system().advise_huge_pages(block, size);
    return block;
}

inline void free_bulk(void* block, std::size_t bytes) noexcept {
    if (bytes < bulk_threshold) {
        ::operator delete(block);
    } else {
        ::operator delete (block, std::align_val_t{huge_page_size});
    }
}

template <class T>
struct bulk_allocator {
    using value_type = T;

    bulk_allocator() = default;
    template <class U>
    bulk_allocator(const bulk_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocate_bulk(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { free_bulk(p, n * sizeof(T)); }

    // An entry made without a value is not initialised.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    friend bool operator==(const bulk_allocator&, const bulk_allocator<U>&) noexcept {
        return true;
    }
};

template <class T>
using bulk_vector = std::vector<T, bulk_allocator<T>>;

// Reserves room for n entries in each array, where the system grants it. The
// room is only a hint of the size to come: when it cannot be had (a strict
// limit on address space, say), none is kept and the arrays grow as they are
// filled instead.
template <class... Arrays>
void reserve_if_possible(std::size_t n, Arrays&... arrays) {
    try {
        (arrays.reserve(n), ...);
    } catch (const std::bad_alloc&) {
        (arrays.shrink_to_fit(), ...);
    } catch (const std::length_error&) {
        (arrays.shrink_to_fit(), ...);
    }
}

}  // namespace quavlet
