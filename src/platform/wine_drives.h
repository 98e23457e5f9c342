// Windows drive letters as the game sees them.
//
// A game inside a Wine prefix sees the drives the prefix maps in its
// dosdevices folder ("c:" is normally a link to drive_c). Any thread; only
// reads the file system.
#pragma once

#include <filesystem>
#include <optional>

namespace pallax::platform {

// The folder that stands for drive `letter` (a-z, either case) of the game
// installed in gameDir: <prefix>/dosdevices/<letter>: when gameDir lies in a
// Wine prefix and that entry leads to a folder. nullopt when the game is not
// in a prefix or the prefix maps no such drive (a missing drive).
std::optional<std::filesystem::path> WindowsDriveFolder(const std::filesystem::path& gameDir, char letter);

}  // namespace pallax::platform
