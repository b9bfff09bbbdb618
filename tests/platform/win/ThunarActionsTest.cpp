// The folder action merged into Thunar's custom actions: the user's own
// actions and every other byte of the file stay as they were, the file is
// written only when it changes (whole, through a rename), an earlier entry
// of the client is replaced where it stands, and a file the client cannot
// read as a list of actions is never touched.
#include "platform/win/FileManagerActions.h"
#include "platform/win/ThunarActions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/Slurp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What Thunar writes when the user edits the actions (one line, its own
// header), with an action of the user's.
const std::string kThunarWritten =
    "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions><action><icon>utilities-terminal</icon>"
    "<name>Open Terminal Here</name><unique-id>1671863021510925-2</unique-id>"
    "<command>exo-open --working-directory %f --launch TerminalEmulator</command>"
    "<description>Example &amp; more</description><patterns>*</patterns><startup-notify/><directories/>"
    "</action></actions>\n";

// The system's file as Debian ships it, in short: a document type with an
// internal subset, blank lines, comments.
const std::string kSystemFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE actions [\n  <!ELEMENT actions (action)+>\n"
    "  <!ELEMENT name (#PCDATA)>\n  <!ATTLIST name xml:lang CDATA #IMPLIED>\n]>\n<actions>\n\n  <action>\n"
    "    <icon>utilities-terminal</icon>\n    <patterns>*</patterns>\n    <range/>\n"
    "    <name>Open Terminal Here</name>\n    <name xml:lang=\"zh_CN\">在此打开终端</name>\n"
    "    <command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "    <!-- a comment <action> -->\n    <startup-notify/>\n    <directories/>\n  </action>\n\n</actions>";

// Builds the folder action under test; its id quillmere_backup appears in the file as the
// unique-id quillmere-quillmere_backup, as later checks show.
FolderAction ourAction(const std::string& program) {
    FolderAction a;
    a.id = "quillmere_backup";
    a.name = "自动备份到Orvanta";
    a.program = program;
    a.icon = "quillmere";
    return a;
}

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CONFIG_DIRS into one temporary folder. The user's
// file is then config/Thunar/uca.xml, and a system file can be placed at etc/Thunar/uca.xml.
struct ThunarHome {
    TempDir dir;
    ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "share").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", (dir.path() / "etc").string()};
    fs::path file() const { return dir.path() / "config" / "Thunar" / "uca.xml"; }
    void write(const fs::path& path, const std::string& text) const {
        fs::create_directories(path.parent_path());
        // Binary and truncating, so the code reads exactly the bytes of each case, including an
        // empty file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
};

// Gives 0 when the file cannot be stat'ed, so a file missing both before and after compares equal.
ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ThunarActions, TheActionIsMergedWithoutTouchingTheUsersOwn) {
    const std::string ours = ThunarActionElement(ourAction("/opt/Quill Mere/quillmere"));
    const std::string old = ThunarActionElement(ourAction("/old place/quillmere"));
    const std::string userAction =
        "<action><name>Mine</name><unique-id>42-1</unique-id><command>true %f</command><directories/></action>";
    struct Case {
        const char* what;
        std::optional<std::string> userFile;  // nullopt: none
        std::optional<std::string> systemFile;
        std::string expected;  // what the user's file holds after
        ThunarActionWrite result;
    };
    // Positions of the last closing tag: the new element goes right before it, followed by a
    // newline, and everything else is kept.
    const std::size_t systemClose = kSystemFile.rfind("</actions>");
    const std::size_t thunarClose = kThunarWritten.rfind("</actions>");
    // Traced placements: with no user file the system file is the starting text, or else a fresh
    // document. An old entry of ours is replaced where it stands, between the two user actions.
    // When our entry appears twice, the first is replaced and the second is removed with its
    // newline. An empty <actions/> is opened into start and end tags, and an identical entry gives
    // Unchanged. Cut, non-XML, wrong-root, mismatched, unknown-entity, trailing-text and empty
    // files give Malformed and keep their bytes.
    const Case cases[] = {
        {"no file and no system file", std::nullopt, std::nullopt,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + ours + "\n</actions>\n", ThunarActionWrite::Written},
        {"no file: the system's actions are kept", std::nullopt, kSystemFile,
         kSystemFile.substr(0, systemClose) + ours + "\n" + kSystemFile.substr(systemClose), ThunarActionWrite::Written},
        {"the user's actions, as Thunar writes them", kThunarWritten, kSystemFile,
         kThunarWritten.substr(0, thunarClose) + ours + "\n" + kThunarWritten.substr(thunarClose),
         ThunarActionWrite::Written},
        {"our old entry among the user's", "<actions>\n" + userAction + "\n  " + old + "\n" + userAction + "\n</actions>",
         std::nullopt, "<actions>\n" + userAction + "\n  " + ours + "\n" + userAction + "\n</actions>",
         ThunarActionWrite::Written},
        {"our entry twice", "<actions>" + old + "\n" + userAction + ours + "\n</actions>", std::nullopt,
         "<actions>" + ours + "\n" + userAction + "</actions>", ThunarActionWrite::Written},
        {"an empty list", "<?xml version=\"1.0\"?><actions/>\n", std::nullopt,
         "<?xml version=\"1.0\"?><actions>\n" + ours + "\n</actions>\n", ThunarActionWrite::Written},
        {"already there", "<actions>\n" + ours + "\n</actions>\n", std::nullopt, "<actions>\n" + ours + "\n</actions>\n",
         ThunarActionWrite::Unchanged},
        // Never destroyed: files that are no list of actions stay as they are.
        {"cut short", kThunarWritten.substr(0, 120), std::nullopt, kThunarWritten.substr(0, 120),
         ThunarActionWrite::Malformed},
        {"not XML", "open terminal = exo-open %f\n", std::nullopt, "open terminal = exo-open %f\n",
         ThunarActionWrite::Malformed},
        {"another root", "<menu><action/></menu>", std::nullopt, "<menu><action/></menu>", ThunarActionWrite::Malformed},
        {"tags that do not match", "<actions><action></actions></action>", std::nullopt,
         "<actions><action></actions></action>", ThunarActionWrite::Malformed},
        {"an entity Thunar cannot read", "<actions><action><name>&nbsp;</name></action></actions>", std::nullopt,
         "<actions><action><name>&nbsp;</name></action></actions>", ThunarActionWrite::Malformed},
        {"text after the list", "<actions></actions>\ntrailing", std::nullopt, "<actions></actions>\ntrailing",
         ThunarActionWrite::Malformed},
        {"empty file", "", std::nullopt, "", ThunarActionWrite::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThunarHome home;
        if (c.userFile) home.write(home.file(), *c.userFile);
        if (c.systemFile) home.write(home.dir.path() / "etc" / "Thunar" / "uca.xml", *c.systemFile);
        // A rename gives the file a new inode, so an equal inode afterwards shows an Unchanged or
        // Malformed file was not rewritten.
        const ino_t before = inodeOf(home.file());
        EXPECT_EQ(PublishThunarAction(ourAction("/opt/Quill Mere/quillmere")), c.result);
        EXPECT_EQ(slurp(home.file()), c.expected);
        if (c.result != ThunarActionWrite::Written && c.userFile) {
            EXPECT_EQ(inodeOf(home.file()), before) << "a file that did not change was written";
        }
        // Nothing is left beside it.
        std::error_code ec;
        // Any temporary file the write used must be gone. The error-code form yields no entries
        // when the folder does not exist.
        for (const auto& e : fs::directory_iterator(home.file().parent_path(), ec))
            EXPECT_EQ(e.path().filename(), "uca.xml") << e.path();
        if (c.result == ThunarActionWrite::Written) {
            // What was written reads back as a list holding our action once.
            const std::optional<std::string> again =
                MergeThunarAction(slurp(home.file()), "quillmere-quillmere_backup", ours);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(*again, c.expected);
        }
    }
}

TEST(ThunarActions, TheCommandQuotesTheProgramAndPassesTheFolderAfterDashes) {
    const std::string element = ThunarActionElement(ourAction("/opt/a \"b\" $c `d` \\e 100%/quillmere & <x>"));
    // Expected command: the program in double quotes, with backslashes before '"', '$', '`' and
    // '\' and with '%' doubled. Then come XML escapes for '&', '<' and '>', and then -- before %f,
    // so a folder name starting with '-' is not taken as an option.
    EXPECT_NE(element.find("<command>\"/opt/a \\\"b\\\" \\$c \\`d\\` \\\\e 100%%/quillmere &amp; &lt;x&gt;\" -- %f</command>"),
              std::string::npos)
        << element;
    EXPECT_NE(element.find("<unique-id>quillmere-quillmere_backup</unique-id>"), std::string::npos);
    EXPECT_NE(element.find("<name>自动备份到Orvanta</name>"), std::string::npos);
    // <directories/> offers the action on folders; the absence of <other-files/> keeps it off
    // plain files.
    EXPECT_NE(element.find("<directories/>"), std::string::npos);
    EXPECT_EQ(element.find("<other-files/>"), std::string::npos) << "offered on files too";
}

TEST(ThunarActions, TheFilesModeAndLinkAreKeptAndRemovalTakesOnlyOurs) {
    ThunarHome home;
    const fs::path kept = home.dir.path() / "dotfiles" / "uca.xml";
    home.write(kept, kThunarWritten);
    ::chmod(kept.c_str(), 0644);
    fs::create_directories(home.file().parent_path());
    fs::create_symlink(kept, home.file());
    ASSERT_EQ(PublishThunarAction(ourAction("/opt/quillmere")), ThunarActionWrite::Written);
    EXPECT_TRUE(fs::is_symlink(home.file())) << "the user's link was replaced";
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_NE(slurp(kept).find("quillmere-quillmere_backup"), std::string::npos);

    // Removal by id takes out only our element, restoring Thunar's written bytes exactly; a second
    // removal finds nothing and reports Unchanged.
    EXPECT_EQ(RemoveThunarAction("quillmere_backup"), ThunarActionWrite::Written);
    EXPECT_EQ(slurp(kept), kThunarWritten);
    EXPECT_EQ(RemoveThunarAction("quillmere_backup"), ThunarActionWrite::Unchanged);
}

}  // namespace
