#pragma once
// A start that cannot go on says why where the user started the program
// (standard error) and in the day log, and names the log.

#include <string>
#include <vector>

// Writes "<product> cannot start: <why>." and where the log is to standard
// error, and the same line to the day log (its folder made first).
void ReportFailedStart(const std::string& why);

// A folder the file manager handed to this start that the running client
// did not take: `what` (a whole sentence) and where the log is to standard
// error, and the same line to the day log.
void ReportFailedHandOver(const std::string& what);

// What a start without a reachable window system says: the display
// variables as they are and Qt's own notes from the attempt, told as
// sentences (no trailing full stop: the report adds it).
std::string NoWindowSystemReason(const std::vector<std::string>& qtNotes);
