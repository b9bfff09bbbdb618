/*
 * Checks the per-account settings row, the restart flag, login records, the remembered-password
 * cipher, device picture URLs and the local file layout through the store's public calls, with
 * rawExec and rawValue reading or rewriting the database where those calls cannot show what is
 * stored. recordLoginAttempt creates an account's row, so until it runs the settings getters
 * return their own fallbacks. Paths are compared as strings under the fixture's home folder, and
 * device-supplied text is turned into a single file name.
 */
#include "StoreFixture.h"

#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/QuillmereCommon.h"

using namespace storetest;

class UserSettingsTest : public StoreTest {};

TEST_F(UserSettingsTest, DefaultsBeforeAndAfterFirstLogin)
{
    // No row yet for the signed-in mobile: the getters' own defaults.
    EXPECT_TRUE(db().isLabelMode());
    EXPECT_TRUE(db().isFileListMode());
    EXPECT_EQ(db().getLabelSortType(), 0);
    EXPECT_FALSE(db().isLabelSortAsc());
    // The sentinels -5 and -6 come back unchanged because, without a row, getMainWindowSize writes
    // neither output.
    int w = -5, h = -6;
    db().getMainWindowSize(&w, &h);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -6);

    // The first attempt inserts the row with its column defaults, which differ from the fallbacks
    // above: label mode is true without a row and false with one, and the sort type is 0 without a
    // row and 2 with one.
    ASSERT_TRUE(db().recordLoginAttempt(kMobile));
    EXPECT_FALSE(db().isLabelMode());
    EXPECT_FALSE(db().isFileListMode());
    EXPECT_FALSE(db().isLabelListMode());
    EXPECT_EQ(db().getLabelSortType(), 2);
    EXPECT_EQ(db().getFileSortType(), 2);
    EXPECT_FALSE(db().isLabelSortAsc());
    EXPECT_FALSE(db().isFileSortAsc());
    db().getMainWindowSize(&w, &h);
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 720);
    db().getAllTaskWindowSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1100, 680));
}

TEST_F(UserSettingsTest, WritersTogglesAndOtherAccountsStayApart)
{
    // The account logged in earlier must keep its defaults, because the writers that follow change
    // only kMobile's row, the latest attempt.
    ASSERT_TRUE(db().recordLoginAttempt("13900000000"));
    ASSERT_TRUE(db().recordLoginAttempt(kMobile));
    db().setMainWindowSize(1300, 800);
    db().setSingleTaskWindowMax(true);
    db().setFileSortType(0);
    db().setFileSortAsc(true);
    db().toggleLabelMode();
    int w = 0, h = 0;
    db().getMainWindowSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1300, 800));
    EXPECT_TRUE(db().isSingleTaskWindowMax());
    EXPECT_EQ(db().getFileSortType(), 0);
    EXPECT_TRUE(db().isFileSortAsc());
    EXPECT_TRUE(db().isLabelMode());
    db().toggleLabelMode();
    EXPECT_FALSE(db().isLabelMode());

    // A stored 2 reads as false; toggling it writes 1.
    rawExec(mainFile(), "UPDATE quillmere_user_infos SET is_file_list_mode = 2 WHERE login_mobile = '13800000000'");
    EXPECT_FALSE(db().isFileListMode());
    db().toggleFileListMode();
    EXPECT_EQ(rawValue(mainFile(), "SELECT is_file_list_mode FROM quillmere_user_infos WHERE login_mobile = "
                                   "'13800000000'"),
              "1");

    // The other account's row kept its defaults.
    EXPECT_EQ(rawValue(mainFile(), "SELECT main_window_width || ',' || is_label_mode || ',' || file_sort_type FROM "
                                   "quillmere_user_infos WHERE login_mobile = '13900000000'"),
              "1200,0,2");
}

TEST_F(UserSettingsTest, RestartFlag)
{
    // checkRestartFlag reports the flag and clears it only when passed true, so the read that
    // clears it still returns true and only the next read returns false.
    EXPECT_FALSE(db().checkRestartFlag(false));
    db().setRestartFlag();
    EXPECT_TRUE(db().checkRestartFlag(false));
    EXPECT_TRUE(db().checkRestartFlag(false)); // reading without clearing keeps it
    EXPECT_TRUE(db().checkRestartFlag(true));
    EXPECT_FALSE(db().checkRestartFlag(true));
    // With the config table emptied, the check returns false rather than failing.
    rawExec(mainFile(), "DELETE FROM quillmere_configs");
    EXPECT_FALSE(db().checkRestartFlag(true));
}

class LoginRecordsTest : public StoreTest {};

TEST_F(LoginRecordsTest, AttemptsAndResults)
{
    // getLastLoginUser leaves its output untouched when there is no row, as the sentinel mobile
    // shows.
    UserInfo none;
    none.loginMobile = "untouched";
    EXPECT_FALSE(db().getLastLoginUser(&none));
    EXPECT_EQ(none.loginMobile, "untouched");

    ASSERT_TRUE(db().recordLoginAttempt(kMobile));
    // An attempt alone is not a success, so the success time stays 0 until saveLoginResult reports
    // one.
    EXPECT_EQ(rawValue(mainFile(), "SELECT last_success_login_timestamp FROM quillmere_user_infos"), "0");
    const std::string secret = EncryptRememberedPassword("pa55word");
    ASSERT_TRUE(db().saveLoginResult(kMobile, secret, true, true));
    UserInfo u;
    ASSERT_TRUE(db().getLastLoginUser(&u));
    EXPECT_EQ(u.loginMobile, kMobile);
    EXPECT_EQ(u.loginPassword, secret);
    EXPECT_TRUE(u.isAutoLogin);
    EXPECT_TRUE(u.isRememberPassword);
    EXPECT_GT(u.lastSuccessLoginTimestamp, 0);

    // Remember-password off stores empty text even over an earlier password.
    ASSERT_TRUE(db().saveLoginResult(kMobile, secret, false, false));
    ASSERT_TRUE(db().getLastLoginUser(&u));
    EXPECT_EQ(u.loginPassword, "");
    EXPECT_FALSE(u.isAutoLogin);

    // The latest attempt wins, even a failed one; times past 2038 survive.
    ASSERT_TRUE(db().recordLoginAttempt("13900000000"));
    // Moving this account's try time far ahead makes it the most recent attempt. The count of 2
    // shows that attempts for two mobiles give two rows.
    rawExec(mainFile(), "UPDATE quillmere_user_infos SET last_try_login_timestamp = 4102444800 WHERE login_mobile = "
                        "'13900000000'");
    ASSERT_TRUE(db().getLastLoginUser(&u));
    EXPECT_EQ(u.loginMobile, "13900000000");
    EXPECT_EQ(u.lastTryLoginTimestamp, 4102444800LL);
    EXPECT_EQ(rawValue(mainFile(), "SELECT COUNT(1) FROM quillmere_user_infos"), "2");
}

TEST_F(LoginRecordsTest, RememberedPasswordIsEncipheredWithTheSettingKey)
{
    const std::string stored = EncryptRememberedPassword("pa55word");
    EXPECT_NE(stored, "pa55word");
    EXPECT_FALSE(stored.empty());
    // The stored form is DES under the remembered-password key, then base64, so the same password
    // always stores the same text, and an empty password stays empty.
    EXPECT_EQ(stored, DesEncryptToBase64(std::string("pa55word"), GetRememberedPasswordKey()));
    EXPECT_EQ(DecryptRememberedPassword(stored), "pa55word");
    EXPECT_EQ(EncryptRememberedPassword(""), "");
}

TEST_F(LoginRecordsTest, DevicePictureUrlsAndHostileText)
{
    // The row is found again by the same text and the table survives, so the quotes, backslash and
    // DROP text are stored as data.
    const std::string evil = "13'8\"0\\0; DROP TABLE quillmere_user_infos; --";
    ASSERT_TRUE(db().recordLoginAttempt(evil));
    bool exists = false;
    ASSERT_TRUE(db().isUserExists(evil, &exists));
    EXPECT_TRUE(exists);
    // A second URL for the same device replaces the first, because the binding table keeps one row
    // per device. An unknown device reads as empty.
    ASSERT_TRUE(db().setDeviceThumbUrl("vkh0001", "http://x/pic/1.png"));
    ASSERT_TRUE(db().setDeviceThumbUrl("vkh0001", "http://x/pic/'2'.png"));
    EXPECT_EQ(db().getDeviceThumbUrl("vkh0001"), "http://x/pic/'2'.png");
    EXPECT_EQ(rawValue(mainFile(), "SELECT COUNT(1) FROM quillmere_binding_devices"), "1");
    EXPECT_EQ(db().getDeviceThumbUrl("vkh9999"), "");
}

class LocalPathsTest : public StoreTest {};

TEST_F(LocalPathsTest, LayoutUnderTheDataFolder)
{
    const std::wstring root = home().wstring();
    std::wstring out;
    // This returns false because no thumbnail file exists, but it still fills out. The colon and
    // backslashes each become '-', so E:\Photos\x.jpg gives E--Photos-x.jpg, and then .png is
    // appended.
    EXPECT_FALSE(db().getFileThumbnailPath("vkp0001", L"E:\\Photos\\x.jpg", out));
    EXPECT_EQ(out, root + L"/13800000000/file_thumbnails/vkp0001_E--Photos-x.jpg.png");
    db().getFileThumbnailPath("vkh0001", L"123", out);
    EXPECT_EQ(out, root + L"/13800000000/file_thumbnails/vkh0001_123.png");

    // The name is the device id, '_', then the stored URL's last segment and .png. With no URL
    // this gives vkh0001_.png, and with .../42.png it gives vkh0001_42.png.png.
    db().getDeviceThumbnailPath("vkh0001", out);
    EXPECT_EQ(out, root + L"/device_thumbnails/vkh0001_.png");
    db().setDeviceThumbUrl("vkh0001", "http://cloud/pic/42.png");
    db().getDeviceThumbnailPath("vkh0001", out);
    EXPECT_EQ(out, root + L"/device_thumbnails/vkh0001_42.png.png");

    EXPECT_EQ(db().getAvatarPath(), root + L"/13800000000/13800000000.png");
    EXPECT_TRUE(std::filesystem::is_directory(home() / "13800000000"));
    EXPECT_EQ(db().getLogFilePath().rfind(root + L"/quillmere_", 0), 0u);
    // The dump path is the root, one separator and a 14-character name (10 plus 4).
    EXPECT_EQ(db().getDumpFilePath().size(), root.size() + 1 + 10 + 4);
}

TEST_F(LocalPathsTest, DeviceTextBecomesOneSafeName)
{
    const std::wstring root = home().wstring();
    std::wstring out;
    // Slashes become '_', so the ../ parts fold into one name inside file_thumbnails.
    db().getFileThumbnailPath("vkh0001", L"../../../etc/passwd", out);
    EXPECT_EQ(out, root + L"/13800000000/file_thumbnails/vkh0001_.._.._.._etc_passwd.png");
    db().setDeviceThumbUrl("vkh0002", "http://cloud/x/..");
    // A URL ending in .. still yields a file whose parent is device_thumbnails.
    db().getDeviceThumbnailPath("vkh0002", out);
    EXPECT_EQ(GetParentPath(out, L'/'), root + L"/device_thumbnails");
    // A cache path is the account folder, file_cache, then the name with '/' replaced by '_'.
    // False means no file is cached there.
    EXPECT_FALSE(db().getFileCachePath(L"../../secret", out));
    EXPECT_EQ(out, root + L"/13800000000/file_cache/.._.._secret");
    EXPECT_FALSE(db().getFileCachePath(L"..", out));
    EXPECT_EQ(GetParentPath(out, L'/'), root + L"/13800000000/file_cache");
    // An empty name names the folder itself, which is not a cached file.
    EXPECT_FALSE(db().getFileCachePath(L"", out));
}

TEST_F(LocalPathsTest, CachedFileMatchesOnlyItsExactHash)
{
    std::wstring out;
    db().getFileCachePath(L"a.txt", out);
    // This writes a real file at the cache path so that isFileCached has content to hash.
    std::ofstream(std::filesystem::path(out)) << "hello";
    const std::string md5 = "5d41402abc4b2a76b9719d911017c592";
    EXPECT_TRUE(db().isFileCached(L"a.txt", md5, out));
    std::string upper = md5;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // The digest match is case-sensitive, so the uppercase form fails, as does the right digest
    // under another file name.
    EXPECT_FALSE(db().isFileCached(L"a.txt", upper, out));
    EXPECT_FALSE(db().isFileCached(L"b.txt", md5, out));
}
