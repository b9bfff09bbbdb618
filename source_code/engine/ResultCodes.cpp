// Result codes, device codes and the texts the user sees for them.

#include <cstdio>

#include "engine/ProcessHelper.h"
#include "quillmerecommon/TextConvert.h"

namespace {

// Pairs a result code with the text the user sees; several codes share one text, e.g. 2009 and
// 3013 both map to the same "file not found" text.
struct CodeText {
    int code;
    const wchar_t* text;
};

// Codes with a text of their own. 0, 2018 and 3008 give an empty text.
const CodeText kTexts[] = {
    {2, L"请检测网络连接"}, {3, L"数据解析失败"}, {6, L"当前网络无法连接NAS"},
    {7, L"NAS访问授权失效"}, {8, L"请确认是否有权限访问文件"}, {11, L"文件名称过长"}, {12, L"本地磁盘空间不足"},
    {13, L"设备返回的不是文件数据"}, {14, L"文件无法访问"}, {16, L"设备返回的数据过大"},
    {17, L"设备上的文件已更改"},
    {2000, L"未知请求"}, {3000, L"未知请求"}, {2001, L"grant类型无效"}, {2002, L"cookie无效"},
    {2003, L"oauth无效"}, {2004, L"请求token无效"}, {2005, L"路径无效"}, {3002, L"路径无效"},
    {2006, L"无效的文件hash"}, {2007, L"文件hash不匹配"}, {2008, L"存在相同文件"},
    {2009, L"未找到文件"}, {3013, L"未找到文件"}, {2010, L"未找到可用存储"}, {2016, L"未找到可用存储"},
    {2011, L"未知异常"}, {2012, L"可用空间不足"}, {2013, L"key无效"}, {2014, L"url无效"},
    {2015, L"请求参数无效"}, {2017, L"设备code码无效"}, {2019, L"绑定设备失败"},
    {2020, L"转让管理员失败"}, {3016, L"转让管理员失败"}, {2021, L"设置设备名称失败"},
    {2022, L"存在同名昵称"}, {2023, L"已存在绑定数据"}, {2024, L"格式后失败"}, {2025, L"设备无效"},
    {2026, L"不存在绑定数据"}, {2027, L"设备sn不匹配"}, {2028, L"存储盘挂载失败"},
    {2029, L"正在格式后存储盘"}, {2030, L"存储盘没有文件系统，请先格式后"}, {2031, L"post数据无效"},
    {2032, L"当前api不支持操作目录"}, {2034, L"存储盘需要格式化"}, {2035, L"没有操作权限"},
    {3015, L"没有操作权限"}, {2046, L"该路径下已存在同名标签"}, {2048, L"db操作失败，请您稍后重试"},
    {2049, L"请您设置有效的可用空间大小"}, {2050, L"您的可使用空间不足，请扩容或联系管理员"},
    {2051, L"校验管理员身份失败"}, {2052, L"删除文件失败"}, {2053, L"不支持将当前目录移动到其子目录下"},
    {2054, L"不支持将当前目录挂载到其子目录下"}, {2056, L"不支持不同路径下目录的合并"},
    {2057, L"创建目录失败"}, {3007, L"创建目录失败"}, {3019, L"创建目录失败"},
    {2058, L"已存在同名的目录别名"}, {2059, L"目标路径下已存在同名目录"}, {2060, L"分享链接已失效"},
    {2061, L"该NAS设备已经绑定了管理员"}, {2062, L"创建手机相簿失败"}, {2063, L"创建相册相簿失败"},
    {2064, L"上级路径不存在"}, {2065, L"当前操作目录不存在"}, {2066, L"目的路径不存在"},
    {2086, L"目的路径不存在"}, {2067, L"未找到该目录"}, {2068, L"该设备不可用，未找到有效SN"},
    {2069, L"设备和当前使用的存储硬盘不匹配，请先进行恢复出厂操作"}, {2070, L"正在下载固件"},
    {2071, L"固件下载失败"}, {2072, L"恢复出厂操作失败"}, {2073, L"当前设备已是最新系统"},
    {2074, L"重置标识为空，该设备无需进行重置"}, {2075, L"SN校验通过，该设备无需进行重置"},
    {2076, L"服务器返回数据为空"}, {2077, L"存储盘挂载错误，请尝试重启设备"}, {2078, L"用户尚未绑定设备"},
    {2079, L"写入数据库失败"}, {2080, L"上传文件失败"}, {3010, L"上传文件失败"},
    {2081, L"该人物和好友的对应关系已存在"}, {2082, L"不存在人物和我自己的对应关系"},
    {2083, L"该路径下已存在同名文件"}, {2084, L"将路人设置为好友失败"}, {2085, L"设置绑定关系失败"},
    {2087, L"服务端返回数据无效"}, {2088, L"操作数量已超过限制"}, {2089, L"创建临时记录文件失败"},
    {3001, L"不支持的请求方式"}, {3003, L"请求参数错误"}, {3004, L"绑定用户失败"}, {3005, L"已存在管理员"},
    {3006, L"解绑用户失败"}, {3009, L"存在同名文件"}, {3011, L"获取token失败"}, {3012, L"请求token无效"},
    {3014, L"请求用户id无效"}, {3017, L"文件重命名失败"}, {3018, L"请求的code不匹配"}, {3020, L"未找到目录"},
    {3021, L"没有转让权限"}, {3022, L"请求头中offset大于文件总大小"}, {3023, L"解密数据失败"},
    {3024, L"没有足够的存储空间"}, {3025, L"该用户已解绑"}, {3026, L"用户没有操作权限"},
};

// Scans kTexts from the start and returns the first matching text; a code not listed gives null,
// which lets nasErrorTextOf fall through to its HTTP-status and answer forms.
const wchar_t* textOf(int code) {
    for (const CodeText& t : kTexts)
        if (t.code == code) return t.text;
    return nullptr;
}

// The formatting buffer holds 2048 characters but formatting stops at 1024.
std::wstring cut(std::wstring s) {
    // Truncation keeps the first 1024 wide characters, e.g. a 1500-character text keeps characters
    // 0 to 1023; shorter texts pass unchanged.
    if (s.size() > 1024) s.resize(1024);
    return s;
}

// " (NAS:%d)%s" from the answer's "code" and "err_msg".
std::wstring nasForm(const Json::Value& answer) {
    // The number shown comes from the answer's own "code", not from the code nasErrorTextOf was
    // given; a missing code reads "(NAS:0)", and a missing or non-string err_msg adds nothing.
    int code = static_cast<int>(JsonInt(answer, "code", 0));
    return cut(L" (NAS:" + std::to_wstring(code) + L")" + Utf8ToWide(JsonText(answer, "err_msg")));
}

}  // namespace

// Reads an integer leniently: a bool gives 1 or 0, an int64 is returned as is, and an unsigned
// value too large for int64 gives INT64_MAX. A double is truncated toward zero, e.g. 3.9 to 3 and
// -2.5 to -2. NaN, strings, null, arrays, a missing key or a non-object v give the fallback.
std::int64_t JsonInt(const Json::Value& v, const char* key, std::int64_t fallback) {
    if (!v.isObject() || !v.isMember(key)) return fallback;
    const Json::Value& m = v[key];
    if (m.isBool()) return m.asBool() ? 1 : 0;
    if (m.isInt64()) return m.asInt64();
    if (m.isUInt64()) return INT64_MAX;  // beyond int64 (it is not isInt64)
    if (m.isDouble()) {
        double d = m.asDouble();
        // Only NaN compares unequal to itself.
        if (d != d) return fallback;
        // Doubles from 9.2e18 upward are clamped rather than cast, which keeps the cast below
        // within int64's range of about ±9.223e18.
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    return fallback;
}

// Yields the empty string unless v is an object whose key holds a string; numbers are not
// converted to text.
std::string JsonText(const Json::Value& v, const char* key) {
    if (!v.isObject() || !v.isMember(key)) return std::string();
    const Json::Value& m = v[key];
    return m.isString() ? m.asString() : std::string();
}

// Codes from 2000 to 2089 and from 3000 to 3026, both ends included, pass unchanged; anything
// else, e.g. 1999 or 2090, becomes NAS_CODE_UNKNOWN.
int normalizeNasCode(int code) {
    if ((code >= 2000 && code <= 2089) || (code >= 3000 && code <= 3026)) return code;
    return NAS_CODE_UNKNOWN;
}

std::wstring nasErrorTextOf(int code, const Json::Value& answer) {
    // Success and the two continue-at-offset codes give an empty text, so nothing is shown for
    // them.
    if (code == 0 || code == NAS_CODE_CONTINUE_AT_OFFSET || code == NAS_CODE_PC_CONTINUE_AT_OFFSET)
        return std::wstring();
    // A code with a table text never reads the answer, even if the answer carries its own message.
    if (const wchar_t* t = textOf(code)) return t;
    // The answer's "http_status" is shown, or 0 when it is missing.
    if (code == HTTP_RESULT_BAD_STATUS)
        return L"设备应答异常(HTTP " + std::to_wstring(JsonInt(answer, "http_status", 0)) + L")";
    // Example: an unlisted code with the answer {"code":2090,"err_msg":"x"} gives " (NAS:2090)x".
    return nasForm(answer);
}

// A missing or zero "code" gives the fixed refresh hint. Otherwise, e.g. with code 1019 and
// errorMsg "y", the text is the server prefix, "1019)", then "y", cut to 1024 characters. The
// message key here is "errorMsg", not the NAS answers' "err_msg".
std::wstring getCloudErrorText(const Json::Value& answer) {
    std::int64_t code = JsonInt(answer, "code", 0);
    if (code == 0) return L"请尝试刷新界面!";
    return cut(L"(服务器:" + std::to_wstring(code) + L")" + Utf8ToWide(JsonText(answer, "errorMsg")));
}

// `text` is overwritten entirely, so an empty result clears any earlier text.
void ProcessHelper::getNasErrorText(std::wstring& text, int code, const Json::Value& answer) {
    // A refused token is renewed by the request that met it, for its own
    // device and once (renewDeviceToken): asking every device of the account
    // again here would make each drop the token it just gave out.
    text = nasErrorTextOf(code, answer);
}
