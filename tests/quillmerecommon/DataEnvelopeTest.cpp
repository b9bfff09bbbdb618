/*
 * Checks the JSON envelope built around already-encrypted data, and its Base64 form. Keys come in
 * a fixed order, the text is compact with a trailing line feed, and only the characters JSON
 * requires are escaped. Each test sets the installed version through a scoped Version object,
 * because the version and verno fields are read from it.
 */
#include "quillmerecommon/DataEnvelope.h"

#include <gtest/gtest.h>

#include "platform/win/Registry.h"
#include "quillmerecommon/CryptoHelpers.h"

namespace {
// Sets the installed version for one test and resets it on destruction, so the value cannot leak
// into later tests.
struct Version {
    explicit Version(std::optional<std::wstring> v) { SetInstalledVersionForTesting(std::move(v)); }
    ~Version() { ResetInstalledVersionForTesting(); }
};
}  // namespace

TEST(DataEnvelope, ByteExactCompactJson) {
    Version v(L"1.0.5");
    // verno is the version's parts run together. "1.0.5" gives 105, and the next test's "1.2.10"
    // gives 1210.
    EXPECT_EQ(MakeDataEnvelopeJson("QUJD+/=="),
              "{\"data\":\"QUJD+/==\",\"enType\":1,\"platform\":\"DesktopWindows\",\"verno\":105,\"version\":\"1.0.5\"}\n");
}

TEST(DataEnvelope, TextIsEscapedOnlyWhereJsonNeedsIt) {
    Version v(L"1.2.10");
    // CJK and other non-ASCII bytes stay as they are, the slash is not escaped,
    // quotes, backslashes and control characters are.
    EXPECT_EQ(MakeDataEnvelopeJson("中文/é\"\\\n\t\x01"),
              "{\"data\":\"中文/é\\\"\\\\\\n\\t\\u0001\",\"enType\":1,\"platform\":\"DesktopWindows\","
              "\"verno\":1210,\"version\":\"1.2.10\"}\n");
}

TEST(DataEnvelope, NoVersionRegistered) {
    Version v(std::nullopt);
    // With no version registered, verno is 0 and version is an empty string.
    EXPECT_EQ(MakeDataEnvelopeJson(""),
              "{\"data\":\"\",\"enType\":1,\"platform\":\"DesktopWindows\",\"verno\":0,\"version\":\"\"}\n");
}

TEST(DataEnvelope, Base64OfTheJsonWithItsLineFeed) {
    Version v(L"1.0.5");
    const std::string data = DesEncryptToBase64("{\"access_token\":\"t\"}", "sessionK");
    std::string env = MakeDataEnvelope(data);
    // The Base64 form carries no line breaks, and it decodes to the exact JSON, including its
    // final line feed.
    EXPECT_EQ(env.find('\n'), std::string::npos);
    std::string json;
    ASSERT_TRUE(Base64Decode(env, json));
    EXPECT_EQ(json, MakeDataEnvelopeJson(data));
    EXPECT_EQ(json.back(), '\n');
}
