/*
 * Installs Qt's qtbase translations for a fixed Simplified Chinese (China) locale, loaded from
 * Qt's translations folder.
 */
#include "platform/ui/QtLanguage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const QLocale& interfaceLocale()
{
    static const QLocale locale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    return locale;
}

}  // namespace

bool LoadQtTranslations(QCoreApplication& app)
{
    // The application owns an installed translator; a failed load deletes it here at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(interfaceLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

