/*
 * Reads the size through FileDescriptor and maps the whole file read-only. The descriptor closes
 * when the constructor ends, but the mapping stays. release_before drops pages the reader has
 * passed with MADV_DONTNEED, and released_ keeps each range from being advised twice.
 */
#include "files/MappedFile.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>

#include "files/FileDescriptor.h"
#include "files/FileError.h"

namespace {
constexpr size_t kPage = 4096;
}  // namespace

MappedFile::MappedFile(const std::string& path) {
  const FileDescriptor file(path);
  // A zero-length mmap fails, so an empty file leaves data_ null and bytes() empty.
  if (file.size() == 0) return;
  void* p = ::mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (p == MAP_FAILED) throw_file_error(path, errno);
  data_ = static_cast<char*>(p);
  size_ = file.size();
  ::madvise(data_, size_, MADV_SEQUENTIAL);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

void MappedFile::release_before(size_t end) {
  // Rounds down to whole pages. For example, end 10000 gives 8192, so the partly read page
  // starting at 8192 stays.
  const size_t whole_pages_end = std::min(end, size_) / kPage * kPage;
  if (whole_pages_end <= released_) return;
  ::madvise(data_ + released_, whole_pages_end - released_, MADV_DONTNEED);
  released_ = whole_pages_end;
}
