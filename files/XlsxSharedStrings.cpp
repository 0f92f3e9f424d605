#include "files/XlsxSharedStrings.h"

#include <cstring>
#include <limits>

#include "files/XlsxError.h"
#include "files/XlsxStringItem.h"

namespace {

class SharedStringsHandler : public XlsxXmlHandler {
 public:
  explicit SharedStringsHandler(XlsxSharedStrings& table) : table_(table) {}

  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes&) override {
    if (name == "si" && parent == "sst") {
      item_.clear();
      in_item_ = true;
    } else if (in_item_) {
      item_.start_element(name, parent);
    }
  }
  void end_element(std::string_view name) override {
    if (name == "si") {
      table_.add(item_.text());
      in_item_ = false;
    } else if (in_item_) {
      item_.end_element(name);
    }
  }
  void characters(std::string_view text) override {
    if (in_item_) item_.characters(text);
  }

 private:
  XlsxSharedStrings& table_;
  XlsxStringItem item_;
  bool in_item_ = false;
};

}  // namespace

XlsxSharedStrings XlsxSharedStrings::read(const XlsxArchive& archive, const std::string& part,
                                          Progress& progress) {
  XlsxSharedStrings table;
  SharedStringsHandler handler(table);
  archive.parse(part, handler, progress, "Lendo os textos da planilha");
  return table;
}

uint32_t XlsxSharedStrings::end_of(size_t index) const {
  uint32_t end;
  std::memcpy(&end, ends_.data() + index * sizeof end, sizeof end);
  return end;
}

std::string_view XlsxSharedStrings::operator[](size_t index) const {
  const size_t begin = index % kBlock == 0 ? 0 : end_of(index - 1);
  const size_t end = end_of(index);
  if (begin == end) return {};
  return std::string_view(text_.data() + block_starts_[index / kBlock] + begin, end - begin);
}

void XlsxSharedStrings::add(std::string_view text) {
  if (count_ % kBlock == 0) block_starts_.push_back(text_.size());
  const uint64_t end = text_.size() + text.size() - block_starts_.back();
  if (end > std::numeric_limits<uint32_t>::max())
    throw XlsxError("os textos compartilhados da pasta de trabalho passam de 4 GiB em " + std::to_string(kBlock) +
                    " textos seguidos");
  text_.append(text.data(), text.size());
  const auto end32 = static_cast<uint32_t>(end);
  ends_.append(&end32, sizeof end32);
  ++count_;
}
