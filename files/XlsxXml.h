#pragma once
// Streams one XML part of a workbook through expat: the handler sees elements by their local names
// (namespace prefixes removed) and the character data between them. XmlStream owns the XML_Parser;
// the handler belongs to the caller and must outlive the stream.
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

struct XML_ParserStruct;

// The attributes of one start tag, as expat gives them; valid only during the start_element call.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the attribute whose local name is `name`, whatever its namespace.
  std::optional<std::string_view> get(std::string_view name) const;

 private:
  const char** pairs_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start_element(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual void end_element(std::string_view name) = 0;
  // Character data; one text may arrive in several pieces.
  virtual void characters(std::string_view) {}
};

class XmlStream {
 public:
  // `part` names the part in failure texts.
  XmlStream(XmlHandler& handler, std::string part);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next piece of the part. Throws XlsxError for malformed XML, or what the handler threw.
  void feed(const char* data, size_t size);
  // Ends the part; throws XlsxError when it is incomplete.
  void finish();

 private:
  static void on_start(void* self, const char* name, const char** attributes);
  static void on_end(void* self, const char* name);
  static void on_characters(void* self, const char* text, int length);
  void parse(const char* data, size_t size, bool is_final);
  // Runs a handler call; an exception stops the parser and is rethrown after expat returns.
  template <class F>
  void guarded(F&& f);

  XmlHandler& handler_;
  std::string part_;
  XML_ParserStruct* parser_;
  std::exception_ptr failure_;
};

// The local part of an expat name "namespace\x01local".
std::string_view local_name(const char* name);
