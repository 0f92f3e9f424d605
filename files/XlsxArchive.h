#pragma once
// The parts of one XLSX file (a zip archive), each streamed in chunks into an XML handler.
// Owns the zip_t handle from a successful open to destruction; a failed open throws XlsxError.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/Progress.h"
#include "files/XlsxXmlHandler.h"

struct zip;

class XlsxArchive {
 public:
  // The most uncompressed XML that one part may hold; a part that claims or yields more is refused.
  static constexpr uint64_t kMaxPartBytes = uint64_t{1} << 30;

  explicit XlsxArchive(const std::string& path);

  // Part names are compared without regard to case, as the package format asks.
  bool contains(const std::string& part) const;
  // Streams the whole part into the handler, reporting its uncompressed bytes to `progress` as the phase
  // `phase` (a cancel throws OperationCancelled). Throws XlsxError when the part is missing, too large or
  // damaged.
  void parse(const std::string& part, XlsxXmlHandler& handler, Progress& progress, std::string_view phase) const;

 private:
  // Discards the archive (opened read-only, so nothing is written back).
  struct Discard {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, Discard> archive_;
};
