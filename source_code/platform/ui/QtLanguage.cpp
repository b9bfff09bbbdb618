#include "platform/ui/QtLanguage.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTranslator>

namespace {

const QLocale& interfaceLocale()
{
    static const QLocale locale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return locale;
}

// Columns of QFileSystemModel: name, size, type, date modified.
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

class InterfaceLanguageFileModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != kTypeColumn && index.column() != kDateColumn))
            return QSortFilterProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        if (index.column() == kDateColumn)
            return interfaceLocale().toString(files->lastModified(source), QStringLiteral("yyyy/MM/dd HH:mm"));
        if (files->isDir(source)) return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

}  // namespace

bool LoadQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(interfaceLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

QSortFilterProxyModel* NewInterfaceLanguageFileModel(QObject* parent) { return new InterfaceLanguageFileModel(parent); }
