// Numbers and texts from outside: a number that does not fit its field, a
// fraction, a wrong type or text nested too deep reads "invalid", never an
// exception.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

#include "quillmerecommon/JsonRead.h"

namespace {

// Marks a field type the value must not read as.
constexpr std::optional<long double> kNo = std::nullopt;

// Expected results for int, unsigned, int64 and uint64 reads, all held as long double so one
// column type serves all four.
struct NumberCase {
    const char* text;  // the member "v" of an object
    std::optional<long double> asInt, asUnsigned, asInt64, asUint64;
};

// Turns optional<T> into optional<long double>, keeping nullopt, so each read compares against its
// column with EXPECT_EQ.
template <class T>
std::optional<long double> widen(const std::optional<T>& v) {
    return v ? std::optional<long double>(static_cast<long double>(*v)) : std::nullopt;
}

TEST(JsonReadTest, IntegersReadOnlyWhenTheyFitTheirField) {
    // Examples: "2147483648" is one past the int range, so only int fails; "1e3" and "5.0" are
    // whole values written as doubles and read as 1000 and 5; "1.5" is a fraction and fails
    // everywhere; "9223372036854775807.0" is parsed as a double that rounds to 2^63, which only
    // uint64 holds.
    const NumberCase cases[] = {
        {"0", 0, 0, 0, 0},
        {"-1", -1, kNo, -1, kNo},
        {"2147483647", 2147483647, 2147483647, 2147483647, 2147483647},
        {"2147483648", kNo, 2147483648.0L, 2147483648.0L, 2147483648.0L},
        {"-2147483648", -2147483648.0L, kNo, -2147483648.0L, kNo},
        {"-2147483649", kNo, kNo, -2147483649.0L, kNo},
        {"3000000000", kNo, 3000000000.0L, 3000000000.0L, 3000000000.0L},
        {"4294967296", kNo, kNo, 4294967296.0L, 4294967296.0L},
        {"9223372036854775807", kNo, kNo, 9223372036854775807.0L, 9223372036854775807.0L},
        {"9223372036854775808", kNo, kNo, kNo, 9223372036854775808.0L},
        {"-9223372036854775808", kNo, kNo, -9223372036854775807.0L - 1, kNo},
        {"18446744073709551615", kNo, kNo, kNo, 18446744073709551615.0L},
        {"18446744073709551616", kNo, kNo, kNo, kNo},  // read as a double 2^64
        {"-1e19", kNo, kNo, kNo, kNo},
        {"1e3", 1000, 1000, 1000, 1000},
        {"5.0", 5, 5, 5, 5},
        {"1e10", kNo, kNo, 1e10L, 1e10L},
        {"1e19", kNo, kNo, kNo, 1e19L},
        {"1e300", kNo, kNo, kNo, kNo},
        {"-1e300", kNo, kNo, kNo, kNo},
        {"1.5", kNo, kNo, kNo, kNo},
        {"-0.5", kNo, kNo, kNo, kNo},
        {"9223372036854775807.0", kNo, kNo, kNo, 9223372036854775808.0L},  // a double: 2^63
        {"true", kNo, kNo, kNo, kNo},
        {"false", kNo, kNo, kNo, kNo},
        {"null", kNo, kNo, kNo, kNo},
        {"\"12\"", kNo, kNo, kNo, kNo},
        {"[1]", kNo, kNo, kNo, kNo},
        {"{\"a\":1}", kNo, kNo, kNo, kNo},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        Json::Value doc;
        // Every text here is valid JSON wrapped as member "v", so a failure here is the parser's,
        // not JsonInteger's.
        ASSERT_TRUE(ParseJsonText(std::string("{\"v\":") + c.text + "}", doc));
        const Json::Value& v = doc["v"];
        EXPECT_EQ(widen(JsonInteger<int>(v)), c.asInt);
        EXPECT_EQ(widen(JsonInteger<unsigned>(v)), c.asUnsigned);
        EXPECT_EQ(widen(JsonInteger<std::int64_t>(v)), c.asInt64);
        EXPECT_EQ(widen(JsonInteger<std::uint64_t>(v)), c.asUint64);
    }
    // A default Json::Value is null, which reads as no integer.
    EXPECT_EQ(JsonInteger<int>(Json::Value()), std::nullopt);
}

TEST(JsonReadTest, OnlyWholeBoundedJsonTextParses) {
    // 1000 nested arrays, beyond the nesting limit, so the parse must fail.
    const std::string deep1000 = std::string(1000, '[') + std::string(1000, ']');
    // The same depth in objects, so objects count toward the limit like arrays.
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "{\"a\":";
        s += "1";
        s += std::string(1000, '}');
        return s;
    }();
    // One level under the limit around a number, the deepest array text expected to parse.
    const std::string withinLimit =
        std::string(kJsonNestingLimit - 1, '[') + "1" + std::string(kJsonNestingLimit - 1, ']');
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"object", R"({"a":[1,2,{"b":null}]})", true},
        {"bare number", "42", true},
        {"trailing white space", "{\"a\":1}\r\n\t ", true},
        {"nesting within the limit", withinLimit, true},
        {"arrays 1,000 deep", deep1000, false},
        {"objects 1,000 deep", deepObjects, false},
        {"arrays 100,000 deep, unclosed", std::string(100000, '['), false},
        {"trailing garbage", R"({"a":1} x)", false},
        {"two values", R"({"a":1}{"b":2})", false},
        {"empty", "", false},
        {"NUL inside", std::string("{\"a\":\0}", 7), false},
        {"unterminated text", R"({"a":"b)", false},
        {"bad escape", R"({"a":"\uZZZZ"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts non-null so that a failed parse is shown to reset the output to null rather than
        // leave the old value.
        Json::Value out(123);
        EXPECT_EQ(ParseJsonText(c.text, out), c.parses);
        if (!c.parses) {
            EXPECT_TRUE(out.isNull());
        }
    }
}

}  // namespace
