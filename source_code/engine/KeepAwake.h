#pragma once
// Keeping the PC awake while automatic backups upload, in place of
// SetThreadExecutionState. The backend is replaceable: the default holds a
// logind idle/sleep inhibitor (through the "systemd-inhibit" program) while
// ES_SYSTEM_REQUIRED is set, and only logs where that program is missing;
// tests install a recorder.

#include <cstdint>

constexpr std::uint32_t ES_SYSTEM_REQUIRED = 0x00000001u;
constexpr std::uint32_t ES_CONTINUOUS = 0x80000000u;

using KeepAwakeBackend = void (*)(std::uint32_t flags);

// Applies `flags` (ES_CONTINUOUS alone releases). Returns the previous flags.
std::uint32_t SetThreadExecutionState(std::uint32_t flags);
// Null restores the default backend.
void SetKeepAwakeBackend(KeepAwakeBackend backend);
