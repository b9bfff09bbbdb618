#pragma once
// Small files read and written whole: written through a temporary file
// beside the file, renamed over it, so a reader never sees half of one.

#include <sys/types.h>

#include <filesystem>
#include <string>

// The file's bytes; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& out);

// Makes `file` hold `text` with `mode` (its folder made when missing),
// unless it already does: then nothing is written. False when it could not
// be written (the file is then as it was).
bool WriteFileIfChanged(const std::filesystem::path& file, const std::string& text, mode_t mode);
