#pragma once
// The windows that the device file services call, reached through UiHooks
// (each falls back to the engine's own behaviour when its slot is empty).

#include <string>

#include "helper/ProcessHelper/FileServiceRecords.h"

// DevicesTreeUI::getInstance()->requestChildFolders(device, node).
void UiDevicesTreeRequestChildFolders(const std::string& deviceId, const std::wstring& node);
// The engine's own requestChildFolders: a TreeChildrenRequest posted first
// in first out as TASK_LIST_TREE_CHILDREN.
void DefaultDevicesTreeRequestChildFolders(const std::string& deviceId, const std::wstring& node);
// SortMenuUI::getInstance()->getLabelViewSort; returns the ascending flag.
bool UiSortMenuGetLabelViewSort(int& sortType, bool& asc);
// NavigatorUI::getInstance()->getCurrentLocation().
BrowseLocation UiNavigatorGetCurrentLocation();
// VideoPlayer::getInstance()->initNetMedia(url).
bool UiVideoPlayerInitNetMedia(const std::string& url);

// The player's current item (written by the media preparation, read by the
// player's previous and next buttons).
void SetPlayerCurrentItem(const PlayerItem& item);
PlayerItem GetPlayerCurrentItem();
