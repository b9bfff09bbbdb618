// A stand-in for the client's process entry as far as the single-instance
// rule goes, for tests that run real processes. The command line is what
// the folder context-menu entry passes (the folder); the probe's own
// settings come from the environment:
//   QM_PROBE_OUT       append what the running instance receives to this
//                      file, one line each ("listening", "folder <path>",
//                      "activate"); stdout when unset
//   QM_PROBE_COUNT     the running instance ends after this many messages
//                      (default 1)
//   QM_PROBE_LIMIT_MS  ... or after this long (default 120000)
//   QM_PROBE_RAW=1     send the arguments joined as they are, without the
//                      command-line rules (a sender that does not play fair)
// Exit codes: 0 handed over, activated, folder dropped, or the running
// instance got its messages; 2 limit reached; 3 refused; 5 failed.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "platform/ui/SingleInstance.h"
#include "platform/ui/SingleInstanceEntry.h"

namespace {

void report(const std::string& line) {
    const std::string text = line + "\n";
    const char* out = std::getenv("QM_PROBE_OUT");
    int fd = (out != nullptr && out[0] != '\0') ? ::open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : 1;
    if (fd < 0) return;
    // One write per line, so a reader never sees half of one.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    if (fd != 1) ::close(fd);
}

long envNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] == '\0') return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end != nullptr && *end == '\0' && n > 0) ? n : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    QCoreApplication app(argc, argv);

    const long wanted = envNumber("QM_PROBE_COUNT", 1);
    long received = 0;
    auto counted = [&] {
        if (++received >= wanted) QTimer::singleShot(0, &app, [&app] { app.exit(0); });
        return true;
    };
    SingleInstanceServer server(CheckedInstanceHandlers({
        [&](const std::string& folder) {
            report("folder " + folder);
            return counted();
        },
        [&] {
            report("activate");
            return counted();
        },
    }));

    // A loaded test machine may be slow to answer; the client keeps the
    // default bound.
    InstanceStartOptions options;
    options.timeoutMs = 30000;
    InstanceRole role;
    if (const char* raw = std::getenv("QM_PROBE_RAW"); raw != nullptr && std::strcmp(raw, "1") == 0) {
        std::string joined;
        for (std::size_t i = 0; i < args.size(); ++i) joined += (i == 0 ? "" : " ") + args[i];
        role = StartSingleInstanceWithFolder(server, joined, options);
    } else {
        role = StartSingleInstance(server, args, options);
    }

    switch (role) {
    case InstanceRole::First:
        break;
    case InstanceRole::HandedOver:
    case InstanceRole::Activated:
    case InstanceRole::NoRunningInstance:
        return 0;
    case InstanceRole::Refused:
        return 3;
    case InstanceRole::Failed:
        return 5;
    }

    report("listening");
    QTimer::singleShot(static_cast<int>(envNumber("QM_PROBE_LIMIT_MS", 120000)), &app, [&app] { app.exit(2); });
    return app.exec();
}
