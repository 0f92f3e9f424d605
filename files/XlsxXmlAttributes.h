#pragma once
// The attributes of one start tag of a streamed XML part, looked up by their local names.
// A view: it owns nothing and is valid only during the start_element call that receives it. Its lookup is
// defined in XlsxXmlStream.cpp, beside expat's namespace separator.
#include <optional>
#include <string_view>

// The attributes of one start tag, as expat gives them; valid only during the start_element call.
class XlsxXmlAttributes {
 public:
  explicit XlsxXmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the attribute whose local name is `name`, whatever its namespace.
  std::optional<std::string_view> get(std::string_view name) const;

 private:
  const char** pairs_;
};
