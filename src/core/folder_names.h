// The names in one folder, read the cheap way: one pass over the folder,
// each entry with the type the listing itself gives, no look at the entries
// one by one. For scans over folders of thousands of files.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace pallax {

// Calls visit(name, type) for every entry of folder except "." and "..".
// type is what the entry is without following it (regular, directory or
// symlink), or file_type::none when the file system does not tell or it is
// another kind: such a name needs a look of its own. False when the folder
// cannot be opened or read to its end (the names seen so far were visited).
bool ForEachFolderName(const std::filesystem::path& folder,
                       const std::function<void(std::string_view name, std::filesystem::file_type type)>& visit);

// Removes folder with everything below it, as std::filesystem::remove_all
// does (links are removed, never followed; a missing folder is no error),
// with one read per folder and no look at entries whose type the listing
// tells. ec holds the first failure; what could be removed is gone.
void RemoveTree(const std::filesystem::path& folder, std::error_code& ec);

}  // namespace pallax
