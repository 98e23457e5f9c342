// Loading the catalogue files: category lists and the two mod lists, and the
// id of the mod selected in the browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

// Which of "Categorys_Server.txt" and "SC.txt" arrived when they were
// downloaded ahead (FetchCategoryLists).
struct CategoryDownloads {
  bool categories = false;
  bool singleCategories = false;
};
// Downloads both into DataDir over the main connection. Any thread: it
// touches neither the shared state nor the windows.
CategoryDownloads FetchCategoryLists(AppContext& ctx);

// Downloads "Categorys_Server.txt" and "SC.txt" into DataDir over the main
// connection (a failed download is logged and the last local copy is used),
// loads SC.txt into SingleCategories and the category list into CategoryList
// and the category group. Fails when the local category list is missing.
// With ahead, the downloads happened already and only their outcome counts.
// User-interface thread.
Status LoadCategories(AppContext& ctx, CatalogueHost& host, const CategoryDownloads* ahead = nullptr);

// Downloads "Modlist_Server.txt" into DataDir and loads ServerModList.
Status LoadServerModList(AppContext& ctx);
// The same without touching the shared state: downloads "Modlist_Server.txt"
// into dataDir over the main connection and returns its lines. Any thread
// (the connection's lock is taken for the transfer).
Result<LineList> FetchServerModList(AppContext& ctx, const fs::path& dataDir);

// Loads the local mod list (LocalModListPath) into LocalModList; when it is
// missing, first copies DataDir + "Modlist_Server.txt" to DataDir + "Modlist_Local.txt".
// A server list whose last line has no line end is not copied: LocalModList
// is then empty and no file is written.
Status LoadLocalModList(AppContext& ctx);

// The id of the mod list line whose display name is entry and whose category
// is category; the last matching line wins; nullopt without a match (the
// caller then keeps SelectedMod as it is).
std::optional<std::string> ModIdForSelection(const LineList& localModList, std::string_view entry,
                                             std::string_view category);

}  // namespace pallax
