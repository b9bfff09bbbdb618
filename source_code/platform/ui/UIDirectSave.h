// Library internal: the direct-save drop of the X11 drag protocol
// (XdndDirectSave0), by which a file manager tells a drag source which
// folder a drop landed in.
//
// The drag offers the format "XdndDirectSave0" alone and puts a file name
// (type text/plain) into the property XdndDirectSave0 of its source window,
// the window that owns the XdndSelection. On the drop a target that speaks
// the protocol writes the URI of the file it wants (its folder and that
// name) into the same property and asks for the XdndDirectSave0 data; the
// source answers "S" when it takes the drop into that folder and "F" when it
// does not. The target may ask after the source's drag loop has ended.
#pragma once

#include <QByteArray>

#include <string>

class QMimeData;
struct DragSourceData;

namespace directsave {

inline constexpr const char* kFormat = "XdndDirectSave0";

// How long after its loop ended a drag still answers a target.
inline constexpr int kAnswerWindowMs = 60000;

// The file name a drag offers for an item: its name as one path segment
// ("/" and NUL become "_"; "", "." and ".." become "download"), so the
// target's URI can only name a file directly inside the folder under the
// drop.
QByteArray OfferedName(const std::wstring& itemName);

// The folder of the file a target named: the URI must be a file:// URI of
// this computer (no host, "localhost" or this computer's name) without
// query or fragment, its path absolute and without NUL, and the folder
// (the path up to its last "/", dot segments resolved) an existing folder.
// False for anything else.
bool TargetFolder(const QByteArray& uri, std::wstring& folder);

// One drag's save. Begin starts it and ends the one before; it returns the
// drag's number.
quint64 Begin(const DragSourceData& data);
// The answer to the target of drag `drag` that wrote `uri`: "S" when the
// folder was handed to the owner and taken; "F" when the URI is refused,
// the owner declined or is gone, or the drag is not the last one or is past
// its answer window. The first answer holds: a repeated request hands
// nothing again.
QByteArray Answer(quint64 drag, const QByteArray& uri);
// The owner of the last drag goes away.
void ForgetOwner(void* owner);
// The last drag's number.
quint64 Current();
// What drag `drag` offers: the format alone; the data asked for is the
// answer to the URI the target wrote on X, and the property is removed
// right after.
QMimeData* NewMimeData(quint64 drag);

// X11 side (no effect without an X connection, as on Wayland or offscreen).
// Puts the offered name on the window that owns the XdndSelection (called
// inside the drag's loop, once the drag owns it) and remembers the window.
void OfferOnX(quint64 drag, const QByteArray& name);
// What the target wrote into that window's property ("" when none).
QByteArray ReadUriFromX(quint64 drag);
// Removes the property and closes the drag's save: after its answer, or
// when the answer window has passed.
void Close(quint64 drag);

}  // namespace directsave
