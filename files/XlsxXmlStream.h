#pragma once
// Streams one XML part of a workbook through expat into an XlsxXmlHandler, piece by piece, never holding the
// whole part, and keeps elements of other namespaces from it. Owns the XML_Parser; the handler belongs
// to the caller and must outlive the stream.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "files/XlsxXmlHandler.h"

struct XML_ParserStruct;

class XlsxXmlStream {
 public:
  // The longest token (a start tag with its attributes, a comment, a processing instruction) a part may
  // hold. Expat hands a token on only once it is whole, in one call whose time grows with the token's bytes
  // and during which the window's event loop cannot run, so the bound is what keeps the window answering;
  // no workbook writer comes near it (Excel's longest attribute values are format codes of 255 characters).
  static constexpr size_t kMaxTokenBytes = size_t{1} << 20;

  // `part` names the part in failure texts.
  XlsxXmlStream(XlsxXmlHandler& handler, std::string part);
  // Not movable either: the parser holds `this` for its callbacks.
  XlsxXmlStream(const XlsxXmlStream&) = delete;
  XlsxXmlStream& operator=(const XlsxXmlStream&) = delete;

  // Elements nested deeper than this make the part damaged: no workbook nests a tenth as deep, and expat
  // keeps memory for each open element, so a small part of nothing but opening tags would otherwise cost
  // memory out of all proportion to its size.
  static constexpr size_t kMaxDepth = 10'000;

  // Parses the next piece of the part. Throws XlsxError for malformed XML, elements nested deeper than
  // kMaxDepth, or what the handler threw.
  void feed(const char* data, size_t size);
  // Ends the part; throws XlsxError when it is incomplete.
  void finish();
  // How many bytes the next feed should bring, `usual` while no token is open. Expat 2.5 scans an open token
  // again from its start at every feed, so while one is open the next piece is at least as long as what is
  // held of it (the scans then cost time in proportion to its length), and never so long that a token past
  // kMaxTokenBytes could end within it unnoticed.
  size_t next_piece_bytes(size_t usual) const;

 private:
  static void on_start(void* self, const char* name, const char** attributes);
  static void on_end(void* self, const char* name);
  static void on_characters(void* self, const char* text, int length);
  void parse(const char* data, size_t size, bool is_final);
  // The bytes fed but not yet parsed: the part of a token still open at the end of the last piece.
  size_t open_token_bytes() const;
  // Runs a handler call; an exception stops the parser and is rethrown after expat returns.
  template <class F>
  void guarded(F&& f);

  struct FreeParser {
    void operator()(XML_ParserStruct* parser) const;
  };

  XlsxXmlHandler& handler_;
  std::string part_;
  std::unique_ptr<XML_ParserStruct, FreeParser> parser_;
  uint64_t fed_ = 0;
  std::exception_ptr failure_;
  // The local names of the open elements that reached the handler, each followed by '\0'.
  std::string open_elements_;
  // How deep the parser is inside an element of another namespace; nothing reaches the handler while > 0.
  size_t foreign_depth_ = 0;
  // How many elements are open, of any namespace; expat keeps a record of its own for each.
  size_t depth_ = 0;
};
