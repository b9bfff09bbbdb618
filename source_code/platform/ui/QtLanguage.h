// Qt's own dialogs in the interface language (Chinese, China): Qt's
// translations of its texts, and a file-model proxy for the folder dialog
// whose type and date columns Qt words and formats in the system's locale
// whatever the translations ("Folder", "15 Dec 2026 11:21:15").
#pragma once

class QCoreApplication;
class QObject;
class QSortFilterProxyModel;

// Installs Qt's translations (qtbase) for the interface language from Qt's
// translations folder; false when they cannot be loaded.
bool LoadQtTranslations(QCoreApplication& app);

// A proxy for a QFileSystemModel that words the type column ("文件夹",
// "TXT 文件") and formats the date column in the interface language.
QSortFilterProxyModel* NewInterfaceLanguageFileModel(QObject* parent);
