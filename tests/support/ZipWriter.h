#pragma once
// Writes a zip archive part by part, for the workbook tests, the fuzz targets and the benchmark's hostile
// workbooks (header-only and free of GoogleTest, so all three can include it). Owns the archive handle until
// close() writes it; destroyed unclosed, it discards the archive. write_zip writes a whole archive at once.
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// How a part is kept: deflated as office programs write it, or stored, which costs the fuzz targets no
// compression on every run.
enum class ZipMethod { kDeflate, kStore };

class ZipWriter {
 public:
  // Appends a part's next piece to `out`; false once there is none.
  using NextPiece = std::function<bool(std::string& out)>;

  // Creates the archive at `path`, replacing any file there. Throws std::runtime_error when it cannot.
  explicit ZipWriter(const std::string& path) {
    int error = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip_) throw std::runtime_error("ZipWriter: cannot create " + path);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter() {
    if (zip_) zip_discard(zip_);
  }

  // Adds a part holding a copy of `data`. Throws std::runtime_error when it cannot be added.
  void add(const std::string& name, const std::string& data, ZipMethod method = ZipMethod::kDeflate) {
    // libzip frees the copy once the archive is written or discarded; an empty part needs none.
    void* copy = nullptr;
    if (!data.empty()) {
      copy = std::malloc(data.size());
      if (!copy) throw std::bad_alloc();
      std::memcpy(copy, data.data(), data.size());
    }
    zip_source_t* source = zip_source_buffer(zip_, copy, data.size(), copy ? 1 : 0);
    if (!source) {
      std::free(copy);
      throw std::runtime_error("ZipWriter: no source for " + name);
    }
    add_source(name, source, method);
  }

  // Adds a part whose text `next` produces piece by piece while close() writes the archive, so a part of
  // any size never stands whole in memory.
  void add_streamed(const std::string& name, NextPiece next, ZipMethod method = ZipMethod::kDeflate) {
    auto* part = new StreamedPart{std::move(next), {}, 0};
    zip_source_t* source = zip_source_function(zip_, stream_part, part);
    if (!source) {
      delete part;
      throw std::runtime_error("ZipWriter: no source for " + name);
    }
    add_source(name, source, method);
  }

  // Writes the archive. Throws std::runtime_error when it cannot be written.
  void close() {
    if (zip_close(zip_) != 0) throw std::runtime_error(std::string("ZipWriter: cannot write: ") + zip_strerror(zip_));
    zip_ = nullptr;
  }

 private:
  struct StreamedPart {
    NextPiece next;
    std::string pending;
    size_t offset;
  };

  static zip_int64_t stream_part(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* part = static_cast<StreamedPart*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_READ: {
        while (part->pending.size() - part->offset < length) {
          part->pending.erase(0, part->offset);
          part->offset = 0;
          if (!part->next(part->pending)) break;
        }
        const size_t n = std::min<size_t>(length, part->pending.size() - part->offset);
        std::memcpy(data, part->pending.data() + part->offset, n);
        part->offset += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_STAT:
        zip_stat_init(static_cast<zip_stat_t*>(data));
        return sizeof(zip_stat_t);
      case ZIP_SOURCE_ERROR:
        std::memset(data, 0, 2 * sizeof(int));
        return 2 * sizeof(int);
      case ZIP_SOURCE_FREE:
        delete part;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        return -1;
    }
  }

  void add_source(const std::string& name, zip_source_t* source, ZipMethod method) {
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      throw std::runtime_error("ZipWriter: cannot add " + name);
    }
    if (method == ZipMethod::kStore) zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }

  zip_t* zip_;
};

using ZipParts = std::vector<std::pair<std::string, std::string>>;

// Writes the parts, in order, as the zip archive at path, replacing any file there. Throws
// std::runtime_error when the archive cannot be created, a part cannot be added or the archive written.
inline void write_zip(const std::string& path, const ZipParts& parts, ZipMethod method = ZipMethod::kDeflate) {
  ZipWriter writer(path);
  for (const auto& [name, data] : parts) writer.add(name, data, method);
  writer.close();
}
