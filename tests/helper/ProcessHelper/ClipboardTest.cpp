// The client's clipboard item list: its exact text, the shape check that
// stands between the clipboard and every command, and the clipboard
// routines over a recording clipboard.

#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>
#include <vector>

#include "helper/ProcessHelper/Clipboard.h"
#include "helper/ProcessHelper/ProcessHelper.h"

namespace {

// Parses with JsonCpp's CharReader; a failed parse fails the test and shows the text, and v is
// returned as far as it was filled.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

// A clipboard in memory; `busy` stands for another program holding it open.
struct FakeClipboard {
    // The members are static so that the seam's captureless lambdas can reach them; install()
    // resets them all for each test.
    static inline std::wstring text;
    static inline bool hasText = false;
    static inline bool busy = false;
    static inline std::vector<std::wstring> files;
    static inline bool hasFiles = false;
    static inline bool effect = false;

    // Clears all state and then connects three seam functions; while busy is set, each of them
    // returns false without touching the stored text or its output.
    static void install() {
        text.clear();
        hasText = busy = hasFiles = effect = false;
        files.clear();
        ClipboardSeam s;
        // A successful write also sets hasText, so a later readText finds the text.
        s.writeText = [](const std::wstring& t) {
            if (busy) return false;
            text = t;
            hasText = true;
            return true;
        };
        s.readText = [](std::wstring& out) {
            if (busy || !hasText) return false;
            out = text;
            return true;
        };
        // The files come back with the effect flag in e; the last test shows the helper hands the
        // list on only when e is true.
        s.readFiles = [](std::vector<std::wstring>& out, bool& e) {
            if (busy || !hasFiles) return false;
            out = files;
            e = effect;
            return true;
        };
        SetClipboardSeam(s);
    }
};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { FakeClipboard::install(); }
    // A default ClipboardSeam disconnects the fake, so later tests run with no clipboard
    // connected.
    void TearDown() override { SetClipboardSeam(ClipboardSeam{}); }
    ProcessHelper& ph() { return ProcessHelper::getInstance(); }
};

// The expected text has the keys in sorted order at every level (label_id before name), no spaces,
// the non-ASCII name kept as it is, and one trailing newline.
TEST_F(ClipboardTest, TwoLabelsAreOneCompactLineInKeyOrderAndReadBackEqual) {
    ClipboardItems items;
    items.is_copy = true;
    items.facc_id = "vkh0device";
    items.parent_label_id = "12";
    items.is_file = false;
    items.infos.append(parse(R"({"name":"旅行","label_id":101})"));
    items.infos.append(parse(R"({"name":"Work","label_id":102})"));
    const std::string text = EncodeClipboardItems(items);
    EXPECT_EQ(text,
              "{\"facc_id\":\"vkh0device\",\"infos\":[{\"label_id\":101,\"name\":\"旅行\"},{\"label_id\":102,\"name\":"
              "\"Work\"}],\"is_copy\":true,\"is_file\":false,\"parent_label_id\":\"12\"}\n");

    // Round trip through the fake: the set writes the JSON as text, the get parses it back, and
    // the result must equal the JSON built from items.
    ASSERT_TRUE(ph().setClipboardJson(ClipboardItemsToJson(items)));
    Json::Value back;
    ASSERT_TRUE(ph().getClipboardJson(back));
    EXPECT_EQ(back, ClipboardItemsToJson(items));
    ClipboardItems parsed;
    ASSERT_TRUE(ParseClipboardItems(back, parsed));
    EXPECT_EQ(parsed.facc_id, "vkh0device");
    EXPECT_EQ(parsed.infos.size(), 2u);
}

TEST_F(ClipboardTest, MalformedItemListsAreRefusedGoodOnesAccepted) {
    struct Case {
        const char* json;
        bool good;
    };
    // The accepted cases cover both item kinds on vkh lists, label items (label_id, name) and file
    // items (file_id, file_name), and path items (path, name) on vkp lists, where parent_label_id
    // may be empty or a path; a label_id may be a string here or a number as in the test above.
    const Case cases[] = {
        // accepted
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", true},
        {R"({"facc_id":"vkh1","infos":[{"file_id":7,"file_name":"x.jpg"}],"is_copy":false,"is_file":true,"parent_label_id":"3"})", true},
        {R"({"facc_id":"vkp1","infos":[{"path":"D:\\a\\b.txt","name":"b.txt"}],"is_copy":true,"is_file":true,"parent_label_id":""})", true},
        {R"({"facc_id":"vkp1","infos":[{"path":"D:\\a","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"D:\\"})", true},
        // refused: not an object
        {R"(42)", false},
        {R"("text")", false},
        {R"([{"facc_id":"vkh1"}])", false},
        {R"(null)", false},
        // refused: members missing or of the wrong type
        {R"({"infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":7,"infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":"true","is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":0,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":5})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"1 OR 1=1"})", false},
        // refused: infos empty, not an array, or items of the wrong shape
        {R"({"facc_id":"vkh1","infos":[],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":{"label_id":"5","name":"a"},"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":["5"],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":""}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":true,"name":"a"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"},{"file_id":7,"file_name":"x"}],"is_copy":true,"is_file":false,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"label_id":"5","name":"a"}],"is_copy":true,"is_file":true,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkh1","infos":[{"file_id":7,"file_name":["x"]}],"is_copy":true,"is_file":true,"parent_label_id":"0"})", false},
        {R"({"facc_id":"vkp1","infos":[{"name":"b.txt"}],"is_copy":true,"is_file":true,"parent_label_id":""})", false},
        {R"({"facc_id":"vkp1","infos":[{"path":"D:\\a\\b.txt","name":null}],"is_copy":true,"is_file":true,"parent_label_id":""})", false},
    };
    // Each case starts with facc_id set to "untouched", so a refused list must leave the output as
    // it was and give a non-empty reason in why.
    for (const Case& c : cases) {
        ClipboardItems out;
        out.facc_id = "untouched";
        std::string why;
        EXPECT_EQ(ParseClipboardItems(parse(c.json), out, &why), c.good) << c.json << " " << why;
        if (!c.good) {
            EXPECT_EQ(out.facc_id, "untouched") << c.json;
            EXPECT_FALSE(why.empty()) << c.json;
        }
    }
}

TEST_F(ClipboardTest, ReadingTextThatIsNoJsonFailsAndANumberParsesWithoutMembers) {
    // Plain words fail, and so does an object followed by more text, so the whole clipboard text
    // must be one JSON value.
    ASSERT_TRUE(ph().setClipboardText("just some words"));
    Json::Value v;
    EXPECT_FALSE(ph().getClipboardJson(v));
    ASSERT_TRUE(ph().setClipboardText("{\"a\":1} trailing"));
    EXPECT_FALSE(ph().getClipboardJson(v));
    // "42" parses as a number, whose size() is 0; ParseClipboardItems then refuses it because it
    // is not an object.
    ASSERT_TRUE(ph().setClipboardText("42"));
    ASSERT_TRUE(ph().getClipboardJson(v));
    EXPECT_EQ(v.size(), 0u);
    ClipboardItems items;
    EXPECT_FALSE(ParseClipboardItems(v, items));
}

// While busy is set, every call fails and the text written before stays "before";
// getClipboardFiles reports this as an empty list.
TEST_F(ClipboardTest, BusyOrMissingClipboardFailsQuietlyAndLeavesItUnchanged) {
    ASSERT_TRUE(ph().setClipboardText("before"));
    FakeClipboard::busy = true;
    Json::Value v(Json::objectValue);
    v["a"] = 1;
    EXPECT_FALSE(ph().setClipboardJson(v));
    EXPECT_FALSE(ph().getClipboardJson(v));
    EXPECT_TRUE(ph().getClipboardFiles().empty());
    FakeClipboard::busy = false;
    EXPECT_EQ(FakeClipboard::text, L"before");

    // A default ClipboardSeam has none of its functions set; the helper's calls must then fail or
    // return empty.
    SetClipboardSeam(ClipboardSeam{});  // no clipboard connected yet
    EXPECT_FALSE(ph().setClipboardText("x"));
    EXPECT_FALSE(ph().getClipboardJson(v));
    EXPECT_TRUE(ph().getClipboardFiles().empty());
}

TEST_F(ClipboardTest, FileListIsReadOnlyWithItsCopyOrCutMark) {
    FakeClipboard::files = {L"/home/u/a.txt", L"/home/u/b c.txt"};
    FakeClipboard::hasFiles = true;
    FakeClipboard::effect = false;
    // With effect false the files are there but nothing is returned; with effect true every path
    // comes back as stored, the one containing a space included.
    EXPECT_TRUE(ph().getClipboardFiles().empty());
    FakeClipboard::effect = true;
    EXPECT_EQ(ph().getClipboardFiles(), FakeClipboard::files);
}

}  // namespace
