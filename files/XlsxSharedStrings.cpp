#include "files/XlsxSharedStrings.h"

#include "files/XlsxStringItem.h"

namespace {

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& table) : table_(table) {}

  void start_element(std::string_view name, std::string_view parent, const XmlAttributes&) override {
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
  SharedStrings& table_;
  StringItemText item_;
  bool in_item_ = false;
};

}  // namespace

SharedStrings SharedStrings::read(const XlsxArchive& archive, const std::string& part) {
  SharedStrings table;
  SharedStringsHandler handler(table);
  archive.parse(part, handler);
  return table;
}

std::string_view SharedStrings::operator[](size_t index) const {
  const size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

void SharedStrings::add(std::string_view text) {
  text_ += text;
  ends_.push_back(text_.size());
}
