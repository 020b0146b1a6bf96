/*
 * Asks for huge pages through madvise and drops its result, so a refusal passes silently.
 */
#include "system/huge_pages.hpp"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace quavlet {

void advise_huge_pages(void* block, std::size_t size) noexcept {
#if defined(MADV_HUGEPAGE)
    ::madvise(block, size, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace quavlet
