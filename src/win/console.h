// What proclist's report becomes on its way out on Windows (console.cc).
#pragma once

#include <cstddef>
#include <string>

namespace torv {

// The report's text as it is written: every line feed becomes CR LF, and a
// UTF-16 unit that is not part of a character (a lone surrogate) becomes '?'.
// A console receives this text.
std::wstring ReportText(const wchar_t* text, size_t length);

// ReportText's text in UTF-8 without a byte order mark: what a file or a pipe
// receives, whoever started proclist.
std::string ReportBytes(const wchar_t* text, size_t length);

}  // namespace torv
