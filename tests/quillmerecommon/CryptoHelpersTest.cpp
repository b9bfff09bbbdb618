/*
 * Checks the digest, cipher and encoding helpers against fixed answers and round trips. MD5 is
 * checked on strings (including null and embedded NUL) and on files whose sizes straddle the read
 * block. DES is checked on a known answer, on output lengths padded to 8-byte blocks, on key
 * handling and on bad input. Base64 is checked on padding and on rejecting bad text.
 */
#include "quillmerecommon/CryptoHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TempDir.h"

TEST(Md5, KnownStringDigests) {
    // The test expects InitCrypto to report success before the digest calls.
    EXPECT_TRUE(InitCrypto());
    EXPECT_EQ(GetStringMd5(""), L"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GetStringMd5("abc"), L"900150983cd24fb0d6963f7d28e17f72");
    // A null C string gets the same digest as the empty string.
    EXPECT_EQ(GetStringMd5(static_cast<const char*>(nullptr)), L"d41d8cd98f00b204e9800998ecf8427e");
    // Inputs are built with an explicit length, so the NUL inside "a\0b" is hashed, and the result
    // differs from hashing "a" alone.
    EXPECT_EQ(GetStringMd5Narrow(std::string("a\0b", 3)), GetStringMd5Narrow(std::string("a\0b", 3)));
    EXPECT_NE(GetStringMd5Narrow(std::string("a\0b", 3)), GetStringMd5Narrow("a"));
}

TEST(Md5, Files) {
    TempDir dir;
    auto empty = dir.path() / "empty";
    std::ofstream(empty).close();
    EXPECT_EQ(GetFileMd5(empty.string()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GetFileMd5((dir.path() / "missing").string()), "");

    // Sizes around and well beyond the read block, with every byte value.
    for (size_t size : {size_t(1025), size_t(65536), size_t(65537), size_t(200001)}) {
        std::string data(size, '\0');
        // Because 7 is odd, i*7+3 taken mod 256 runs through all 256 byte values in any 256
        // consecutive i. Every size here is at least 1025, so each file holds every byte.
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        auto f = dir.path() / ("f" + std::to_string(size));
        std::ofstream(f, std::ios::binary) << data;
        EXPECT_EQ(GetFileMd5(f.string()), GetStringMd5Narrow(data)) << size;
    }
    EXPECT_EQ(GetFileMd5(dir.path().string()), "");  // a folder has no digest
}

TEST(Des, KnownAnswerAndLengths) {
    // FIPS 81 test vector: key 0123456789abcdef, "Now is t" -> 3fa40e8a984d4815,
    // followed by one block of fill bytes.
    const std::string key("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    std::string cipher = DesEncryptBytes("Now is t", key);
    // One 8-byte block of plaintext gives 16 bytes, because the fill always adds a block.
    ASSERT_EQ(cipher.size(), 16u);
    EXPECT_EQ(cipher.substr(0, 8), std::string("\x3f\xa4\x0e\x8a\x98\x4d\x48\x15", 8));

    unsigned char* out = nullptr;
    // Even empty input produces one 8-byte block of fill, and its Base64 form is 12 characters:
    // three 4-character groups for 8 bytes.
    EXPECT_EQ(DesEncrypt(reinterpret_cast<const unsigned char*>(""), &out, 0, "k1234567"), 8);
    ASSERT_NE(out, nullptr);
    std::free(out);
    EXPECT_EQ(DesEncryptToBase64("", "k1234567").size(), 12u);

    struct Case { size_t plain, cipher; };
    // The cipher length is the plain length rounded up to the next multiple of 8, plus 8 when it
    // is already a multiple. For example, 7 gives 8, 8 gives 16, and 16 gives 24.
    for (Case c : {Case{1, 8}, Case{7, 8}, Case{8, 16}, Case{9, 16}, Case{16, 24}})
        EXPECT_EQ(DesEncryptBytes(std::string(c.plain, 'x'), "k1234567").size(), c.cipher) << c.plain;
}

TEST(Des, RoundTripsAnyLengthAndAnyBytes) {
    const char* key = "QmRememberKey";
    std::string longText;
    // Values cycle through 0 to 250, so the 200000 bytes include NUL and high bytes.
    for (int i = 0; i < 200000; ++i) longText.push_back(static_cast<char>(i % 251));  // beyond any fixed buffer
    for (const std::string& plain : {std::string("密码 password"), std::string("a\0b", 3), longText}) {
        std::string b64 = DesEncryptToBase64(plain, key);
        EXPECT_EQ(b64.find('\n'), std::string::npos);
        EXPECT_EQ(DesDecryptFromBase64(b64, key), plain);

        unsigned char* c = nullptr;
        int clen = DesEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), &c, static_cast<int>(plain.size()), key);
        unsigned char* p = nullptr;
        int plen = DesDecrypt(c, &p, clen, key);
        // The raw calls return malloc'd buffers with explicit lengths, which the caller frees with
        // std::free.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p), static_cast<size_t>(plen)), plain);
        std::free(c);
        std::free(p);
    }
}

TEST(Des, KeysUseTheirFirstEightBytes) {
    // Keys that share their first eight bytes give identical output. The differing tail is
    // ignored.
    EXPECT_EQ(DesEncryptToBase64("hello", "12345678AAAA"), DesEncryptToBase64("hello", "12345678BBBB"));
    // 'h' and 'j' differ in a bit other than the lowest, and DES ignores the lowest bit of each
    // key byte. This pair therefore shows the eighth byte counts.
    EXPECT_NE(DesEncryptToBase64("hello", "abcdefgh"), DesEncryptToBase64("hello", "abcdefgj"));
    // A short key still encrypts (filled with zero bytes) and decrypts back.
    std::string b64 = DesEncryptToBase64("hello", "abc");
    EXPECT_EQ(b64.size(), 12u);
    EXPECT_EQ(DesDecryptFromBase64(b64, "abc"), "hello");
}

TEST(Des, WrongKeyOrBadInputGivesNoErrorAndNoCrash) {
    // The 26-byte text encrypts to 32 bytes, so a wrong-key decryption can yield at most those 32
    // bytes.
    std::string b64 = DesEncryptToBase64("a secret that spans blocks", "rightkey");
    std::string wrong = DesDecryptFromBase64(b64, "wrongkey");
    EXPECT_NE(wrong, "a secret that spans blocks");
    EXPECT_LE(wrong.size(), 32u);
    EXPECT_EQ(DesDecryptFromBase64("", "rightkey"), "");
    EXPECT_EQ(DesDecryptFromBase64("not base64!", "rightkey"), "");
    EXPECT_EQ(DesDecryptFromBase64("YWJj", "rightkey"), "");  // 3 bytes: not whole blocks
    EXPECT_EQ(DesDecryptFromBase64(static_cast<const char*>(nullptr), "k"), "");
    // out starts as a non-null sentinel, so the test shows that a failed call writes nullptr into
    // it.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(DesEncrypt(nullptr, &out, 5, "k"), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(Base64, EncodeAndDecode) {
    struct Case { std::string plain, b64; };
    const Case cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\0\xff", 2), "AP8="}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain), c.b64);
        std::string back;
        EXPECT_TRUE(Base64Decode(c.b64, back));
        EXPECT_EQ(back, c.plain);
    }
    std::string hundred(100, 'z');
    std::string enc = Base64Encode(hundred);
    // 100 bytes make 34 groups of three, the last one short, and each group becomes 4 characters:
    // 136, with no line breaks inserted.
    EXPECT_EQ(enc.size(), 136u);
    EXPECT_EQ(enc.find('\n'), std::string::npos);
    std::string back;
    // Refused inputs: a length that is not a multiple of 4, too much padding, a space, a line
    // feed, and characters outside the alphabet.
    for (const char* bad : {"YQ=", "Y===", "YW J", "YWJ\n", "@@@@"}) EXPECT_FALSE(Base64Decode(bad, back)) << bad;
}
