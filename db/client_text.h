#pragma once
// The one form in which a client's text (a driver's, a server's or the platform's message) goes into a box
// or an error line: the password masked, on one line, cut short, printable. Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <string>
#include <string_view>

#include "common/text.h"
#include "db/SecretMask.h"

// A client's message is cut after this many characters, with "…" (text::cut_for_box): PostgreSQL quotes a
// whole value it cannot convert, however long, and a box of such a text would take the window away for
// longer than anyone waits.
inline constexpr size_t kMaxMessageChars = text::kMaxShownChars;

// Every form of the password that `mask` knows becomes "****", each run of line breaks one space, a text
// longer than kMaxMessageChars characters keeps its first kMaxMessageChars followed by "…", every control
// character and malformed byte left is replaced and every direction control or zero-width character is
// written by its code point (text::printable): a hostile server's start-up error once put raw bytes in a
// box, and a U+202E reorders the words after it.
std::string shown_client_text(const SecretMask& mask, std::string_view message);
