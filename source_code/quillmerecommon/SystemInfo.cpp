/*
 * Reports host, operating-system and machine identity texts and builds unique ids within a
 * process. The host name, OS text and machine serial are each read once into function-local
 * statics and reused for the rest of the run. The machine id is derived from the OS text and the
 * serial, so it also stays fixed within a run. FormatWindowsVersion works only from the record it
 * is given.
 */
#include "quillmerecommon/SystemInfo.h"

#include <unistd.h>

#include <mutex>

#include "platform/win/MachineInfo.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"

std::wstring GetLocalHostName() {
    static const std::wstring name = AnsiToWide(ReadHostName());
    return name;
}

std::wstring GetOsVersionString() {
    static const std::wstring text = [] {
        std::string k = ReadKernelText();
        return AnsiToWide(k.empty() ? std::string("Linux") : k);
    }();
    return text;
}

std::wstring GetDiskSerialNumber() {
    static const std::wstring serial = AnsiToWide(ReadMachineIdFile());
    return serial;
}

std::wstring GetMachineId() {
    // Both inputs are cached texts, so every call hashes the same input; an empty serial still
    // yields the hash of the OS text plus ",".
    static const std::wstring id = GetStringMd5(WideToAnsi(GetOsVersionString() + L"," + GetDiskSerialNumber()));
    return id;
}

std::vector<std::string> GetLocalIpList() { return ReadIpv4Addresses(); }

std::wstring CreateUniqueId() {
    static std::mutex counterLock;
    static int32_t counter = 0;
    // The address list is read on every call; only the counter below is shared between calls.
    std::vector<std::string> ips = ReadIpv4Addresses();
    std::wstring id = AnsiToWide(ips.empty() ? std::string("127.0.0.1") : ips.front());
    id += L".1." + std::to_wstring(::getpid()) + L"." + std::to_wstring(CurrentUnixTime()) + L".";
    int32_t value;
    {
        std::lock_guard<std::mutex> lk(counterLock);
        // The mutex gives each concurrent caller a distinct counter value, so two ids made by one
        // process in the same second still differ.
        value = ++counter;
    }
    return id + std::to_wstring(value);
}

std::wstring FormatWindowsVersion(const OsVersionRecord& r) {
    // An unreported record carries no numbers, so only the bare name is returned.
    if (!r.reported) return L"Windows";
    std::wstring suffix;
    const uint32_t mj = r.major, mn = r.minor;
    if (r.platformId == 1) {
        if (mj == 4) {
            suffix = mn == 0 ? L"-95" : mn == 10 ? L"-98" : mn == 90 ? L"-Me" : L"-postMe";
        } else if (mj == 5) {
            suffix = L"-2000";
        }
    } else if (r.platformId == 2) {
        if (mj <= 4) {
            suffix = L"-NT";
        } else if (mj == 5) {
            suffix = mn == 0 ? L"-2000" : mn == 1 ? L"-XP" : mn == 2 ? L"-2003Server" : L"-post2003";
        } else if (mj == 6) {
            if (mn == 0) suffix = r.workstation ? L"-Vista" : L"-2008Server";
            else if (mn == 1) suffix = r.workstation ? L"-7" : L"-2008ServerR2";
            else if (mn == 2) suffix = r.workstation ? L"-8" : L"-2012Server";
            else suffix = L"-post2012Server";
        } else if (mj == 10) {
            suffix = L"-10";
        }
    } else {
        // Platform ids other than 1 and 2 repeat the numbers in the suffix: platformId 3, version
        // 5.0, build 0 gives "Windows-5.0-5.0.0".
        suffix = L"-" + std::to_wstring(mj) + L"." + std::to_wstring(mn);
    }
    std::wstring text = L"Windows" + suffix + L"-" + std::to_wstring(mj) + L"." + std::to_wstring(mn) + L"." +
                        std::to_wstring(r.build);
    // The service-pack tag needs both the "Service Pack" prefix and a nonzero major. Version 5.1
    // build 2600 with "Service Pack 3", major 3, minor 0 gives "Windows-XP-5.1.2600-SP3".
    if (r.servicePack.rfind(L"Service Pack", 0) == 0 && r.servicePackMajor > 0) {
        text += L"-SP" + std::to_wstring(r.servicePackMajor);
        if (r.servicePackMinor > 0) text += L"." + std::to_wstring(r.servicePackMinor);
    }
    return text;
}
