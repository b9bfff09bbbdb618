// One rule for JSON from outside: the general reader (ParseJsonText) and
// the listing's page reader judge every text alike, by RFC 8259's grammar,
// wherever the value stands: the whole text, an entry of the page, an entry
// past the page (checked, then dropped), another member; read whole or a
// byte at a time.

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "quillmerecommon/JsonPageReader.h"
#include "quillmerecommon/JsonRead.h"

namespace {

using Status = JsonPageReader::Status;

Status readPage(const std::string& text, std::int64_t keep, std::size_t piece, std::string* kept = nullptr) {
    JsonPageReader reader("data", keep, 0);
    for (std::size_t at = 0; at < text.size() && reader.status() == Status::Reading; at += piece)
        reader.feed(text.data() + at, std::min(piece, text.size() - at));
    const Status s = reader.finish();
    if (kept) *kept = reader.text();
    return s;
}

TEST(JsonRuleTest, BothReadersJudgeEveryTextAlike) {
    struct Case {
        const char* what;
        std::string value;
        bool ok;
    };
    const Case cases[] = {
        // What RFC 8259 takes.
        {"zero", "0", true},
        {"negative zero", "-0", true},
        {"integer", "-1234567890", true},
        {"integer beyond 64 bits", "123456789012345678901234567890", true},
        {"fraction", "3.25", true},
        {"exponents", "[1e5,1E+5,1e-5,-0.0e0,2.5E10]", true},
        {"the largest double", "[1.7976931348623157e308,-1.7976931348623157e308]", true},
        {"below the smallest double (zero)", "1e-400", true},
        {"a long fraction", "0." + std::string(900, '0') + "1", true},
        {"literals", "[true,false,null]", true},
        {"every escape", R"("\" \\ \/ \b \f \n \r \t \u00e9")", true},
        {"a surrogate pair", R"("\ud83d\ude00")", true},
        {"raw UTF-8", "\"备份 é\"", true},
        {"empty containers", "[{},[],\"\"]", true},
        {"nested", R"({"a":[1,{"b":[null]}]})", true},
        {"names that repeat", R"({"a":1,"a":2})", true},
        {"blanks of the grammar", " \t\r\n[ 1 ,\n2 ] \t", true},
        // What it does not, however lenient a parser may be.
        {"trailing comma in an array", "[1,2,]", false},
        {"trailing comma in an object", R"({"a":1,})", false},
        {"doubled comma", "[1,,2]", false},
        {"leading comma", "[,1]", false},
        {"line comment", "[1 // note\n]", false},
        {"block comment", "[/* note */ 1]", false},
        {"comment after the value", "1 /* note */", false},
        {"plus sign", "+5", false},
        {"leading zero", "01", false},
        {"negative leading zero", "-01", false},
        {"no integer part", ".5", false},
        {"no fraction digits", "5.", false},
        {"sign alone", "-", false},
        {"exponent without digits", "1e", false},
        {"exponent sign without digits", "1e+", false},
        {"minus after the digits", "2-", false},
        {"two points", "1.2.3", false},
        {"hexadecimal", "0x10", false},
        {"infinity", "Infinity", false},
        {"negative infinity", "-Infinity", false},
        {"not a number", "NaN", false},
        {"single quotes", "'a'", false},
        {"name without quotes", "{a:1}", false},
        {"missing colon", R"({"a" 1})", false},
        {"missing comma between members", R"({"a":1 "b":2})", false},
        {"missing comma between entries", "[1 2]", false},
        {"semicolon between entries", "[1;2]", false},
        {"short literal", "tru", false},
        {"literal in capitals", "True", false},
        {"unknown escape", R"("\x41")", false},
        {"short unicode escape", R"("\u12")", false},
        {"lone high surrogate", R"("\ud800")", false},
        {"lone low surrogate", R"("\ude00")", false},
        {"high surrogate before a plain escape", R"("\ud800\u0041")", false},
        {"high surrogate before text", R"("\ud800x")", false},
        {"raw tab in a string", "\"a\tb\"", false},
        {"raw line break in a string", "\"a\nb\"", false},
        {"raw control character", "\"a\x01z\"", false},
        {"form feed as a blank", "[1,\f2]", false},
        {"vertical tab as a blank", "[1,\v2]", false},
        {"no-break space as a blank", "[1,\xC2\xA0 2]", false},
        // RFC 8259 lets a reader bound numbers; this rule takes what a
        // double holds, written in at most 1,024 characters.
        {"beyond a double", "1e400", false},
        {"beyond a double, negative", "-1.8e308", false},
        {"beyond a double in digits", "1" + std::string(400, '0'), false},
        {"longer than a number may be", "0." + std::string(1100, '0') + "1", false},
        {"unterminated string", "\"abc", false},
        {"unclosed array", "[1", false},
        {"stray close", "]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::pair<const char*, std::string>> places = {
            {"the whole text", c.value},
            {"an entry of the page", "{\"code\":0,\"data\":[" + c.value + "]}"},
            {"an entry past the page", "{\"code\":0,\"data\":[1," + c.value + ",3]}"},
            {"another member", "{\"data\":[1],\"count\":" + c.value + "}"},
        };
        for (const auto& [where, text] : places) {
            SCOPED_TRACE(where);
            Json::Value v;
            EXPECT_EQ(ParseJsonText(text, v), c.ok);
            EXPECT_EQ(JsonPageReader::IsJsonText(text), c.ok);
            for (std::size_t piece : {text.size() + 1, std::size_t{1}}) {
                for (std::int64_t keep : {1, 0}) {
                    std::string kept;
                    const Status s = readPage(text, keep, piece, &kept);
                    EXPECT_EQ(s, c.ok ? Status::Complete : Status::Broken) << "piece " << piece << ", keep " << keep;
                    // The kept page is itself a text of the rule.
                    if (s == Status::Complete) {
                        EXPECT_TRUE(ParseJsonText(kept, v)) << kept;
                    }
                }
            }
        }
    }
}

// A NUL byte is no part of a JSON text: the general reader refuses it
// anywhere. A device answer's text ends at its first NUL (read whole, it is
// turned into text up to there), and the page reader reads it so: its
// verdict is the general reader's on the text before the NUL.
TEST(JsonRuleTest, ANulEndsAnAnswerAndBreaksAText) {
    const std::string texts[] = {
        std::string("{\"data\":[1,2]}") + '\0',
        std::string("{\"data\":[1,2]}") + '\0' + "garbage",
        std::string("{\"data\":[1,") + '\0' + "2]}",
        std::string("{\"data\":[\"a") + '\0' + "b\"]}",
        std::string("1") + '\0',
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, text.find('\0')));
        Json::Value v;
        EXPECT_FALSE(ParseJsonText(text, v));
        EXPECT_FALSE(JsonPageReader::IsJsonText(text));
        const bool before = ParseJsonText(text.substr(0, text.find('\0')), v);
        for (std::size_t piece : {text.size() + 1, std::size_t{1}})
            EXPECT_EQ(readPage(text, 1, piece), before ? Status::Complete : Status::Broken);
    }
}

// Nesting: the limit is the same for both.
TEST(JsonRuleTest, TheNestingLimitIsTheSameForBoth) {
    for (unsigned levels : {kJsonNestingLimit - 1, kJsonNestingLimit, kJsonNestingLimit + 1}) {
        SCOPED_TRACE(levels);
        const std::string text = std::string(levels, '[') + std::string(levels, ']');
        Json::Value v;
        const bool parsed = ParseJsonText(text, v);
        EXPECT_EQ(parsed, levels <= kJsonNestingLimit);
        EXPECT_EQ(readPage(text, 1, text.size()) == Status::Complete, parsed);
        const std::string entry = "{\"data\":[1," + text + "]}";
        EXPECT_EQ(ParseJsonText(entry, v), levels < kJsonNestingLimit - 1);
        EXPECT_EQ(readPage(entry, 1, entry.size()) == Status::Complete, levels < kJsonNestingLimit - 1);
    }
}

}  // namespace
