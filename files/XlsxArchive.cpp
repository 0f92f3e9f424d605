/*
 * Opens an XLSX as a read-only libzip archive after checking the path with the system, so a
 * missing, locked or special file gets the system's reason. libzip's open failures become texts
 * that tell an old .xls or password-protected workbook, a truncated zip and a non-zip apart by
 * their first bytes. The constructor also refuses archives holding two part names that differ only
 * in case. parse finds a part ignoring case, refuses it when its declared or actual uncompressed
 * size passes kMaxPartBytes, and feeds it in chunks to an XlsxXmlStream while reporting bytes to
 * Progress.
 */
#include "files/XlsxArchive.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/file_names.h"
#include "common/text.h"
#include "files/FileDescriptor.h"
#include "files/XlsxError.h"
#include "files/XlsxXmlStream.h"
#include "files/file_error.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;
// Every OLE2 compound file, such as an Excel 97-2003 workbook or a password-protected XLSX, starts so.
constexpr std::array<unsigned char, 8> kCompoundFileSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// A zip archive starts with a local file header.
constexpr std::array<unsigned char, 4> kZipSignature = {'P', 'K', 0x03, 0x04};

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Reads only `size` bytes from the start. A file shorter than the signature, or one that cannot be
// opened, gives false, and a signature longer than eight bytes is refused.
bool starts_with_bytes(const std::string& path, const unsigned char* signature, size_t size) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  std::array<char, 8> head{};
  if (size > head.size() || !in.read(head.data(), static_cast<std::streamsize>(size))) return false;
  return std::memcmp(head.data(), signature, size) == 0;
}

std::string zip_error_text(int code) {
  // The text belongs to the zip_error_t, so it is copied into the string before zip_error_fini
  // releases it.
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The system's reason is clearer than libzip's, so a file that cannot be opened is reported from here.
void check_readable(const std::string& path) {
  std::error_code ignored;
  // The error code is ignored: if the status cannot be read, the open below gives the reason.
  if (std::filesystem::is_directory(path_from_utf8(path), ignored))
    throw XlsxError(path + " é uma pasta, não um arquivo");
  // fopen() of a pipe waits for a writer; its status does not. Windows' devices (NUL.xlsx) count too.
  if (FileDescriptor::names_special_file(path)) throw XlsxError(not_a_regular_file_text(path));
  // errno is cleared so that a failed open leaves only its own code, which is tested against
  // ENOENT below.
  errno = 0;
  // The file is opened only to test that it can be read, and the deleter closes it at once.
  std::unique_ptr<FILE, int (*)(FILE*)> file(open_file(path, "rb"), &std::fclose);
  if (file) return;
  if (errno == ENOENT) throw XlsxError("o arquivo " + path + " não existe");
  throw XlsxError("não foi possível abrir o arquivo " + path + " (" + std::strerror(errno) +
                  "); verifique se ele não está aberto em outro programa");
}

[[noreturn]] void throw_open_error(const std::string& path, int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      // libzip only says the file is not a zip, so its first bytes tell which case applies: a
      // compound file, a zip local header with no central directory, or anything else.
      if (starts_with_bytes(path, kCompoundFileSignature.data(), kCompoundFileSignature.size()))
        throw XlsxError(
            "o arquivo está no formato binário antigo do Excel (.xls) ou protegido por senha; "
            "salve-o como pasta de trabalho do Excel (.xlsx) sem senha");
      if (starts_with_bytes(path, kZipSignature.data(), kZipSignature.size()))
        throw XlsxError(
            "o arquivo ZIP está incompleto ou danificado (falta o diretório central); "
            "copie-o de novo ou salve-o outra vez");
      throw XlsxError("o arquivo não é uma pasta de trabalho do Excel (.xlsx): não é um arquivo ZIP");
    case ZIP_ER_INCONS:
      throw XlsxError("o arquivo ZIP está danificado (" + zip_error_text(code) + ")");
    default:
      throw XlsxError("não foi possível abrir o arquivo como ZIP: " + zip_error_text(code));
  }
}

// Fills `buffer` from the part as far as it goes; fewer bytes only at the part's end.
size_t read_up_to(zip_file_t* file, std::vector<char>& buffer, const std::string& part) {
  size_t filled = 0;
  // zip_fread may return fewer bytes than asked before the end, so the loop repeats until the
  // buffer is full or a read returns 0.
  while (filled < buffer.size()) {
    const zip_int64_t n = zip_fread(file, buffer.data() + filled, buffer.size() - filled);
    if (n < 0) throw XlsxError("a parte " + part + " está danificada: " + zip_file_strerror(file));
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  return filled;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The package format forbids two parts whose names differ at most in case; a reader would take the first
// and another program the second, so such an archive is damaged.
void check_unique_part_names(zip* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<std::string> names;
  // A negative count reserves nothing, and the loop below then runs no times.
  names.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    std::string lowered(name);
    // Only ASCII letters are folded. For example, xl/Workbook.xml and XL/workbook.xml both become
    // xl/workbook.xml and collide.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower_ascii);
    names.push_back(std::move(lowered));
  }
  // Sorting puts equal names side by side, so adjacent_find finds any pair in one pass.
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end())
    throw XlsxError("o arquivo ZIP tem duas partes com o nome " + text::cut_for_box(*twice) +
                    " (sem distinguir maiúsculas de minúsculas); a pasta de trabalho está danificada");
}

// Whole MiB, rounded down: kMaxPartBytes, 2^30 bytes, shows as 1024 MiB.
std::string size_text(uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

void XlsxArchive::Discard::operator()(zip* archive) const { zip_discard(archive); }

XlsxArchive::XlsxArchive(const std::string& path) {
  check_readable(path);
  int code = 0;
  // On failure zip_open leaves libzip's reason in code, which throw_open_error turns into a text.
  archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive_) throw_open_error(path, code);
  check_unique_part_names(archive_.get());
}

bool XlsxArchive::contains(const std::string& part) const {
  return zip_name_locate(archive_.get(), part.c_str(), ZIP_FL_NOCASE) >= 0;
}

void XlsxArchive::parse(const std::string& part, XlsxXmlHandler& handler, Progress& progress,
                        std::string_view phase) const {
  // A relationship may name a part of any length; the failure texts carry it cut short.
  const std::string shown = text::cut_for_box(part);
  const zip_int64_t index = zip_name_locate(archive_.get(), part.c_str(), ZIP_FL_NOCASE);
  if (index < 0) throw XlsxError("a parte " + shown + " não existe no arquivo; a pasta de trabalho está incompleta");
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0)
    throw XlsxError("a parte " + shown + " está danificada: " + zip_strerror(archive_.get()));
  // The declared size is checked only when the entry records one. The running total below still
  // catches a part that yields more than it declares.
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxPartBytes)
    throw XlsxError("a parte " + shown + " declara " + size_text(stat.size) + " descompactados, acima do limite de " +
                    size_text(kMaxPartBytes));
  ZipFile file(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) throw XlsxError("a parte " + shown + " não pode ser lida: " + zip_strerror(archive_.get()));

  XlsxXmlStream stream(handler, shown);
  std::vector<char> chunk;
  uint64_t total = 0;
  // When the entry records no size, the phase is begun with a total of 0.
  progress.begin_phase(phase, ProgressUnit::kBytes, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0);
  while (true) {
    chunk.resize(stream.next_piece_bytes(kChunkBytes));
    const size_t n = read_up_to(file.get(), chunk, shown);
    // read_up_to fills the whole chunk except at the part's end, so 0 bytes means the part is
    // done.
    if (n == 0) break;
    total += n;
    // This counts bytes actually read. For example, a part that declares 10 MiB but inflates past
    // 2^30 bytes fails on the first chunk beyond that limit.
    if (total > kMaxPartBytes)
      throw XlsxError("a parte " + shown + " passa do limite de " + size_text(kMaxPartBytes) + " descompactados");
    stream.feed(chunk.data(), n);
    progress.advance(total);
  }
  // finish is reached only after every byte has been fed; any throw above skips it.
  stream.finish();
}
