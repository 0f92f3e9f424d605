#include <windows.h>

#include <cstring>
#include <new>

#include "common/page_memory.h"

namespace {

// Windows has no mremap: a block reserves the address space of its band at once and commits pages as it
// grows, so it grows in place within its band and moves, with one copy, only into the next band. The band is
// a function of the capacity alone, so a block needs no record of its reservation.
constexpr size_t kBands[] = {size_t{1} << 30, size_t{16} << 30, size_t{256} << 30};

size_t band_of(size_t capacity) {
  for (size_t band : kBands)
    if (capacity <= band) return band;
  return capacity;
}

char* reserve_and_commit(size_t capacity) {
  void* base = VirtualAlloc(nullptr, band_of(capacity), MEM_RESERVE, PAGE_NOACCESS);
  if (base == nullptr) throw std::bad_alloc();
  if (VirtualAlloc(base, capacity, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    VirtualFree(base, 0, MEM_RELEASE);
    throw std::bad_alloc();
  }
  return static_cast<char*>(base);
}

}  // namespace

char* allocate_pages(size_t capacity) { return reserve_and_commit(capacity); }

char* grow_pages(char* data, size_t old_capacity, size_t new_capacity) {
  if (band_of(new_capacity) == band_of(old_capacity)) {
    if (VirtualAlloc(data + old_capacity, new_capacity - old_capacity, MEM_COMMIT, PAGE_READWRITE) == nullptr)
      throw std::bad_alloc();
    return data;
  }
  char* moved = reserve_and_commit(new_capacity);
  std::memcpy(moved, data, old_capacity);
  free_pages(data, old_capacity);
  return moved;
}

void free_pages(char* data, size_t) noexcept { VirtualFree(data, 0, MEM_RELEASE); }

// Decommitted pages go back to the system at once; committed again, they read as zeros, as after
// MADV_DONTNEED, and take physical memory only when written.
void discard_pages(char* data, size_t bytes) {
  VirtualFree(data, bytes, MEM_DECOMMIT);
  if (VirtualAlloc(data, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) throw std::bad_alloc();
}
