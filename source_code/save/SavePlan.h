// What 确定 of the save window does with the items and the chosen
// destination: a copy inside the source device, a transfer between two
// devices, or a refusal. Decided apart from the window so that every case
// can be checked without posting anything.
#pragma once

#include "engine/FileServiceRecords.h"

#include <json/value.h>

#include <string>
#include <vector>

// At most this many items go in one operation.
constexpr std::size_t kMaxSaveItems = 100;

struct SavePlan {
    enum Kind {
        Nothing,          // a pair of devices nothing is known for
        TooManyItems,     // error toast, nothing posted
        HardwareToHardware,  // message box, nothing posted
        CopyInsideDevice, // `copy` on the source device's operation queue
        TransferBetweenDevices,  // `transfer` as TASK_TRANSFER_TO_DEVICE
    };
    Kind kind = Nothing;
    NasOperationJob copy;
    DeviceTransferJob transfer;
};

SavePlan planSave(const std::string& sourceDeviceId, const std::vector<Json::Value>& items, bool itemsAreFolders,
                  const std::string& destinationDeviceId, const std::wstring& destinationId);
