// The client's clipboard item list: its exact text, the shape check that
// stands between the clipboard and every command, and the clipboard
// routines over a recording clipboard.

#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>
#include <vector>

#include "engine/Clipboard.h"

namespace {

// Tests the clipboard item list the engine writes to and reads from the system clipboard.
// EncodeClipboardItems must give one compact line with keys in order, and ParseClipboardItems must
// accept only well-shaped lists, leave its output untouched when it refuses and say why. The read
// and write routines must fail without changing the clipboard while it is busy. FakeClipboard
// keeps the clipboard in memory, and the fixture gives each test a fresh, empty, idle one. parse
// reports bad JSON as a test failure and still returns, so a later check sees a null value rather
// than the test stopping.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

// A clipboard in memory; `busy` stands for another program holding it open.
struct FakeClipboard final : SystemClipboard {
    // hasText is kept apart from text so that an empty string that was written still reads back,
    // while a clipboard that was never written makes readText fail.
    std::wstring text;
    bool hasText = false;
    bool busy = false;
    std::vector<std::wstring> files;
    bool hasFiles = false;
    // Handed back through readFiles' bool. The last test shows ReadClipboardFiles returns the list
    // only when this is true.
    bool effect = false;

    // Fails while busy and leaves the earlier text in place, which the busy test checks
    // afterwards.
    bool writeText(const std::wstring& t) override {
        if (busy) return false;
        text = t;
        hasText = true;
        return true;
    }
    bool readText(std::wstring& out) override {
        if (busy || !hasText) return false;
        out = text;
        return true;
    }
    // Fails while busy or when no file list was set, and leaves both out and e as they were.
    bool readFiles(std::vector<std::wstring>& out, bool& e) override {
        if (busy || !hasFiles) return false;
        out = files;
        e = effect;
        return true;
    }
    // Drops text and files but keeps busy and effect as they were.
    void clear() override {
        text.clear();
        hasText = hasFiles = false;
        files.clear();
    }
};

// Each test gets its own FakeClipboard, which starts with no text, no files and not busy.
class ClipboardTest : public ::testing::Test {
protected:
    FakeClipboard clip;
};

TEST_F(ClipboardTest, TwoLabelsAreOneCompactLineInKeyOrderAndReadBackEqual) {
    ClipboardItems items;
    items.is_copy = true;
    items.facc_id = "vkh0device";
    items.parent_label_id = "12";
    items.is_file = false;
    // Each item is given with name before label_id, so the expected text below shows that the
    // encoder sorts keys rather than keeping the order they were given in.
    items.infos.append(parse(R"({"name":"旅行","label_id":101})"));
    items.infos.append(parse(R"({"name":"Work","label_id":102})"));
    const std::string text = EncodeClipboardItems(items);
    // One line with no spaces and a closing newline. Keys are in alphabetical order at both
    // levels, and the non-ASCII name stays as UTF-8 rather than an escape.
    EXPECT_EQ(text,
              "{\"facc_id\":\"vkh0device\",\"infos\":[{\"label_id\":101,\"name\":\"旅行\"},{\"label_id\":102,\"name\":"
              "\"Work\"}],\"is_copy\":true,\"is_file\":false,\"parent_label_id\":\"12\"}\n");

    // The round trip through the fake clipboard must give back exactly the JSON that was written,
    // and that JSON must still pass the shape check.
    ASSERT_TRUE(WriteClipboardJson(clip, ClipboardItemsToJson(items)));
    Json::Value back;
    ASSERT_TRUE(ReadClipboardJson(clip, back));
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
    // The accepted rows show the three item shapes: label_id with name, file_id with file_name,
    // and path with name. The refused rows change one thing each: a top level that is not an
    // object, a missing or wrongly typed member, an empty facc_id, a parent_label_id with words in
    // it, an empty or non-array infos, an item missing a member or with an empty or null one,
    // mixed item shapes, or a label item under is_file true.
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
    // Each case first sets facc_id to "untouched", so a refusal can be shown to leave the output
    // alone. A refusal must also fill why.
    for (const Case& c : cases) {
        ClipboardItems out;
        out.facc_id = "untouched";
        std::string why;
        // The case text and the reason go into the failure message, so a failing row can be found
        // among the many.
        EXPECT_EQ(ParseClipboardItems(parse(c.json), out, &why), c.good) << c.json << " " << why;
        if (!c.good) {
            EXPECT_EQ(out.facc_id, "untouched") << c.json;
            EXPECT_FALSE(why.empty()) << c.json;
        }
    }
}

TEST_F(ClipboardTest, ReadingTextThatIsNoJsonFailsAndANumberParsesWithoutMembers) {
    // Plain words are not JSON. Trailing text after a complete object is refused as well, so the
    // reader must use up the whole text.
    ASSERT_TRUE(WriteClipboardText(clip, "just some words"));
    Json::Value v;
    EXPECT_FALSE(ReadClipboardJson(clip, v));
    ASSERT_TRUE(WriteClipboardText(clip, "{\"a\":1} trailing"));
    EXPECT_FALSE(ReadClipboardJson(clip, v));
    // A bare number is valid JSON, so reading succeeds. It has no members (size 0), and the shape
    // check then refuses it because it is not an object.
    ASSERT_TRUE(WriteClipboardText(clip, "42"));
    ASSERT_TRUE(ReadClipboardJson(clip, v));
    EXPECT_EQ(v.size(), 0u);
    ClipboardItems items;
    EXPECT_FALSE(ParseClipboardItems(v, items));
}

TEST_F(ClipboardTest, BusyOrMissingClipboardFailsQuietlyAndLeavesItUnchanged) {
    // Written before the clipboard turns busy, so the end of the test can show that the failed
    // write left this text in place.
    ASSERT_TRUE(WriteClipboardText(clip, "before"));
    clip.busy = true;
    Json::Value v(Json::objectValue);
    v["a"] = 1;
    EXPECT_FALSE(WriteClipboardJson(clip, v));
    EXPECT_FALSE(ReadClipboardJson(clip, v));
    // A failed file read gives an empty list rather than an error.
    EXPECT_TRUE(ReadClipboardFiles(clip).empty());
    clip.busy = false;
    EXPECT_EQ(clip.text, L"before");
}

TEST_F(ClipboardTest, FileListIsReadOnlyWithItsCopyOrCutMark) {
    clip.files = {L"/home/u/a.txt", L"/home/u/b c.txt"};
    clip.hasFiles = true;
    clip.effect = false;
    // With effect false, a list that is there still comes back empty. Once effect is true, the
    // paths come back in order, the one with a space included.
    EXPECT_TRUE(ReadClipboardFiles(clip).empty());
    clip.effect = true;
    EXPECT_EQ(ReadClipboardFiles(clip), clip.files);
}

}  // namespace
