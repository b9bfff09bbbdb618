#pragma once
// The whole content of a file as bytes ("" when it cannot be read).

#include <filesystem>
#include <fstream>
#include <string>

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    // Read in large blocks, not a character at a time: the transfer tests
    // read back files of tens of MiB, and a sanitizer makes every
    // character's step costly.
    std::string bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) bytes.append(block, static_cast<std::size_t>(in.gcount()));
    return bytes;
}
