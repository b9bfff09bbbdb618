// The page reader against hostile answers: whatever pieces the text comes
// in, it keeps exactly the asked page of a well-formed answer, and refuses
// broken, truncated, too deep or too large text.

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "quillmerecommon/JsonPageReader.h"
#include "quillmerecommon/JsonRead.h"

namespace {

using Status = JsonPageReader::Status;

// What one read left behind: the final status, the kept text and the counts of entries seen and
// dropped, copied out before the reader goes away.
struct Outcome {
    Status status;
    std::string text;
    std::int64_t seen, dropped;
};

// Feeds the text in pieces of `piece` bytes and stops feeding once the status leaves Reading, so
// nothing follows a verdict; a 10-byte text with piece 7 goes in as 7 then 3 bytes. finish() is
// called in every case, so for empty text, where the loop never runs, finish alone gives the
// verdict.
Outcome readInPieces(const std::string& text, const char* member, std::int64_t keep, std::size_t limit,
                     std::size_t piece) {
    JsonPageReader reader(member, keep, limit);
    for (std::size_t at = 0; at < text.size() && reader.status() == Status::Reading; at += piece)
        reader.feed(text.data() + at, std::min(piece, text.size() - at));
    reader.finish();
    return {reader.status(), reader.text(), reader.entriesSeen(), reader.entriesDropped()};
}

// The kept text as the JSON it parses to, written compactly ("" when it
// does not parse).
std::string canonical(const std::string& text) {
    // Comparing parsed values makes blanks and member order irrelevant: jsoncpp keeps object
    // members sorted by name, which is why every expected text lists "count" before "data".
    Json::Value v;
    // An unparsable kept text yields "", which can never equal a non-empty expected text.
    if (!ParseJsonText(text, v)) return std::string();
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// Wraps `levels` arrays in one object, so deep(n) nests n + 1 deep; deep(kJsonNestingLimit - 1)
// therefore reaches the limit exactly.
std::string deep(int levels) { return "{\"data\":" + std::string(levels, '[') + std::string(levels, ']') + "}"; }

TEST(JsonPageReaderTest, KeepsThePageAndRefusesHostileText) {
    struct Case {
        const char* what;
        std::string text;
        std::int64_t keep;
        std::size_t limit;
        Status status;
        // Compared after canonical(); an empty value on a Complete case means only "parses".
        std::string kept;  // the parsed kept text, compact; "" when not Complete
    };
    // 3000 characters, far over the 100-byte limit used below, so any kept copy of it exceeds the
    // limit.
    const std::string longName(3000, 'n');
    // keep 0 keeps the whole list; a limit of 0 is passed in every case not about size, and none
    // of those reach TooLarge.
    const Case cases[] = {
        // The page, and what it leaves alone.
        {"page cut", R"({"code":0,"data":[{"a":1},{"a":2},{"a":3}],"count":3})", 2, 0, Status::Complete,
         R"({"code":0,"count":3,"data":[{"a":1},{"a":2}]})"},
        {"shorter than the page", R"({"data":[1,2],"count":2})", 5, 0, Status::Complete, R"({"count":2,"data":[1,2]})"},
        {"page of exactly its entries", R"({"data":[1,2]})", 2, 0, Status::Complete, R"({"data":[1,2]})"},
        {"empty list", R"({"data":[ ]})", 1, 0, Status::Complete, R"({"data":[]})"},
        {"no limit keeps all", R"({"data":[1,2,3]})", 0, 0, Status::Complete, R"({"data":[1,2,3]})"},
        {"blanks everywhere", " {\n\"data\" :\t[ 1 , 2 ,\r\n 3 ] , \"count\" : 3 } \n", 1, 0, Status::Complete,
         R"({"count":3,"data":[1]})"},
        {"brackets, quotes and commas inside names",
         R"({"data":[{"n":"a],\"[,{"},{"n":"}]\\"},{"n":"x"}],"count":3})", 1, 0, Status::Complete,
         R"({"count":3,"data":[{"n":"a],\"[,{"}]})"},
        {"member named by escapes", R"({"\u0064ata":[1,2,3]})", 1, 0, Status::Complete, R"({"data":[1]})"},
        {"member of another name", R"({"datas":[1,2,3],"dat":[1,2]})", 1, 0, Status::Complete,
         R"({"dat":[1,2],"datas":[1,2,3]})"},
        {"nested member of the name is not the page", R"({"x":{"data":[1,2,3]},"data":[4,5]})", 1, 0,
         Status::Complete, R"({"data":[4],"x":{"data":[1,2,3]}})"},
        {"each repeated member is cut", R"({"data":[1,2,3],"data":[4,5,6]})", 1, 0, Status::Complete,
         R"({"data":[4]})"},
        {"nested lists in entries", R"({"data":[[1,[2]],[3,[4,[5]]],{"d":[6]}]})", 1, 0, Status::Complete,
         R"({"data":[[1,[2]]]})"},
        {"NUL ends the text", std::string(R"({"data":[1,2]})") + '\0' + "garbage", 1, 0, Status::Complete,
         R"({"data":[1]})"},
        {"top-level scalar", "17", 1, 0, Status::Complete, "17"},
        // Wrong types: a page member that is no list is kept as it is.
        {"member is an object", R"({"data":{"a":[1,2,3]}})", 1, 0, Status::Complete, R"({"data":{"a":[1,2,3]}})"},
        {"member is a string", R"({"data":"[1,2,3]"})", 1, 0, Status::Complete, R"({"data":"[1,2,3]"})"},
        {"member is null", R"({"data":null,"count":"3"})", 1, 0, Status::Complete, R"({"count":"3","data":null})"},
        {"entries of every type", R"({"data":[true,false,null,-1.5e3,"s",{},[]]})", 3, 0, Status::Complete,
         R"({"data":[true,false,null]})"},
        // Broken text, kept part or dropped part alike.
        {"empty", "", 1, 0, Status::Broken, ""},
        {"blanks only", "  \n", 1, 0, Status::Broken, ""},
        {"not JSON", "<html><body>oops</body></html>", 1, 0, Status::Broken, ""},
        {"truncated in the page", R"({"data":[{"a":1},{"a")", 1, 0, Status::Broken, ""},
        {"truncated in a dropped entry", R"({"data":[1,2,{"a":"xx)", 1, 0, Status::Broken, ""},
        {"truncated after the list", R"({"data":[1,2],"count":)", 1, 0, Status::Broken, ""},
        {"truncated in an escape", R"({"data":["\u00)", 1, 0, Status::Broken, ""},
        {"garbage in a dropped entry", R"({"data":[1,2,x],"count":3})", 1, 0, Status::Broken, ""},
        {"bad escape in a dropped entry", R"({"data":[1,"\q"]})", 1, 0, Status::Broken, ""},
        {"bad unicode escape", R"({"data":[1,"\u12G4"]})", 1, 0, Status::Broken, ""},
        {"bad literal in a dropped entry", R"({"data":[1,nul]})", 1, 0, Status::Broken, ""},
        {"missing comma", R"({"data":[1 2]})", 1, 0, Status::Broken, ""},
        {"trailing comma", R"({"data":[1,2,]})", 1, 0, Status::Broken, ""},
        {"leading comma", R"({"data":[,1]})", 1, 0, Status::Broken, ""},
        {"mismatched close", R"({"data":[1,2}})", 1, 0, Status::Broken, ""},
        {"missing colon", R"({"data" [1]})", 1, 0, Status::Broken, ""},
        {"name that is no string", R"({data:[1]})", 1, 0, Status::Broken, ""},
        {"trailing garbage", R"({"data":[1]} x)", 1, 0, Status::Broken, ""},
        {"second value", R"({"data":[1]}{})", 1, 0, Status::Broken, ""},
        {"NUL inside a string", std::string(R"({"data":["a)") + '\0' + "b\"]}", 1, 0, Status::Broken, ""},
        {"deep nesting in the page", deep(5000), 1, 0, Status::Broken, ""},
        {"deep nesting in a dropped entry", "{\"data\":[1," + std::string(5000, '[') + std::string(5000, ']') + "]}",
         1, 0, Status::Broken, ""},
        {"nesting at the limit", deep(kJsonNestingLimit - 1), 1, 0, Status::Complete, ""},
        // Size: only what is kept counts.
        {"dropped entries do not count", "{\"data\":[1,\"" + longName + "\"]}", 1, 100, Status::Complete,
         R"({"data":[1]})"},
        {"kept entries count", "{\"data\":[\"" + longName + "\"]}", 1, 100, Status::TooLarge, ""},
        {"other members count", "{\"err_msg\":\"" + longName + "\",\"data\":[]}", 1, 100, Status::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is read whole (size + 1 makes it one feed), a byte at a time, and in 7-byte
        // pieces that split tokens at varying places; the verdict and the kept page must not
        // depend on the split.
        for (std::size_t piece : {c.text.size() + 1, std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(piece);
            const Outcome o = readInPieces(c.text, "data", c.keep, c.limit, piece);
            EXPECT_EQ(o.status, c.status);
            // Only a Complete read has kept text to check.
            if (c.status != Status::Complete) continue;
            // An empty expectation stands for "any valid JSON", used where the kept text is too
            // long to spell out, as in the nesting case.
            if (c.kept.empty()) {
                EXPECT_FALSE(canonical(o.text).empty()) << o.text;
            } else {
                EXPECT_EQ(canonical(o.text), c.kept) << o.text;
            }
        }
    }
}

TEST(JsonPageReaderTest, CountsTheEntriesItSawAndDropped) {
    // 1000 entries, each carrying an inner list "l", so the count shows inner lists are not
    // counted as entries.
    std::string text = "{\"count\":1000,\"data\":[";
    for (int i = 0; i < 1000; ++i) text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"l\":[1,2]}";
    text += "]}";
    // keep 100 and limit 1 MiB; 4096-byte pieces make entries straddle feeds.
    const Outcome o = readInPieces(text, "data", 100, 1 << 20, 4096);
    ASSERT_EQ(o.status, Status::Complete);
    EXPECT_EQ(o.seen, 1000);
    // 1000 seen minus 100 kept gives 900 dropped.
    EXPECT_EQ(o.dropped, 900);
    Json::Value page;
    ASSERT_TRUE(ParseJsonText(o.text, page));
    ASSERT_EQ(page["data"].size(), 100u);
    // The last kept entry has id 99, so the page is the first 100 entries in their order.
    EXPECT_EQ(page["data"][99]["id"].asInt(), 99);
    // The kept text is the page's, not the answer's.
    EXPECT_LT(o.text.size(), text.size() / 8);
}

}  // namespace
