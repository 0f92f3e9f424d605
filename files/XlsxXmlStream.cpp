/*
 * Feeds one part through a namespace-aware expat parser whose three callbacks decide what reaches
 * the handler. on_start and on_end keep depth_ for the nesting bound, foreign_depth_ to drop whole
 * subtrees of other namespaces, and open_elements_, a stack of local names each ended by '\0',
 * from which each start reads its parent. A handler exception is caught by guarded, which stops
 * the parser, and parse rethrows it once XML_Parse returns. parse splits the input into int-sized
 * pieces and after each one measures the unfinished token expat still holds; next_piece_bytes uses
 * the same measure to size the caller's next feed.
 */
#include "files/XlsxXmlStream.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "files/XlsxError.h"

namespace {
// Separates the namespace from the local name in expat's names; it never occurs in XML names.
constexpr char kNamespaceSeparator = '\x01';

// The namespaces whose elements a workbook reader reads; elements without a namespace count as the
// main one.
bool is_own_namespace(std::string_view uri) {
  return uri.empty() || uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/spreadsheetml/main" ||
         uri == "http://schemas.openxmlformats.org/package/2006/relationships";
}

// An Excel 4 macro sheet's root, xm:macrosheet, is of Excel's own namespace; its children are the main
// namespace's, in a worksheet's form.
bool is_own_element(std::string_view uri, std::string_view local) {
  // The root alone is admitted from that namespace, so an element of it under the root still
  // counts as foreign.
  return is_own_namespace(uri) ||
         (uri == "http://schemas.microsoft.com/office/excel/2006/main" && local == "macrosheet");
}

// The last name in a list of names each followed by '\0'; empty for an empty list.
std::string_view last_name(std::string_view names) {
  // Example: "worksheet\0sheetData\0" loses its final '\0', rfind finds the one after "worksheet",
  // and "sheetData" is returned; "worksheet\0" has no inner '\0' and comes back whole.
  if (names.empty()) return {};
  names.remove_suffix(1);
  const size_t end = names.rfind('\0');
  return end == std::string_view::npos ? names : names.substr(end + 1);
}

}  // namespace

std::string_view local_name(const char* name) {
  // The last separator is the one taken; a name without a namespace has none and is returned
  // whole.
  const char* separator = std::strrchr(name, kNamespaceSeparator);
  return separator ? std::string_view(separator + 1) : std::string_view(name);
}

std::optional<std::string_view> XlsxXmlAttributes::get(std::string_view name) const {
  // Expat gives name/value pairs in one array closed by a null name, so p steps by two.
  for (const char** p = pairs_; p[0]; p += 2)
    if (local_name(p[0]) == name) return std::string_view(p[1]);
  return std::nullopt;
}

XlsxXmlStream::XlsxXmlStream(XlsxXmlHandler& handler, std::string part)
    : handler_(handler), part_(std::move(part)), parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)) {
  if (!parser_) throw std::bad_alloc();
  // The parser keeps this pointer for every callback, which is why the stream may be neither
  // copied nor moved.
  XML_SetUserData(parser_.get(), this);
  XML_SetElementHandler(parser_.get(), &XlsxXmlStream::on_start, &XlsxXmlStream::on_end);
  XML_SetCharacterDataHandler(parser_.get(), &XlsxXmlStream::on_characters);
}

void XlsxXmlStream::FreeParser::operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }

template <class F>
void XlsxXmlStream::guarded(F&& f) {
  // Once a failure is held, later callbacks do nothing, so the first exception is the one parse
  // rethrows.
  if (failure_) return;
  try {
    f();
  } catch (...) {
    failure_ = std::current_exception();
    // XML_FALSE makes the stop final; the parse cannot be resumed.
    XML_StopParser(parser_.get(), XML_FALSE);
  }
}

void XlsxXmlStream::on_start(void* self, const char* name, const char** attributes) {
  auto* s = static_cast<XlsxXmlStream*>(self);
  // Counted before the namespace test, so foreign elements count toward kMaxDepth too.
  if (++s->depth_ > kMaxDepth) {
    s->guarded([&] {
      throw XlsxError("a parte " + s->part_ + " aninha elementos em mais de " + std::to_string(kMaxDepth) +
                      " níveis; a pasta de trabalho está danificada");
    });
    return;
  }
  // Inside a foreign subtree the name is not split: every descendant is foreign, whatever its
  // namespace.
  const char* separator = s->foreign_depth_ > 0 ? nullptr : std::strrchr(name, kNamespaceSeparator);
  const std::string_view uri = separator ? std::string_view(name, static_cast<size_t>(separator - name)) : "";
  const std::string_view local = separator ? std::string_view(separator + 1) : std::string_view(name);
  // Its matching end decrements foreign_depth_ again in on_end, and well-formed nesting keeps the
  // two balanced.
  if (s->foreign_depth_ > 0 || !is_own_element(uri, local)) {
    ++s->foreign_depth_;
    return;
  }
  s->guarded([&] {
    // The parent is read before this name is pushed; if the handler throws, nothing is pushed.
    s->handler_.start_element(local, last_name(s->open_elements_), XlsxXmlAttributes(attributes));
    s->open_elements_.append(local).push_back('\0');
  });
}

void XlsxXmlStream::on_end(void* self, const char* name) {
  auto* s = static_cast<XlsxXmlStream*>(self);
  --s->depth_;
  if (s->foreign_depth_ > 0) {
    --s->foreign_depth_;
    return;
  }
  s->guarded([&] {
    const std::string_view local = local_name(name);
    // Well-formed XML ends the element that opened last, so the tail is this name plus its '\0'.
    // Example: ending sheetData shrinks "worksheet\0sheetData\0" by 10 to "worksheet\0".
    s->open_elements_.resize(s->open_elements_.size() - local.size() - 1);
    s->handler_.end_element(local);
  });
}

void XlsxXmlStream::on_characters(void* self, const char* text, int length) {
  auto* s = static_cast<XlsxXmlStream*>(self);
  if (s->foreign_depth_ > 0) return;
  s->guarded([&] { s->handler_.characters(std::string_view(text, static_cast<size_t>(length))); });
}

void XlsxXmlStream::parse(const char* data, size_t size, bool is_final) {
  while (true) {
    // XML_Parse takes an int length, so a larger input goes in several pieces.
    const int piece = static_cast<int>(size > INT_MAX ? INT_MAX : size);
    // Only the last piece of a final call is marked final; finish makes one call with an empty
    // final piece.
    const bool last = is_final && static_cast<size_t>(piece) == size;
    const XML_Status status = XML_Parse(parser_.get(), data, piece, last);
    // A stopped parser returns an error status, so the handler's own exception is rethrown first
    // rather than reported as invalid XML.
    if (failure_) std::rethrow_exception(failure_);
    if (status != XML_STATUS_OK) {
      const XML_Error code = XML_GetErrorCode(parser_.get());
      // Expat counts lines from 1 and columns from 0, hence the +1 on the column.
      throw XlsxError("a parte " + part_ + " tem XML inválido (linha " +
                      std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ", coluna " +
                      std::to_string(XML_GetCurrentColumnNumber(parser_.get()) + 1) + ": " + XML_ErrorString(code) +
                      ")");
    }
    // fed_ counts every byte handed to expat, so open_token_bytes can subtract expat's parsed
    // position from it.
    fed_ += static_cast<uint64_t>(piece);
    data += piece;
    size -= static_cast<size_t>(piece);
    if (open_token_bytes() > kMaxTokenBytes)
      throw XlsxError("a parte " + part_ + " tem um elemento, comentário ou instrução de mais de " +
                      std::to_string(kMaxTokenBytes >> 20) + " MiB (linha " +
                      std::to_string(XML_GetCurrentLineNumber(parser_.get())) +
                      "); a pasta de trabalho está danificada");
    if (size == 0) return;
  }
}

size_t XlsxXmlStream::open_token_bytes() const {
  const XML_Index parsed = XML_GetCurrentByteIndex(parser_.get());
  // A negative index means expat has no position to give; that is taken as no open token.
  return parsed < 0 ? 0 : static_cast<size_t>(fed_ - static_cast<uint64_t>(parsed));
}

size_t XlsxXmlStream::next_piece_bytes(size_t usual) const {
  const size_t open = open_token_bytes();
  if (open == 0) return usual;
  // Example with a usual of 64 KiB: with 300 KiB held the piece is 300 KiB; with 900 KiB held it
  // is cut to 124 KiB + 1, so at most kMaxTokenBytes + 1 bytes are held and parse's check sees the
  // overrun. parse has already thrown when more than kMaxTokenBytes are open, so the subtraction
  // cannot underflow.
  return std::min(std::max(usual, open), kMaxTokenBytes + 1 - open);
}

void XlsxXmlStream::feed(const char* data, size_t size) { parse(data, size, false); }

void XlsxXmlStream::finish() { parse("", 0, true); }
