#pragma once
// The XML head and the relationship parts of hand-made workbooks, shared by the workbook tests, the fuzz
// targets and the hostile-file generator. Plain functions returning texts; nothing is owned.
// Lower-case name: free functions, no class to name the file after.
#include <string>
#include <string_view>

inline constexpr const char* kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// `body` after the XML declaration that every part of a saved workbook starts with.
inline std::string xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + std::string(body);
}

inline std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + kRelationshipTypes + "/" + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

inline std::string relationships(std::string_view body) {
  return xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             std::string(body) + "</Relationships>");
}
