#pragma once
// The upgrade installer's way from its download address to a started
// program. Nothing here trusts the address, the folder or the file: the
// name must be plain, the folder must be this user's alone, and the bytes
// that are started are the bytes whose signature was verified.

#include <string>

// The installer's file name: the last segment of the address's path, with
// query and fragment left out. The address must be https, or http/https to
// a loopback host (127.0.0.1, ::1, localhost; the tests' servers). The name
// must be plain: 1 to 128 of letters, digits, '.', '-' and '_', not starting
// with '.'. False otherwise (the upgrade window's code 4001).
bool InstallerFileName(const std::wstring& url, std::string& name);

// The address the installer is fetched from (the fragment left out) and the
// address of its detached signature: ".sig" added to the path, the query
// kept.
std::wstring InstallerFetchUrl(const std::wstring& url);
std::wstring InstallerSignatureUrl(const std::wstring& url);

// "<temporary folder>/QuillMere", the folder the installer is downloaded to
// (the temporary folder from TMPDIR, else /tmp).
std::string InstallerFolder();

// Creates the folder when missing and makes sure it is a real folder (no
// link) owned by this user that only this user may enter (mode 0700). False
// when it is not and cannot be made so; nothing is downloaded then.
bool PrepareInstallerFolder(const std::string& folder);

#include "platform/win/TrustedFile.h"

// What became of an installer handed to StartVerifiedInstaller.
enum class InstallerStart {
    Started,
    // Not verified: no publisher key (or one that is no key), no signature,
    // a signature that does not verify, a file that cannot be read or is
    // larger than an installer may be. Nothing was started.
    Refused,
    // Not verified: the publisher key file is not safe to use, for its
    // place or its mode (IsUnsafePlace). Nothing was started; the
    // installer itself may be sound.
    KeyRefused,
    // Verified, but it could not be made runnable or started.
    NotStarted,
};

// Starts the installer at `path` only when its detached signature
// (`path` + ".sig") verifies with the publisher key: the file is opened
// without following a link and copied into a fresh folder that only this
// user may enter, verified as it is copied, made executable and started, so
// the bytes started are the bytes verified (*error: the errno of a failed
// start, else 0; *key: what was found of the key file). It reads files
// and starts a program: never on the UI thread.
InstallerStart StartVerifiedInstaller(const std::string& path, int* error = nullptr, TrustedRead* key = nullptr);

// The most bytes an installer may have: a generous bound (1 GiB); a
// download beyond it, or beyond the length its answer declared, is refused.
long long InstallerSizeLimit();
// Tests: another bound (0: the built-in one).
void SetInstallerSizeLimitForTesting(long long bytes);
