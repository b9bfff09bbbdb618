// Qt's messages in the day log: "libpng error" lines reach the day log and
// not the terminal.
#include "UiTestSupport.h"

#include "platform/ui/QtMessageLog.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/Slurp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(QtMessageLog, QtsWarningsGoToTheDayLogNotTheTerminal)
{
    uitest::App();
    TempDir dir;
    // The caller's QUILLMERE_HOME is copied into a string before setenv, because the pointer
    // getenv returned may not stay valid; it is put back after the test.
    const char* before = std::getenv("QUILLMERE_HOME");
    const std::string kept = before ? before : "";
    setenv("QUILLMERE_HOME", dir.path().c_str(), 1);
    CloseDayLogForTesting();
    // The path is read after QUILLMERE_HOME points at the temporary folder, so it is expected to
    // lie there, as checked below.
    const std::filesystem::path day = WideToUtf8(GetLogFilePath());
    InstallQtMessageLog();
    ::testing::internal::CaptureStderr();
    qWarning("libpng error: Read Error");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Passing null restores Qt's default handler, so later Qt messages in this program go to the
    // terminal again instead of the closed log.
    qInstallMessageHandler(nullptr);
    CloseDayLogForTesting();
    if (before) setenv("QUILLMERE_HOME", kept.c_str(), 1);
    else unsetenv("QUILLMERE_HOME");
    EXPECT_EQ(err, "");
    EXPECT_EQ(day.parent_path(), dir.path());
    const std::string log = slurp(day);
    EXPECT_NE(log.find("warning: libpng error: Read Error"), std::string::npos) << log;
}

}  // namespace
