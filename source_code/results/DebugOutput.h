#pragma once
// The debugger output of the process: diagnostic lines that never go to the
// day log. They are written to standard error when QUILLMERE_DEBUG_OUTPUT is
// set.

#include <string>

void DebugOutput(const std::string& line);

// A URL with the values of "access_token", "token", "cookie", "client_pwd"
// and "data" replaced by "***", for diagnostics.
std::string RedactUrl(const std::string& url);
