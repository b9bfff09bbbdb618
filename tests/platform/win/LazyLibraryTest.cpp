// A library opened at first use: not mapped before its first symbol is
// asked for, mapped after; a missing library or symbol gives null, and the
// forwarding definition falls back to its failure value.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win/LazyLibrary.h"

namespace {

bool mapped(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + file) != std::string::npos) return true;
    return false;
}

LazyLibrary& zlibLibrary() {
    static LazyLibrary library("libz.so.1");
    return library;
}
LazyLibrary& missingLibrary() {
    static LazyLibrary library("libqm-no-such-library.so.1");
    return library;
}

}  // namespace

// Declared as a library's header would; defined by forwarding.
extern "C" const char* zlibVersion(void);
extern "C" int qmNoSuchFunction(int);
QM_LAZY_FORWARD(zlibLibrary(), const char*, zlibVersion, (void), (), nullptr)
QM_LAZY_FORWARD(missingLibrary(), int, qmNoSuchFunction, (int x), (x), -1)

TEST(LazyLibraryTest, OpensAtFirstUseAndGivesNullForWhatIsMissing) {
    // This program links nothing that maps the compression library.
    ASSERT_FALSE(mapped("libz.so.1"));
    const char* version = zlibVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version[0], '1');
    EXPECT_TRUE(mapped("libz.so.1"));
    EXPECT_TRUE(zlibLibrary().available());
    EXPECT_EQ(zlibLibrary().symbol("qm_no_such_symbol"), nullptr);

    EXPECT_FALSE(missingLibrary().available());
    EXPECT_EQ(missingLibrary().symbol("qmNoSuchFunction"), nullptr);
    EXPECT_EQ(qmNoSuchFunction(1), -1);
}
