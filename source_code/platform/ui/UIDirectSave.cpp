/*
 * Keeps one direct-save record, for the most recent drag, and drives the X11 side of it. Begin
 * replaces the record and gives the drag the next number. OfferOnX writes the offered name on the
 * window that owns the XdndSelection and remembers that window. When a target asks for the format,
 * the drag's mime data reads the URI the target wrote there with ReadUriFromX, turns it into a
 * reply with Answer, and schedules Close for the next event-loop turn. Each entry point compares
 * its drag number with the stored one, so a call for an older drag does nothing or refuses.
 */
#include "platform/ui/UIDirectSave.h"

#include "platform/ui/UIDragDrop.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The save of the last drag; UI thread only (drags and the target's
// requests are both handled there).
struct DirectSaveState {
    // Number of the last drag. Begin increments it, so the first drag is 1 and a check with an
    // older number fails.
    quint64 drag = 0;
    // Cleared when handed over, by Close and by ForgetOwner, so for one drag it is called at most
    // once.
    bool (*onFolder)(const std::wstring& folder, void* owner) = nullptr;
    void* owner = nullptr;
    // Set by the first Answer, together with answer. Later requests then get the stored reply
    // without reaching the owner.
    bool answered = false;
    // Set by Close; from then on an unanswered drag refuses.
    bool closed = false;
    QByteArray answer;
    // The window that got the name in OfferOnX, used by ReadUriFromX and Close. NONE means nothing
    // was offered.
    xcb_window_t window = XCB_WINDOW_NONE;
};

DirectSaveState& saveState()
{
    // Built on first call and shared by every function below.
    static DirectSaveState state;
    return state;
}

// The two replies to the target: taken and refused.
const QByteArray kTaken("S");
const QByteArray kRefused("F");

xcb_connection_t* xConnection()
{
    // Null without a QGuiApplication or off X11, as on Wayland or offscreen, which makes the X
    // functions below return early.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t xAtom(xcb_connection_t* c, const char* name)
{
    // A blocking round trip to the server. A failed request gives XCB_ATOM_NONE, and the reply xcb
    // allocated is released with free.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// What a direct-save drag offers: the protocol's format alone (a target
// offered a file list or plain bytes as well takes those instead). The data
// asked for is the answer to the target, made from the URI it wrote.
class DirectSaveMimeData : public QMimeData {
public:
    explicit DirectSaveMimeData(quint64 drag) : m_drag(drag) {}
    // Only the protocol format is listed, so a target that accepts files or text cannot fall back
    // to those.
    QStringList formats() const override { return {QString::fromLatin1(directsave::kFormat)}; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        // Any other format asked for yields an empty variant.
        if (mimeType != QLatin1String(directsave::kFormat)) return QVariant();
        const QByteArray answer = directsave::Answer(m_drag, directsave::ReadUriFromX(m_drag));
        // The property goes once the answer is on its way, not before.
        const quint64 drag = m_drag;
        // A zero timer runs after this reply has been returned. Close ignores it if a newer drag
        // has begun meanwhile.
        QTimer::singleShot(0, qApp, [drag] { directsave::Close(drag); });
        return answer;
    }

private:
    const quint64 m_drag;
};

bool isThisComputer(const QString& host)
{
    return host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

namespace directsave {

QByteArray OfferedName(const std::wstring& itemName)
{
    QString name = QString::fromStdWString(itemName);
    // Keeps the name one segment: "a/b" becomes "a_b".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    // Names that would mean the folder itself or its parent get a fixed name instead.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("download");
    return name.toUtf8();
}

bool TargetFolder(const QByteArray& uri, std::wstring& folder)
{
    // Targets write the URI percent-encoded; plain UTF-8 is read as well.
    const QUrl url(QString::fromUtf8(uri).trimmed(), QUrl::TolerantMode);
    // Refuses other schemes, other hosts, and any query or fragment, even though the path alone
    // would be usable.
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !isThisComputer(url.host()) || url.hasQuery() ||
        url.hasFragment())
        return false;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) return false;
    // Everything before the last slash: "/home/u/x.txt" gives "/home/u", and "/x.txt" gives "",
    // which becomes "/" below.
    const QString named = path.left(path.lastIndexOf(QLatin1Char('/')));
    // Resolves dot segments without touching the disk: "/a/b/../c" becomes "/a/c".
    std::filesystem::path dir = std::filesystem::path(named.isEmpty() ? std::string("/") : named.toStdString())
                                    .lexically_normal();
    // Normalising "/a/b/." leaves "/a/b/", so the trailing slash is dropped. The root "/" is kept.
    if (dir.native().size() > 1 && dir.native().back() == '/') dir = dir.parent_path();
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path return false instead of throwing.
    if (!std::filesystem::is_directory(dir, ec)) return false;
    folder = QString::fromStdString(dir.string()).toStdWString();
    return true;
}

quint64 Begin(const DragSourceData& data)
{
    DirectSaveState& s = saveState();
    // The next number is taken before the reset, which zeroes drag. Owner, answer and window of
    // the previous drag are discarded, ending its save.
    const quint64 next = s.drag + 1;
    s = DirectSaveState();
    s.drag = next;
    s.onFolder = data.onSaveFolder;
    s.owner = data.saveOwner;
    return next;
}

QByteArray Answer(quint64 drag, const QByteArray& uri)
{
    DirectSaveState& s = saveState();
    // A request for an older drag is refused.
    if (drag != s.drag) return kRefused;
    if (s.answered) return s.answer;
    if (s.closed) return kRefused;
    // Marked answered and preset to refused before the owner is called, so a request that arrives
    // during the call gets a refusal and not a second hand-over.
    s.answered = true;
    s.answer = kRefused;
    std::wstring folder;
    // A URI refused by TargetFolder, or an owner already gone, leaves the refusal stored.
    if (!s.onFolder || !TargetFolder(uri, folder)) return s.answer;
    // Handed over once: a request arriving while the owner works gets "F"
    // from the stored answer above.
    auto* onFolder = s.onFolder;
    void* owner = s.owner;
    s.onFolder = nullptr;
    const bool taken = onFolder(folder, owner);
    // The stored reply is updated only if no new drag began during the callback; Begin would have
    // replaced the whole record.
    if (drag == saveState().drag) saveState().answer = taken ? kTaken : kRefused;
    return taken ? kTaken : kRefused;
}

void ForgetOwner(void* owner)
{
    DirectSaveState& s = saveState();
    // A null owner never matches, so ForgetOwner(nullptr) leaves a drag without owner as it is.
    if (owner && s.owner == owner) {
        s.onFolder = nullptr;
        s.owner = nullptr;
    }
}

quint64 Current() { return saveState().drag; }

QMimeData* NewMimeData(quint64 drag) { return new DirectSaveMimeData(drag); }

void OfferOnX(quint64 drag, const QByteArray& name)
{
    DirectSaveState& s = saveState();
    xcb_connection_t* c = xConnection();
    if (drag != s.drag || s.closed || !c) return;
    // The selection owner is the source window on which the protocol expects the property.
    const xcb_atom_t selection = xAtom(c, "XdndSelection");
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t window = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    if (window == XCB_WINDOW_NONE) return;
    s.window = window;
    // Replaces any earlier value with the name as 8-bit text/plain data.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, xAtom(c, kFormat), xAtom(c, "text/plain"), 8,
                        static_cast<uint32_t>(name.size()), name.constData());
    // Sends the request now, so the property is in place before a target reads it.
    xcb_flush(c);
}

QByteArray ReadUriFromX(quint64 drag)
{
    const DirectSaveState& s = saveState();
    xcb_connection_t* c = xConnection();
    if (drag != s.drag || s.window == XCB_WINDOW_NONE || !c) return QByteArray();
    // A URI is short; 64 KiB bounds what a target can hand over.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, s.window, xAtom(c, kFormat), XCB_GET_PROPERTY_TYPE_ANY, 0, 16384), nullptr);
    QByteArray uri;
    // Only 8-bit data is taken. Another format or a failed request gives an empty URI, and
    // TargetFolder refuses it for lacking the file scheme.
    if (reply && reply->format == 8)
        uri = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return uri;
}

void Close(quint64 drag)
{
    DirectSaveState& s = saveState();
    if (drag != s.drag) return;
    // An unanswered drag refuses from here on, while an answered one keeps repeating its stored
    // reply.
    s.closed = true;
    s.onFolder = nullptr;
    xcb_connection_t* c = xConnection();
    if (s.window != XCB_WINDOW_NONE && c) {
        xcb_delete_property(c, s.window, xAtom(c, kFormat));
        xcb_flush(c);
    }
    // Reset even without a connection, so ReadUriFromX returns empty afterwards.
    s.window = XCB_WINDOW_NONE;
}

}  // namespace directsave
