#pragma once
// A start that cannot go on says why where the user started the program
// (standard error) and in the day log, and names the log.

#include <string>

// Writes "<product> cannot start: <why>." and where the log is to standard
// error, and the same line to the day log (its folder made first).
void ReportFailedStart(const std::string& why);

// What a start without a reachable window system says: the display
// variables as they are and Qt's own notes from the attempt.
std::string NoWindowSystemReason(const std::string& qtNotes);
