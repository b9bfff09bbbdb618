#pragma once
// Values the deployment supplies: the cloud service, the device API and the
// keys of the client. They come from "quillmere.conf" in the config folder
// (the application data root), one "name = value" per line ('#' starts a
// comment line), and each can be overridden by its environment variable.
// The defaults below are the values the simulated cloud and devices accept.
// None of these values is ever written to the log.

#include <string>

namespace qm_settings {

// name in quillmere.conf          environment variable               default
inline constexpr const char* kCloudBaseUrlKey = "cloud_base_url";             // QUILLMERE_CLOUD_URL
inline constexpr const char* kAppIdKey = "app_id";                            // QUILLMERE_APP_ID
inline constexpr const char* kAppSecretKey = "app_secret";                    // QUILLMERE_APP_SECRET
inline constexpr const char* kDeviceClientIdKey = "device_client_id";         // QUILLMERE_DEVICE_CLIENT_ID
inline constexpr const char* kDeviceClientPasswordKey = "device_client_password";  // QUILLMERE_DEVICE_CLIENT_PASSWORD
inline constexpr const char* kDeviceDesKeyKey = "device_des_key";             // QUILLMERE_DEVICE_DES_KEY
inline constexpr const char* kRememberedPasswordKeyKey = "remembered_password_key";  // QUILLMERE_REMEMBERED_PASSWORD_KEY
inline constexpr const char* kPublisherPublicKeyKey = "publisher_public_key_file";  // QUILLMERE_PUBLISHER_KEY_FILE
inline constexpr const char* kRemoteDesktopProgramKey = "remote_desktop_program";  // QUILLMERE_REMOTE_DESKTOP
inline constexpr const char* kBaiduFileMetasUrlKey = "baidu_filemetas_url";   // QUILLMERE_BAIDU_FILEMETAS_URL
inline constexpr const char* kGraphDriveItemsUrlKey = "graph_drive_items_url";  // QUILLMERE_GRAPH_ITEMS_URL
inline constexpr const char* kAppDownloadUrlKey = "app_download_url";        // QUILLMERE_APP_DOWNLOAD_URL

// Cloud account service base URL, without a trailing slash.
inline constexpr const char* kDefaultCloudBaseUrl = "http://127.0.0.1:18080";
// Application id of the request signature: 16 ASCII letters and digits.
inline constexpr const char* kDefaultAppId = "qmdesktop0000001";
// Application secret of the request signature: 32 lower-case hex digits.
inline constexpr const char* kDefaultAppSecret = "5f2b7c1e9a4d4c0b8e6f3a2d1c0b9e8f";
// Device-API client id and client password: 16 ASCII letters and digits each.
inline constexpr const char* kDefaultDeviceClientId = "qmclient00000001";
inline constexpr const char* kDefaultDeviceClientPassword = "qmclientpass0001";
// Device-API DES key (the first 8 bytes are used) that decrypts the session
// key of a PC-hosted device.
inline constexpr const char* kDefaultDeviceDesKey = "QmDevKey";
// Key of the remembered password: 13 ASCII letters and digits.
inline constexpr const char* kDefaultRememberedPasswordKey = "QmRememberKey";
// PEM file with the publisher's public key that verifies the detached
// signature of a downloaded installer. No default: without a configured key
// every installer is refused.
inline constexpr const char* kDefaultPublisherPublicKeyFile = "";
// Remote-desktop program, started with "/v:host:port".
inline constexpr const char* kDefaultRemoteDesktopProgram = "xfreerdp";
// File-metadata request of the Baidu Netdisk open platform; the request goes
// on with "&fsids=[".
inline constexpr const char* kDefaultBaiduFileMetasUrl =
    "https://pan.baidu.com/rest/2.0/xpan/multimedia?method=filemetas";
// Drive items of Microsoft Graph; the request goes on with the item id and
// "/content".
inline constexpr const char* kDefaultGraphDriveItemsUrl = "https://graph.microsoft.com/v1.0/me/drive/items/";
// Where the mobile app is downloaded: the address the app QR window's code
// holds (the simulated cloud's page).
inline constexpr const char* kDefaultAppDownloadUrl = "http://127.0.0.1:18080/app/download";

}  // namespace qm_settings

std::string GetCloudBaseUrl();
std::string GetAppId();
std::string GetAppSecret();
std::string GetDeviceClientId();
std::string GetDeviceClientPassword();
std::string GetDeviceDesKey();
// The remembered-password key (REMEMBERED_PASSWORD_KEY).
std::string GetRememberedPasswordKey();
std::string GetPublisherPublicKeyFile();
std::string GetRemoteDesktopProgram();
std::string GetBaiduFileMetasUrl();
std::string GetGraphDriveItemsUrl();
std::string GetAppDownloadUrl();

// Whether the account's secrets may be sent to this cloud base URL: an
// "https://" address, or an "http://" one on this machine (127.0.0.0/8,
// "localhost", "[::1]": the simulated cloud of a test or a trial run). Any
// other address, and one with user information before its host, is refused.
bool IsCloudUrlAllowed(const std::string& url);

// Replaces the cloud base URL for this process (tests); a trailing slash is
// dropped. An empty text returns to the file/environment/default value.
void SetCloudBaseUrl(const std::string& url);
// Replaces any setting by its name in quillmere.conf for this process; an
// empty value removes the replacement.
void SetImplementerSetting(const std::string& name, const std::string& value);
// Forgets the values read from quillmere.conf so the next getter reads the
// file again (tests that write their own file).
void ReloadImplementerSettings();
