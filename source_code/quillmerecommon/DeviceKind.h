#pragma once
// The kind of a device, read from its id: every place that asks goes through
// these, so the prefixes are written once.

#include <string_view>

// True for a PC-hosted device (its id begins with "vkp"); every other id is
// served as a hardware device.
inline bool IsPcHostedDevice(std::string_view deviceId) { return deviceId.starts_with("vkp"); }

// True for a hardware storage device (its id begins with "vkh").
inline bool IsHardwareDevice(std::string_view deviceId) { return deviceId.starts_with("vkh"); }
