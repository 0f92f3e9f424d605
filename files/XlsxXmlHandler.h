#pragma once
// What a streamed XML part tells its reader: its own elements by their local names (namespace prefixes
// removed) with their parents' names, their attributes and the character data between them. Interfaces
// only; the reader owns its state.
#include <string_view>

#include "files/XlsxXmlAttributes.h"

// Only elements of the workbook's own vocabulary arrive: those in the SpreadsheetML main namespace
// (transitional or strict), the package relationships namespace or none. An element of any other
// namespace (x14, x15, mc:AlternateContent and the like) does not arrive, nor anything inside it, so
// extensions never override the main elements, whatever their local names.
class XlsxXmlHandler {
 public:
  virtual ~XlsxXmlHandler() = default;
  // `parent`: the local name of the enclosing element, empty for the part's root element.
  virtual void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& attributes) = 0;
  virtual void end_element(std::string_view name) = 0;
  // Character data; one text may arrive in several pieces.
  virtual void characters(std::string_view) {}
};

// The local part of an expat name "namespace\x01local".
std::string_view local_name(const char* name);
