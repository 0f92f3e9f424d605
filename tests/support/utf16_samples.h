#pragma once
// Bytes of a small CSV text in UTF-16, for the tests of encoding detection, decoding and reading.
// Stateless. Lower-case name: one free function, no class to name the file after.
#include <string>

// "Nome,Cidade\r\nJoão,Belém\r\n" in UTF-16LE with its byte-order mark.
inline std::string utf16le_with_bom() {
  const std::u16string text = u"Nome,Cidade\r\nJo\u00e3o,Bel\u00e9m\r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}
