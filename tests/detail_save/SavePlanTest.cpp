// What 确定 makes of the items and the destination, case by case.
#include "save/SavePlan.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include "support/ParseJson.h"

namespace {

std::string compact(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v);
}

// Parses each JSON text with J, giving the list of items that planSave takes.
std::vector<Json::Value> items(std::initializer_list<const char*> texts)
{
    std::vector<Json::Value> out;
    for (const char* t : texts) out.push_back(J(t));
    return out;
}

TEST(SavePlanTest, AHundredItemsPassAndOneMoreIsRefused)
{
    // The boundary case: exactly 100 items still plan a copy, and the 101st makes the same call
    // TooManyItems. The source and destination are both "vkh1", so a plan that passes is a copy
    // inside one device.
    std::vector<Json::Value> many(100, J(R"({"file_id":1})"));
    EXPECT_EQ(planSave("vkh1", many, false, "vkh1", L"5").kind, SavePlan::CopyInsideDevice);
    many.push_back(J(R"({"file_id":2})"));
    EXPECT_EQ(planSave("vkh1", many, false, "vkh1", L"5").kind, SavePlan::TooManyItems);
}

TEST(SavePlanTest, ACopyInsideOneDeviceKeysItemsByIdOrSingleBackslashPath)
{
    // The two label_id 12 entries become one map key, and the string "-3" becomes the key L"-3".
    // With the folders flag true, each key maps to false.
    const SavePlan hw = planSave("vkh1", items({R"({"label_id":12})", R"({"label_id":"-3"})", R"({"label_id":12})"}),
                                 true, "vkh1", L"40");
    ASSERT_EQ(hw.kind, SavePlan::CopyInsideDevice);
    EXPECT_EQ(hw.copy.facc_id, "vkh1");
    EXPECT_EQ(hw.copy.destination, L"40");
    EXPECT_TRUE(hw.copy.is_copy);
    EXPECT_EQ(hw.copy.suppress_result, 1);
    EXPECT_TRUE(hw.copy.source_parent.empty());
    EXPECT_EQ(hw.copy.items, (std::map<std::wstring, bool>{{L"12", false}, {L"-3", false}}));

    // With the folders flag false, the item is keyed by file_id (5000) rather than by its label_id
    // 9, and it maps to true.
    const SavePlan files = planSave("vkh1", items({R"({"file_id":5000,"label_id":9})"}), false, "vkh1", L"40");
    EXPECT_EQ(files.copy.items, (std::map<std::wstring, bool>{{L"5000", true}}));

    // The raw text holds eight and then four backslashes, so JSON yields D: followed by four
    // backslashes, then a, then two backslashes and b.txt. The key collapses each run of
    // backslashes to one, giving D:\a\b.txt.
    const SavePlan pc = planSave("vkp1", items({R"({"path":"D:\\\\\\\\a\\\\b.txt"})"}), false, "vkp1", L"D:\\c");
    ASSERT_EQ(pc.kind, SavePlan::CopyInsideDevice);
    EXPECT_EQ(pc.copy.items, (std::map<std::wstring, bool>{{L"D:\\a\\b.txt", true}}));
}

TEST(SavePlanTest, TransfersBetweenDevicesByKindOfEachSide)
{
    // Each row gives the input to planSave and the plan it must produce. The transfer fields and
    // the "array" are checked only for TransferBetweenDevices; for other kinds, "null" and zeros
    // are never read.
    struct Case {
        const char* what;
        const char* source;
        const char* item;
        bool folders;
        const char* destination;
        const wchar_t* destinationId;
        SavePlan::Kind kind;
        int mode;
        long long toId;
        const wchar_t* toPath;
        const char* array;
    };
    // The first row's destination id 9223372036854775807 is the largest 64-bit value and must come
    // through whole in to_id. 9999999999999999999 overflows and "5x" is not a number, so both give
    // Nothing, as do an unknown id kind and an empty destination. Between hardware and PC-hosted,
    // folders get size 0 and type 1, while PC-hosted to PC-hosted keeps is_dir 1 and gets type 2.
    const Case cases[] = {
        {"PC-hosted to hardware", "vkp1",
         R"({"name":"\\u62a5\\u544a.txt","path":"D:\\\\\\\\x\\\\\\\\r.txt","is_dir":0,"size":7,"file_id":3})", false,
         "vkh1", L"9223372036854775807", SavePlan::TransferBetweenDevices, TRANSFER_MODE_TO_LABEL,
         9223372036854775807LL, L"",
         R"([{"is_dir":0,"name":"报告.txt","path":"D:\\x\\r.txt","size":7,"type":1}])"},
        {"hardware folders to PC-hosted", "vkh1", R"({"label_id":12,"owner_id":4,"name":"相册","file_size":9})", true,
         "vkp1", L"D:\\in", SavePlan::TransferBetweenDevices, TRANSFER_MODE_TO_PATH, 0, L"D:\\in",
         R"([{"from_time":0,"id":12,"is_dir":true,"name":"相册","owner_id":4,"path":"","size":0,"to_time":0,"type":1}])"},
        {"hardware files to PC-hosted", "vkh1", R"({"file_id":5000,"user_id":4,"file_name":"a.jpg","file_size":9})",
         false, "vkp1", L"D:\\in", SavePlan::TransferBetweenDevices, TRANSFER_MODE_TO_PATH, 0, L"D:\\in",
         R"([{"from_time":0,"id":5000,"is_dir":false,"name":"a.jpg","owner_id":4,"path":"","size":9,"to_time":0,"type":1}])"},
        {"PC-hosted to PC-hosted", "vkp1", R"({"name":"b","path":"E:\\\\b","is_dir":1,"size":0})", true, "vkp2",
         L"D:\\in", SavePlan::TransferBetweenDevices, TRANSFER_MODE_TO_PATH, 0, L"D:\\in",
         R"([{"from_time":0,"id":0,"is_dir":1,"name":"b","owner_id":0,"path":"E:\\b","size":0,"to_time":0,"type":2}])"},
        {"two hardware devices", "vkh1", R"({"file_id":1})", false, "vkh2", L"5", SavePlan::HardwareToHardware, 0, 0,
         L"", "null"},
        {"a destination label that is not a number", "vkp1", R"({"path":"D:\\a"})", false, "vkh1", L"5x",
         SavePlan::Nothing, 0, 0, L"", "null"},
        {"a destination label beyond 64 bits", "vkp1", R"({"path":"D:\\a"})", false, "vkh1", L"9999999999999999999",
         SavePlan::Nothing, 0, 0, L"", "null"},
        {"a destination of no known kind", "vkh1", R"({"file_id":1})", false, "abc1", L"5", SavePlan::Nothing, 0, 0,
         L"", "null"},
        {"no destination chosen", "vkp1", R"({"path":"D:\\a"})", false, "", L"", SavePlan::Nothing, 0, 0, L"", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SavePlan plan = planSave(c.source, items({c.item}), c.folders, c.destination, c.destinationId);
        // ASSERT inside the loop ends the whole test at the first wrong kind, and SCOPED_TRACE
        // names the row.
        ASSERT_EQ(plan.kind, c.kind);
        if (c.kind != SavePlan::TransferBetweenDevices) continue;
        EXPECT_EQ(plan.transfer.source_facc_id, c.source);
        EXPECT_EQ(plan.transfer.destination_facc_id, c.destination);
        EXPECT_EQ(plan.transfer.transfer_mode, c.mode);
        EXPECT_EQ(plan.transfer.to_id, c.toId);
        EXPECT_EQ(plan.transfer.to_path, c.toPath);
        // Comparing the serialised forms checks every field of every element at once, key order
        // included.
        EXPECT_EQ(compact(plan.transfer.items), compact(J(c.array)));
    }
}

}  // namespace
