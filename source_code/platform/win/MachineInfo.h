#pragma once
// Facts about this machine from Linux sources: /etc/machine-id, uname,
// gethostname, getifaddrs. The stable facts are read once per run and kept.

#include <string>
#include <vector>

// Host name (gethostname); "" when it cannot be read.
std::string ReadHostName();
// Kernel name and release from uname, e.g. "Linux-6.1.0-18-amd64"; "" on failure.
std::string ReadKernelText();
// The machine id (/etc/machine-id, else /var/lib/dbus/machine-id), trimmed;
// "" when neither can be read. Read once per run.
std::string ReadMachineIdFile();
// IPv4 addresses of the machine's interfaces that are up, loopback
// excluded, in interface order, as dotted-decimal text.
std::vector<std::string> ReadIpv4Addresses();
