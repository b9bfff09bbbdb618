// Qt's own texts in the interface language (Chinese, China): Qt's
// translations of its texts.
#pragma once

class QCoreApplication;

// Installs Qt's translations (qtbase) for the interface language from Qt's
// translations folder; false when they cannot be loaded.
bool LoadQtTranslations(QCoreApplication& app);

