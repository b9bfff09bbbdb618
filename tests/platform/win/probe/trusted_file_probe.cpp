// Reads files under the trusted-file rule as whatever user it is started as
// (the tests start it through setpriv as an unprivileged user): for each
// path on its command line, one line "<verdict number>\t<where>".
#include <cstdio>

#include "platform/win/TrustedFile.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const TrustedRead read = ReadTrustedFile(argv[i], 64 * 1024);
        std::printf("%d\t%s\n", static_cast<int>(read.verdict), read.where.c_str());
    }
    return 0;
}
