#include <sys/mman.h>

#include <new>

#include "common/page_memory.h"

namespace {

constexpr size_t kHugePageWorthy = size_t{8} << 20;

char* mapped_or_throw(void* p, size_t capacity) {
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Large arenas are filled front to back; huge pages cut the cost of first touching them.
  if (capacity >= kHugePageWorthy) madvise(p, capacity, MADV_HUGEPAGE);
  return static_cast<char*>(p);
}

}  // namespace

char* allocate_pages(size_t capacity) {
  return mapped_or_throw(mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), capacity);
}

// mremap moves the pages instead of copying them, so a large block never needs twice its size while it grows.
char* grow_pages(char* data, size_t old_capacity, size_t new_capacity) {
  return mapped_or_throw(mremap(data, old_capacity, new_capacity, MREMAP_MAYMOVE), new_capacity);
}

void free_pages(char* data, size_t capacity) noexcept { munmap(data, capacity); }

void discard_pages(char* data, size_t bytes) { madvise(data, bytes, MADV_DONTNEED); }
