// Values appended one at a time while a file is read, before anyone knows how
// many there will be, then moved into an array of exactly their number.
//
// The blocks grow from small to a huge page each and never move, so nothing
// is copied while the column grows and a small file costs little; moving the
// values out frees each block as soon as it has been copied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "survey/bulk_array.hpp"

namespace quavlet {

template <class T>
class growing_column {
  public:
    growing_column() = default;
    growing_column(const growing_column&) = delete;
    growing_column& operator=(const growing_column&) = delete;
    growing_column(growing_column&&) noexcept = default;
    growing_column& operator=(growing_column&&) noexcept = default;

    // Throws std::bad_alloc when a new block cannot be obtained; the column
    // then holds what it held before.
    void push_back(const T& value) {
        if (used_ == capacity()) {
            add_block();
        }
        blocks_.back().entries[used_++] = value;
        ++size_;
    }

    std::size_t size() const { return size_; }

    // Makes array hold exactly the values, in order, and empties the column.
    // Throws std::bad_alloc when the array cannot be created; the column is
    // then left as it was.
    void move_into(bulk_vector<T>& array) {
        array.resize(size_);
        std::size_t at = 0;
        for (block& b : blocks_) {
            const std::size_t n = std::min(b.capacity, size_ - at);
            std::copy_n(b.entries.get(), n, array.data() + at);
            at += n;
            b.entries.reset();
        }
        blocks_.clear();
        size_ = 0;
        used_ = 0;
    }

  private:
    static constexpr std::size_t first_block = 1024;
    static constexpr std::size_t largest_block = huge_page_size / sizeof(T);

    struct block_deleter {
        std::size_t capacity;
        void operator()(T* p) const noexcept { bulk_allocator<T>().deallocate(p, capacity); }
    };
    struct block {
        std::unique_ptr<T[], block_deleter> entries;
        std::size_t capacity;
    };

    std::size_t capacity() const { return blocks_.empty() ? 0 : blocks_.back().capacity; }

    void add_block() {
        const std::size_t n =
            blocks_.empty() ? first_block : std::min(2 * capacity(), largest_block);
        blocks_.reserve(blocks_.size() + 1);
        std::unique_ptr<T[], block_deleter> entries(bulk_allocator<T>().allocate(n),
                                                    block_deleter{n});
        blocks_.push_back(block{std::move(entries), n});
        used_ = 0;
    }

    std::vector<block> blocks_;
    std::size_t used_ = 0;  // entries used in the last block
    std::size_t size_ = 0;
};

}  // namespace quavlet
