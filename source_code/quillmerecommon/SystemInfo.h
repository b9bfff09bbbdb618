#pragma once
// What this machine tells the outside: host name, operating-system text,
// machine id, unique ids for multipart boundaries and the IPv4 list.

#include <cstdint>
#include <string>
#include <vector>

std::wstring GetLocalHostName();     // "" when it cannot be read
// Operating-system text: kernel name and release from uname, for example
// "Linux-6.1.0-18-amd64"; "Linux" alone when uname fails.
std::wstring GetOsVersionString();
// Machine serial: the system's machine id ("" when none). Read once per run.
std::wstring GetDiskSerialNumber();
// 32 lower-case hex digits: MD5 of os text + "," + serial. Stable per run.
std::wstring GetMachineId();
// first IPv4 address (or "127.0.0.1") + ".1." + pid + "." + unix time + "." + counter;
// the counter starts at 1 in every process.
std::wstring CreateUniqueId();
// IPv4 addresses of this machine (loopback excluded), dotted decimal.
std::vector<std::string> GetLocalIpList();

// The Windows version record and its text ("Windows-10-10.0.19045" ...),
// kept for peers that speak in those terms.
struct OsVersionRecord {
    bool reported = true;
    uint32_t platformId = 2;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    std::wstring servicePack;
    uint32_t servicePackMajor = 0;
    uint32_t servicePackMinor = 0;
    bool workstation = true;
};
std::wstring FormatWindowsVersion(const OsVersionRecord& record);
