/*
 * Moves plain text and lists of local files between the client and the system clipboard through
 * Qt. Each call works only while a Qt application object exists. A file list is written twice into
 * one QMimeData: once as URLs, and once as a byte block under kGnomeFiles. That block's first line
 * is "cut" or "copy", and one encoded URL follows per line. Reading back takes the paths from the
 * URLs and the cut flag from that first line.
 */
#include "platform/ui/UIClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

namespace {
const char* const kGnomeFiles = "x-special/gnome-copied-files";

// Null before the Qt application is made and after it is gone; each function below then answers
// false or does nothing.
QClipboard* Board()
{
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

bool SetClipboardText(const std::wstring& text)
{
    QClipboard* cb = Board();
    if (!cb) return false;
    cb->setText(QString::fromStdWString(text));
    return true;
}

bool GetClipboardText(std::wstring& out)
{
    out.clear();
    QClipboard* cb = Board();
    const QMimeData* mime = cb ? cb->mimeData() : nullptr;
    // Only a clipboard offering text/plain counts; any other format leaves out empty and answers
    // false.
    if (!mime || !mime->hasFormat(QStringLiteral("text/plain"))) return false;
    out = mime->text().toStdWString();
    return true;
}

bool SetClipboardFiles(const ClipboardFiles& files)
{
    QClipboard* cb = Board();
    if (!cb || files.paths.empty()) return false;
    // setMimeData hands this object to the clipboard, so it is not deleted here.
    auto* mime = new QMimeData();
    QList<QUrl> urls;
    // Two copied paths give "copy\n<url1>\n<url2>": the flag line, then one encoded URL per line.
    QByteArray gnome = files.cut ? "cut" : "copy";
    for (const auto& p : files.paths) {
        QUrl u = QUrl::fromLocalFile(QString::fromStdWString(p));
        urls.push_back(u);
        gnome += '\n' + u.toEncoded();
    }
    mime->setUrls(urls);
    mime->setData(QString::fromLatin1(kGnomeFiles), gnome);
    cb->setMimeData(mime);
    return true;
}

bool GetClipboardFiles(ClipboardFiles& out)
{
    out = ClipboardFiles();
    QClipboard* cb = Board();
    const QMimeData* mime = cb ? cb->mimeData() : nullptr;
    if (!mime || !mime->hasUrls()) return false;
    // URLs that are not local files are skipped, so a clipboard holding only remote URLs answers
    // false.
    for (const QUrl& u : mime->urls())
        if (u.isLocalFile()) out.paths.push_back(u.toLocalFile().toStdWString());
    if (out.paths.empty()) return false;
    if (mime->hasFormat(QString::fromLatin1(kGnomeFiles))) {
        QByteArray g = mime->data(QString::fromLatin1(kGnomeFiles));
        // Without the extra format the list counts as copied, since out was reset to cut = false.
        out.cut = g.startsWith("cut");
    }
    return true;
}

void EmptyClipboard()
{
    if (QClipboard* cb = Board()) cb->clear();
}
