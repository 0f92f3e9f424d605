/*
 * Streams the shared strings part through an XML handler. Each si directly under sst resets an
 * XlsxStringItem, and the elements and text inside it go to that item. The closing si adds the
 * item's decoded text to the table, in document order, so an entry's index is its position.
 */
#include "files/XlsxSharedStrings.h"

#include "common/text.h"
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
      // The text is decoded in the item's own buffer, which add may keep a long text from instead
      // of copying it.
      table_.add(item_.buffer(), item_.decoded_text());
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

XlsxSharedStrings XlsxSharedStrings::read(const XlsxArchive& archive, const std::string& part, Progress& progress) {
  XlsxSharedStrings table;
  SharedStringsHandler handler(table);
  archive.parse(part, handler, progress, "Lendo os textos da planilha");
  return table;
}

void XlsxSharedStrings::add(std::string_view text) { texts_->add(text::trim(text)); }

void XlsxSharedStrings::add(MappedBuffer& buffer, std::string_view text) {
  const std::string_view kept = text::trim(text);
  if (kept.size() < XlsxStringItem::kLongText) {
    texts_->add(kept);
    return;
  }
  // trim returns a view inside the buffer, so the pointer difference is the text's offset there.
  texts_->add_from(buffer, static_cast<size_t>(kept.data() - buffer.data()), kept.size());
}
