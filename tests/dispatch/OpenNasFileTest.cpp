// Which way a device file is opened and the job that fetches it, from the
// item as the device listed it.
#include "ui_routines/OpenNasFile.h"

#include "support/ParseJson.h"

#include <gtest/gtest.h>

namespace {

// Each case's item text goes through ParseJson before it reaches PlanNasFileOpening.
const auto J = ParseJson;

TEST(OpenNasFileTest, KindAndJobFromTheListedItem)
{
    // A case gives the device id, the item as listed, and the expected kind; id, name and
    // cloud-link flag are checked only when the kind is not Nothing.
    struct Case {
        const char* device;
        const char* item;
        NasFileOpening::Kind kind;
        const wchar_t* id;
        const wchar_t* name;
        // This is the expected use_cloud_drive_link. Only the x.mp4 case expects true, where
        // is_exists_in_nas is false and is_exists_in_thirty is true.
        bool outside;
    };
    // "vkh" items use file_id and file_name, "vkp" items use path and name. The path
    // D:\\\\\\\\docs in the raw text reads as four backslashes after JSON decoding and becomes a
    // single backslash in the job. A lone backslash, as in E:\v.mkv, stays as it is. The kind
    // follows the extension whatever its case, so a.MP3 plans as Music.
    const Case cases[] = {
        {"vkh1", R"({"file_id":12,"file_name":"a.MP3","hash":"h","file_size":5})", NasFileOpening::Music, L"12", L"a.MP3", false},
        {"vkh1", R"({"file_id":"13","file_name":"x.mp4","is_exists_in_nas":false,"is_exists_in_thirty":true})",
         NasFileOpening::Movie, L"13", L"x.mp4", true},
        {"vkh1", R"({"file_id":14,"file_name":"report.pdf","is_exists_in_nas":true,"is_exists_in_thirty":true})",
         NasFileOpening::Cached, L"14", L"report.pdf", false},
        // Flags that are not booleans set nothing.
        {"vkh1", R"({"file_id":15,"file_name":"n.txt","is_exists_in_nas":0,"is_exists_in_thirty":"true"})",
         NasFileOpening::Cached, L"15", L"n.txt", false},
        {"vkp1", R"({"path":"D:\\\\\\\\docs\\\\a.doc","name":"a.doc","size":3})", NasFileOpening::Cached, L"D:\\docs\\a.doc",
         L"a.doc", false},
        {"vkp1", R"({"path":"D:\\\\m\\\\\u6b4c.flac","name":"\u6b4c.flac"})", NasFileOpening::Music, L"D:\\m\\歌.flac",
         L"歌.flac", false},
        // A name whose text holds the escape itself.
        {"vkp1", R"({"path":"E:\\v.mkv","name":"\\u89c6\\u9891.mkv"})", NasFileOpening::Movie, L"E:\\v.mkv",
         L"视频.mkv", false},
        // Nothing to fetch: no id, a negative or non-numeric id, no name.
        {"vkh1", R"({"file_name":"a.txt"})", NasFileOpening::Nothing, L"", L"", false},
        {"vkh1", R"({"file_id":-1,"file_name":"a.txt"})", NasFileOpening::Nothing, L"", L"", false},
        {"vkh1", R"({"file_id":"1 OR 1","file_name":"a.txt"})", NasFileOpening::Nothing, L"", L"", false},
        {"vkh1", R"({"file_id":3})", NasFileOpening::Nothing, L"", L"", false},
        {"vkp1", R"({"name":"a.txt"})", NasFileOpening::Nothing, L"", L"", false},
    };
    for (const Case& c : cases) {
        const NasFileOpening plan = PlanNasFileOpening(c.device, J(c.item));
        EXPECT_EQ(plan.kind, c.kind) << c.item;
        // A Nothing plan carries no job worth checking.
        if (plan.kind == NasFileOpening::Nothing) continue;
        // facc_id carries the device id unchanged.
        EXPECT_EQ(plan.job.facc_id, c.device);
        EXPECT_EQ(plan.job.file_id, c.id) << c.item;
        EXPECT_EQ(plan.job.file_name, c.name) << c.item;
        EXPECT_EQ(plan.job.use_cloud_drive_link, c.outside) << c.item;
    }
    // A numeric file_id of 12 reaches the file record as the text "12", beside the hash and the
    // byte count.
    const NasFileOpening hw = PlanNasFileOpening("vkh1", J(R"({"file_id":12,"file_name":"a.bin","hash":"h","file_size":5})"));
    EXPECT_EQ(hw.job.file.nasFileId, "12");
    EXPECT_EQ(hw.job.file.fileHash, "h");
    EXPECT_EQ(hw.job.file.fileBytes, 5);
    // The "vkp" record holds the path with its backslashes collapsed, and type 1.
    const NasFileOpening pc = PlanNasFileOpening("vkp1", J(R"({"path":"C:\\\\a.bin","name":"a.bin","size":7})"));
    EXPECT_EQ(pc.job.file.nasFilePath, L"C:\\a.bin");
    EXPECT_EQ(pc.job.file.type, 1);
    EXPECT_EQ(pc.job.file.fileBytes, 7);
}

}  // namespace
