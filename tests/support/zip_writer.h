#pragma once
// Writes a zip archive from named parts, for the workbook tests and the fuzz targets (header-only and free of
// GoogleTest, so both can include it). Stateless; the archive handle is owned for the one write and
// discarded on a failure. Lower-case name: one free function, no class to name the file after.
#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using ZipParts = std::vector<std::pair<std::string, std::string>>;

// How the parts are kept: deflated as office programs write them, or stored, which costs the fuzz targets
// no compression on every run.
enum class ZipMethod { kDeflate, kStore };

// Writes the parts, in order, as the zip archive at path, replacing any file there. Throws
// std::runtime_error when the archive cannot be created, a part cannot be added or the archive written.
inline void write_zip(const std::string& path, const ZipParts& parts, ZipMethod method = ZipMethod::kDeflate) {
  int error = 0;
  std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error),
                                                    zip_discard);
  if (!archive) throw std::runtime_error("write_zip: cannot create " + path);
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    if (!source) throw std::runtime_error("write_zip: no source for " + name);
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      throw std::runtime_error("write_zip: cannot add " + name);
    }
    if (method == ZipMethod::kStore)
      zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive.get()) != 0) throw std::runtime_error("write_zip: cannot write " + path);
  archive.release();  // zip_close freed it
}
