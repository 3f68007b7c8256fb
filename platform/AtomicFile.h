#pragma once
// Whole-file replacement that never leaves a torn file: the new bytes go to
// a temporary file beside the target, which is synced and renamed over it.

#include <filesystem>
#include <string_view>

namespace platform {

// False, and the file untouched, on any failure. A symbolic link at path is
// followed: the file it points at is replaced and the link stays.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that an interrupted replacement of path left
// behind.
void RemoveStaleTemporaries(const std::filesystem::path& path);

}  // namespace platform
