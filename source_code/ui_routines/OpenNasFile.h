// How a device file is opened (OpenNasFile): the job
// built from the item as the device listed it, and whether it goes to the
// player (music, video by extension, any case) or through the local cache.
#pragma once

#include "engine/FileServiceRecords.h"

#include <json/value.h>

#include <string>

class ProcessHelper;

struct NasFileOpening {
    enum Kind { Nothing, Music, Movie, Cached };
    Kind kind = Nothing;  // Nothing: no usable id or name
    OpenFileJob job;      // device id, file id or path, name, outside-storage flag, file
};
NasFileOpening PlanNasFileOpening(const std::string& deviceId, const Json::Value& item);

// Opens a file of a device as it was listed (NasFile or PcItem) with
// `engine` (the caller's context's): music and video go to the player from
// their download address; any other file is fetched into the cache first,
// then opened (RoutineResultHandlers::openCachedFile).
void OpenNasFile(ProcessHelper& engine, const std::string& deviceId, const Json::Value& item);
