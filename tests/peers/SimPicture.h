// Small real pictures the simulated cloud serves (the account's avatar, the
// devices' pictures):
// PNG files that any decoder reads, each carrying a text marker so tests
// can tell which file they got.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qmsim {

// An RGBA PNG of w x h pixels, each pixel's colour (0xAARRGGBB) from `pixel`,
// with `marker` in a "Comment" text chunk.
std::string MakePng(int w, int h, const std::function<std::uint32_t(int x, int y)>& pixel, const std::string& marker);

// The account's avatar: a head and shoulders on a blue ground, 64 x 64.
std::string AvatarPng(const std::string& marker);

// A device's own picture, 64 x 64: a box with two lights (hardware) or a
// screen on a stand (PC).
std::string DevicePng(bool pc, const std::string& marker);

}  // namespace qmsim
