#pragma once
// The system's pages behind MappedBuffer: a block of zeroed pages that grows (moving when it must) and gives
// pages back while it stays. The one file of the system's calls each: posix/page_memory.cpp (mmap, mremap,
// madvise) and windows/page_memory.cpp (VirtualAlloc: address space reserved once, committed as the block
// grows). Stateless. Lower-case name: free functions, no class to name the file after.
#include <cstddef>

// The size every block and every length given back is a multiple of.
inline constexpr size_t kPageBytes = 4096;

// A new block of `capacity` bytes of zeroed, writable pages. Throws std::bad_alloc.
char* allocate_pages(size_t capacity);
// The block of `old_capacity` bytes at `data` grown to `new_capacity`, with its bytes kept, where it now is.
// Throws std::bad_alloc and leaves the block as it was.
char* grow_pages(char* data, size_t old_capacity, size_t new_capacity);
// Gives the whole block back.
void free_pages(char* data, size_t capacity) noexcept;
// Gives the pages [data, data + bytes) of a block back to the system; they read as zeros afterwards.
// Throws std::bad_alloc where the system could not keep them usable (Windows' commit limit).
void discard_pages(char* data, size_t bytes);
