#pragma once
// Task ids, queue modes, link groups and the names of the per-device queues.
// A task id names one kind of work and, with the same number, the message
// that carries its result to the dispatcher.

#include <cstdint>

// Fixed task ids (6100 and 6107 are not used).
constexpr int TASK_REFRESH_DEVICE_LIST = 6024;
constexpr int TASK_LOGIN = 6025;
constexpr int TASK_LOGIN_FAILED = 6026;
constexpr int TASK_LOGIN_SUCCEEDED = 6027;
constexpr int TASK_CONNECT_INFO = 6028;
constexpr int TASK_DEVICE_CONNECTING = 6029;
constexpr int TASK_DEVICE_OFFLINE = 6030;
constexpr int TASK_DEVICE_CONNECT_TIMEOUT = 6031;
constexpr int TASK_DEVICE_CONNECTED = 6032;
constexpr int TASK_DEVICE_STORAGE_INFO = 6033;
constexpr int TASK_DEVICE_CONNECT_ERROR = 6034;
constexpr int TASK_HELLO = 6035;
constexpr int TASK_GET_TOKEN = 6036;
constexpr int TASK_INIT_P2P = 6037;
constexpr int TASK_LIST_LABELS = 6038;
constexpr int TASK_LIST_LABEL_FILES = 6039;
constexpr int TASK_LIST_FOLDERS = 6040;
constexpr int TASK_LIST_FOLDER_FILES = 6041;
constexpr int TASK_LIST_TREE_CHILDREN = 6042;
constexpr int TASK_POLL_DEVICE_LIST = 6043;
constexpr int TASK_TRANSFER_TO_DEVICE = 6044;
constexpr int TASK_NAVIGATE = 6045;
constexpr int TASK_GET_PATH_INFO = 6046;
constexpr int TASK_PATH_INFO_RESULT = 6047;
constexpr int TASK_ADD_UPLOAD = 6048;
constexpr int TASK_ADD_DOWNLOAD = 6049;
constexpr int TASK_PARSE_UPLOAD_FOLDER = 6050;
constexpr int TASK_REFRESH_ENTRY = 6051;
constexpr int TASK_LOAD_TASK_PAGE = 6052;
constexpr int TASK_DELETE_FILE_TASKS = 6053;
constexpr int TASK_CALC_FILE = 6054;
constexpr int TASK_UPLOAD_FILE = 6055;
constexpr int TASK_CREATE_DOWNLOAD_FOLDER = 6056;
constexpr int TASK_DOWNLOAD_FILE = 6057;
constexpr int TASK_UPDATE_FILE_TASK = 6058;
constexpr int TASK_FILE_TASKS_ADDED = 6059;
constexpr int TASK_FETCH_TASK_ROWS = 6060;
constexpr int TASK_RELOAD_TASK_PAGE = 6061;
constexpr int TASK_PAUSE_FILE_TASKS = 6062;
constexpr int TASK_PAUSE_ALL = 6063;
constexpr int TASK_REMOVE_ALL = 6064;
constexpr int TASK_RUNNING_TASK_COUNT = 6065;
constexpr int TASK_NEW_FOLDER = 6066;
constexpr int TASK_REMOVE_FILE = 6067;
constexpr int TASK_DOWNLOAD_NAS_FILE_THUMBNAIL = 6068;
constexpr int TASK_WEAKHINT = 6069;
constexpr int TASK_NAS_FILE_OR_LABEL_OPERATION = 6070;
constexpr int TASK_PREPARE_MEDIA = 6071;
constexpr int TASK_PLAYER_IDLE_TIMER = 6072;
constexpr int TASK_RENAME_NAS_FILE_OR_LABEL = 6073;
constexpr int TASK_STOP_ALL = 6074;
constexpr int TASK_BROWSE_NORMAL_NAS_FILE = 6075;
constexpr int TASK_GET_DETAILS = 6076;
constexpr int TASK_LIST_FAILED = 6077;
constexpr int TASK_TREE_NODE_FAILED = 6078;
constexpr int TASK_USER_INFO = 6079;
constexpr int TASK_HEARTBEAT = 6080;
constexpr int TASK_LIST_PICKER_CHILDREN = 6081;
constexpr int TASK_DO_NAS_BACKUP = 6082;
constexpr int TASK_BACKUP_FILE_CHANGES = 6083;
constexpr int TASK_BACKUP_CALC_FILE = 6084;
constexpr int TASK_BACKUP_UPLOAD_FILE = 6085;
constexpr int TASK_BACKUP_SCAN_DONE = 6086;
constexpr int TASK_DELETE_BACKUP_TASKS = 6087;
constexpr int TASK_LOCATE_TASK = 6088;
constexpr int TASK_PAUSE_BACKUP_TASKS = 6089;
constexpr int TASK_PAUSE_ALL_BACKUPS = 6090;
constexpr int TASK_BACKUP_SCAN = 6091;
constexpr int TASK_UPDATE_BACKUP_ROW = 6092;
constexpr int TASK_UPDATE_BACKUP_TOTAL_INFO = 6093;
constexpr int TASK_PLAY_LOCAL_FILE = 6094;
constexpr int TASK_GET_BACKUP_TASK = 6095;
constexpr int TASK_BACKUP_DESTINATION = 6096;
constexpr int TASK_BACKUP_TASK_CREATED = 6097;
constexpr int TASK_GET_DEVICE_INFO = 6098;
constexpr int TASK_GET_REMOTE_DESKTOP_ADDRESS = 6099;
constexpr int TASK_DEVICE_THUMBNAIL = 6101;
constexpr int TASK_SHOW_TRAY_MENU = 6102;
constexpr int TASK_FILE_TASK_DEFERRED = 6103;
constexpr int TASK_AUTO_REUPLOAD = 6104;
constexpr int TASK_GET_WINDOW_LOCAL_PATH = 6105;
constexpr int TASK_CHECK_NEW_VERSION = 6106;
constexpr int TASK_NEW_VERSION_RESULT = 6108;
constexpr int TASK_DOWNLOAD_INSTALLER = 6109;
constexpr int TASK_INSTALLER_DOWNLOADED = 6110;
constexpr int TASK_INSTALLER_DOWNLOAD_FAILED = 6111;
constexpr int TASK_LOGOUT = 6112;
constexpr int TASK_PASTE_CHECK = 6113;
constexpr int TASK_ENGINE_TOAST = 6114;

constexpr int FIRST_FIXED_TASK_ID = 6024;
constexpr int LAST_FIXED_TASK_ID = 6114;
// Named queues get ids from here upward, in order of registration.
constexpr int FIRST_NAMED_TASK_ID = 7024;

// The second instance's message to the main window shares its number with a
// task id but goes to another window (so does the tray icon's callback
// message, TRAY_ICON_MESSAGE in ui/base/WindowBaseUI.h).
constexpr int SHELL_BACKUP_MESSAGE = 6025;

// Queue mode, carried to a worker at its start.
constexpr std::uint8_t QUEUE_MODE_COALESCING = 0;
constexpr std::uint8_t QUEUE_MODE_FIFO = 1;

// Link groups: only the result of the id posted or delivered last in a group
// reaches the UI.
constexpr int LINK_GROUP_NONE = 0;
constexpr int LINK_GROUP_MAIN_VIEW = 1;
constexpr int LINK_GROUP_NAVIGATOR = 2;
constexpr int LINK_GROUP_TASK_LIST = 3;

// Cloud account type of a bound storage device.
constexpr int ACCOUNT_TYPE_DEVICE = 100;

// Suffixes of the named queues. A queue name is the device id followed by the
// suffix, or the device id, "_", the backup id and the suffix.
namespace QueueSuffix {
inline constexpr const char* CONNECT_INFO = "connect_info";
inline constexpr const char* HELLO_LAN = "lan";
inline constexpr const char* HELLO_WAN = "wan";
inline constexpr const char* HELLO_P2P = "p2p";
inline constexpr const char* TOKEN = "token";
inline constexpr const char* INIT_P2P = "init_p2p";
inline constexpr const char* PARSE_UPLOAD_FOLDER = "_parse_upload_folder";
inline constexpr const char* REFRESH_ENTRY = "_refresh_entry";
inline constexpr const char* CALC_FILE = "_calc_file";
inline constexpr const char* UPLOAD_FILE = "_upload_file";
inline constexpr const char* CREATE_DOWNLOAD_FOLDER = "_create_download_folder";
inline constexpr const char* DOWNLOAD_FILE = "_download_file";
inline constexpr const char* DOWNLOAD_PUSHBACK = "_download_pushback";
inline constexpr const char* PAUSE_ALL = "_pause_all";
inline constexpr const char* REMOVE_ALL = "_remove_all";
inline constexpr const char* NEW_FOLDER = "_new_folder";
inline constexpr const char* REMOVE_FILE = "_remove_file";
inline constexpr const char* WEAKHINT = "_weakhint";
inline constexpr const char* NAS_FILE_OR_LABEL_OPERATION = "_nas_file_or_label_operation";
inline constexpr const char* RENAME_NAS_FILE_OR_LABEL = "_rename_nas_file_or_label";
inline constexpr const char* DEVICE_THUMBNAIL = "_device_thumbnail";
inline constexpr const char* AUTO_REUPLOAD = "_auto_reupload";
inline constexpr const char* BACKUP_DESTINATION = "_backup_destination";
inline constexpr const char* DO_NAS_BACKUP = "_do_nas_backup";
inline constexpr const char* BACKUP_CALC_FILE = "_backup_calc_file";
inline constexpr const char* BACKUP_UPLOAD_FILE = "_backup_upload_file";
inline constexpr const char* BACKUP_SCAN = "_backup_scan";
inline constexpr const char* UPDATE_BACKUP_TOTAL_INFO = "_update_backup_total_info";
}  // namespace QueueSuffix
