// Qt's own messages (a picture a codec cannot read — "libpng error: Read
// Error" —, a font or a platform plug-in note) go to the day log, not to the
// terminal the client was started from; with QUILLMERE_DEBUG_OUTPUT set they
// are written to standard error as well. A fatal message still ends the
// process; one while the application object is being made (no window system
// reachable) ends it with status 1 and says why on standard error.
#pragma once

void InstallQtMessageLog();
// The application object exists: fatal messages abort again.
void QtApplicationStarted();
