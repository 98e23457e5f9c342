// Steam's text key-value files (libraryfolders.vdf, appmanifest_<id>.acf).
//
// The files belong to another program and may be damaged or hostile: the
// parser reads at most kVdfMaxBytes, nests at most kVdfMaxDepth blocks and
// keeps at most kVdfMaxNodes entries; anything beyond, or any malformed text,
// gives nullopt rather than a partial tree. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pallax::platform {

inline constexpr std::size_t kVdfMaxBytes = 1 << 20;
inline constexpr int kVdfMaxDepth = 16;
inline constexpr std::size_t kVdfMaxNodes = 20000;

// One "key" "value" pair, or one "key" { ... } block.
struct VdfNode {
  std::string key;
  std::string value;              // empty for a block
  std::vector<VdfNode> children;  // the block's entries
  bool block = false;
};

// The entries at the top level of a key-value text. Quoted and bare tokens,
// the escapes \\ \" \n \t, // comments and [$CONDITION] marks (skipped) are
// understood. nullopt for malformed text or text beyond the limits.
std::optional<std::vector<VdfNode>> ParseVdf(std::string_view text);

// The same for a file; nullopt when it cannot be read or is larger than kVdfMaxBytes.
std::optional<std::vector<VdfNode>> ReadVdfFile(const std::filesystem::path& file);

// The first entry named key (letter case ignored) among nodes.
const VdfNode* FindVdfChild(const std::vector<VdfNode>& nodes, std::string_view key);

// The library folders a libraryfolders.vdf lists: the "path" of each entry of
// its "libraryfolders" block, or, in the older layout, the value of each
// numbered entry. Only absolute paths are kept, in the file's order.
std::vector<std::filesystem::path> SteamLibraryPaths(const std::vector<VdfNode>& file);

// "appid" and "installdir" of an appmanifest_<id>.acf's "AppState" block.
struct SteamAppManifest {
  std::string appId;       // digits only
  std::string installDir;  // one folder name below steamapps/common
};
std::optional<SteamAppManifest> SteamManifestOf(const std::vector<VdfNode>& file);

}  // namespace pallax::platform
