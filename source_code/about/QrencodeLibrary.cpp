// The QR encoder is opened when the first code is drawn, not at the
// program's start; without it no code is made.
#include <qrencode.h>

#include "platform/win/LazyLibrary.h"

namespace {
LazyLibrary& qrLibrary() {
    static LazyLibrary library("libqrencode.so.4");
    return library;
}
}  // namespace

QM_LAZY_FORWARD(qrLibrary(), QRcode*, QRcode_encodeString,
                (const char* text, int version, QRecLevel level, QRencodeMode mode, int caseSensitive),
                (text, version, level, mode, caseSensitive), nullptr)
QM_LAZY_FORWARD(qrLibrary(), void, QRcode_free, (QRcode * code), (code), )
