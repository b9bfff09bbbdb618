/*
 * Checks the system-information helpers against a fixed table of OS version records and against
 * the running machine. It covers how the machine id is derived and that it stays stable, the host
 * name, the shape and uniqueness of generated ids, and the local IPv4 list. The live tests depend
 * on this host's network and process id.
 */
#include "quillmerecommon/SystemInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <mutex>
#include <set>
#include <thread>

#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

TEST(SystemInfo, WindowsVersionTable) {
    struct Case { OsVersionRecord r; const wchar_t* text; };
    // Builds a record; the defaults give a workstation with no service-pack text and zero
    // service-pack numbers.
    auto rec = [](uint32_t pid, uint32_t mj, uint32_t mn, uint32_t build, bool ws = true,
                  std::wstring sp = L"", uint32_t spMj = 0, uint32_t spMn = 0) {
        OsVersionRecord r;
        r.platformId = pid; r.major = mj; r.minor = mn; r.build = build; r.workstation = ws;
        r.servicePack = sp; r.servicePackMajor = spMj; r.servicePackMinor = spMn;
        return r;
    };
    OsVersionRecord none;
    none.reported = false;
    // A service-pack suffix is expected only for text starting "Service Pack" (the "Custom" row
    // drops it), and its minor number only when nonzero, as in SP2.1.
    const Case cases[] = {
        {rec(2, 10, 0, 19045), L"Windows-10-10.0.19045"},
        {rec(2, 6, 1, 7601, true, L"Service Pack 1", 1), L"Windows-7-6.1.7601-SP1"},
        {rec(2, 6, 1, 7601, false, L"Service Pack 2", 2, 1), L"Windows-2008ServerR2-6.1.7601-SP2.1"},
        {rec(2, 6, 3, 9600), L"Windows-post2012Server-6.3.9600"},
        {rec(2, 6, 0, 6000, false), L"Windows-2008Server-6.0.6000"},
        {rec(2, 5, 1, 2600, true, L"Service Pack 3", 3), L"Windows-XP-5.1.2600-SP3"},
        {rec(2, 5, 1, 2600, true, L"Custom", 3), L"Windows-XP-5.1.2600"},
        {rec(2, 4, 0, 1381), L"Windows-NT-4.0.1381"},
        {rec(2, 11, 0, 1), L"Windows-11.0.1"},
        {rec(1, 4, 10, 1998), L"Windows-98-4.10.1998"},
        {rec(1, 4, 20, 1), L"Windows-postMe-4.20.1"},
        {rec(3, 1, 2, 3), L"Windows-1.2-1.2.3"},
        {none, L"Windows"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatWindowsVersion(c.r), c.text);
}

TEST(SystemInfo, MachineIdIsMd5OfOsTextAndSerialAndStable) {
    std::wstring id = GetMachineId();
    // The id is the MD5 of the OS text, a comma and the disk serial, narrowed before hashing.
    EXPECT_EQ(id, GetStringMd5(WideToAnsi(GetOsVersionString() + L"," + GetDiskSerialNumber())));
    EXPECT_TRUE(std::regex_match(WideToUtf8(id), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(GetMachineId(), id);
    EXPECT_FALSE(GetOsVersionString().empty());
}

TEST(SystemInfo, HostNameMatchesTheSystem) {
    char buf[256] = {};
    // Passing the size minus one keeps the last zeroed byte, so buf stays terminated even if the
    // name is cut.
    ASSERT_EQ(::gethostname(buf, sizeof buf - 1), 0);
    EXPECT_EQ(GetLocalHostName(), Utf8ToWide(buf));
}

TEST(SystemInfo, UniqueIdsDifferAndHaveTheirShape) {
    std::set<std::wstring> ids;
    std::vector<std::thread> threads;
    std::mutex m;
    // The mutex guards only the set, so 400 entries means no two of the concurrent calls collided.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                std::wstring id = CreateUniqueId();
                std::lock_guard<std::mutex> lk(m);
                ids.insert(id);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ids.size(), 400u);

    std::string one = WideToUtf8(CreateUniqueId());
    std::vector<std::string> ips = GetLocalIpList();
    std::string first = ips.empty() ? "127.0.0.1" : ips.front();
    std::string expectPrefix = first + ".1." + std::to_string(::getpid()) + ".";
    EXPECT_EQ(one.rfind(expectPrefix, 0), 0u) << one;
    EXPECT_TRUE(std::regex_match(one.substr(expectPrefix.size()), std::regex("[0-9]+\\.[0-9]+"))) << one;
}

TEST(SystemInfo, AddressListHoldsIpv4WithoutLoopback) {
    for (const auto& ip : GetLocalIpList()) {
        EXPECT_TRUE(std::regex_match(ip, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << ip;
        EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
    }
}
