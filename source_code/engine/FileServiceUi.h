#pragma once
// What the device file services need of the windows: the navigator's place
// and the player, through UiHooks (each falls back to the engine's own
// behaviour when its slot is empty), and the engine's own stand-ins for the
// destination tree and the sort menu.

#include <string>

#include "engine/FileServiceRecords.h"

class ProcessHelper;

// A tree node's children asked for again: a TreeChildrenRequest posted on
// `engine` first in first out as TASK_LIST_TREE_CHILDREN (its result reaches
// every tree).
void UiDevicesTreeRequestChildFolders(ProcessHelper& engine, const std::string& deviceId, const std::wstring& node);
// The user's stored label-view sort; returns the ascending flag.
bool UiSortMenuGetLabelViewSort(int& sortType, bool& asc);
// NavigatorUI::getInstance()->getCurrentLocation().
BrowseLocation UiNavigatorGetCurrentLocation();
// VideoPlayer::getInstance()->initNetMedia(url).
bool UiVideoPlayerInitNetMedia(const std::string& url);

// The player's current item of the process's engine (written by the media
// preparation, read by the player's previous and next buttons, which ask
// their context's engine: ProcessHelper::fileServices).
void SetPlayerCurrentItem(const PlayerItem& item);
PlayerItem GetPlayerCurrentItem();
