// Advice to the system about a large block of storage: back it with huge
// pages where the system has them, so that its first touch costs one page
// fault per huge page instead of one per page.
#pragma once

#include <cstddef>

namespace quavlet {

// Advice only: where the system has no huge pages to give, nothing changes.
void advise_huge_pages(void* block, std::size_t size) noexcept;

}  // namespace quavlet
