#pragma once
// Reading a small file that decides what the program trusts (the publisher
// key that proves an installer genuine): read only when nobody but its
// owner (this user or the system) can have put it there.
//
// Every part of the path as given is walked from the root (a relative path
// from the working folder), each folder opened without following a link and
// checked on its open descriptor, and each link on the way read and its
// target walked the same way:
// - a folder passed must belong to this user or to the system and be
//   writable by nobody else, except a shared folder with the sticky bit
//   (/tmp), where others cannot replace what is not theirs: passing it is
//   fine when the entry taken from it belongs to this user or the system;
// - the folder that holds the file itself must be writable by nobody else,
//   sticky or not;
// - a link must belong to this user or the system;
// - the file is opened without following a link and without waiting (a
//   FIFO or a device answers at once), and the open descriptor must be a
//   regular file of this user or the system that nobody else may write.
// No Qt.

#include <cstddef>
#include <string>

enum class FileTrust {
    Trusted,         // read: bytes holds the file
    Unset,           // no path given
    Missing,         // a part of the path does not exist or cannot be read
    OthersMayWrite,  // `where`, a folder or the file, is writable by group or others
    OtherOwner,      // `where`, a folder, link or the file, belongs to another user
    NotRegular,      // `where` is no regular file (a FIFO, a device, a folder...)
    TooManyLinks,    // the links from `where` on do not end
    TooLarge,        // more bytes than asked for
};

struct TrustedRead {
    FileTrust verdict = FileTrust::Unset;
    // The part of the path at fault (as walked, links followed), or the
    // file read.
    std::string where;
    std::string bytes;
};

// Reads the file at `path` under the rules above, at most `limit` bytes.
TrustedRead ReadTrustedFile(const std::string& path, std::size_t limit);

// Whether a refusal is for the file's place or mode (or kind): the file is
// there but not safe to use, as opposed to none set, none there or too long.
bool IsUnsafePlace(FileTrust verdict);

// A line for the log: "<where> is writable by group or others", ...
std::string DescribeTrust(const TrustedRead& read);
