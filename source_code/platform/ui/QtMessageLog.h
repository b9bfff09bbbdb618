// Qt's own messages (a picture a codec cannot read — "libpng error: Read
// Error" —, a font or a platform plug-in note) go to the day log, not to the
// terminal the client was started from; with QUILLMERE_DEBUG_OUTPUT set they
// are written to standard error as well. A fatal message still ends the
// process.
#pragma once

void InstallQtMessageLog();
