/*
 * Brings the catalogue text files from the server into the data folder and turns them into the
 * line lists held in the shared state. Each download goes to disk first and is then loaded from
 * there, so the files also serve later steps. On a first run the server mod list has to be fetched
 * before the local one is loaded, because the local file starts as a copy of it.
 */
#include "catalogue/catalogue_files.h"

#include <system_error>

#include "catalogue/fields.h"
#include "catalogue/mirror.h"
#include "core/paths.h"
#include "remote/server.h"
#include "remote/server_files.h"

namespace pallax {

CategoryDownloads FetchCategoryLists(AppContext& ctx) {
  const fs::path& dataDir = ctx.state.DataDir;
  CategoryDownloads done;
  done.categories = DownloadFile(ctx.mainConn, kCategoryListFile, dataDir / kCategoryListFile).ok();
  done.singleCategories = DownloadFile(ctx.mainConn, kSingleCategoriesFile, dataDir / kSingleCategoriesFile).ok();
  return done;
}

Status LoadCategories(AppContext& ctx, CatalogueHost& host, const CategoryDownloads* ahead) {
  const fs::path& dataDir = ctx.state.DataDir;
  const fs::path categories = dataDir / kCategoryListFile;
  const bool categoriesArrived =
      ahead != nullptr ? ahead->categories : DownloadFile(ctx.mainConn, kCategoryListFile, categories).ok();
  if (!categoriesArrived) ctx.log.AddLogLine(std::string("ERROR: Download ") + kCategoryListFile);

  const fs::path single = dataDir / kSingleCategoriesFile;
  bool scLoaded = false;
  const bool singleArrived =
      ahead != nullptr ? ahead->singleCategories : DownloadFile(ctx.mainConn, kSingleCategoriesFile, single).ok();
  // Unlike the category list below, an older copy on disk is not read after a failed download:
  // SingleCategories then keeps its previous value.
  if (singleArrived) {
    LineList list;
    if (list.Load(single).ok()) {
      ctx.state.SingleCategories = std::move(list);
      scLoaded = true;
    }
  }
  if (!scLoaded) ctx.log.AddLogLine(std::string("ERROR: Download ") + kSingleCategoriesFile);

  LineList list;
  // Returning here leaves CategoryList and the host's categories unchanged, though
  // SingleCategories may already be replaced.
  if (auto st = list.Load(categories); !st.ok()) return st;
  ctx.state.CategoryList = list;
  host.SetCategories(list);
  return {};
}

Status LoadServerModList(AppContext& ctx) {
  Result<LineList> list = FetchServerModList(ctx, ctx.state.DataDir);
  if (!list.ok()) return list.error();
  // Reached only after both download and load succeeded, so a failure keeps the previous list.
  ctx.state.ServerModList = std::move(list).value();
  return {};
}

Result<LineList> FetchServerModList(AppContext& ctx, const fs::path& dataDir) {
  const fs::path local = dataDir / kServerModListFile;
  if (auto st = DownloadFile(ctx.mainConn, kServerModListFile, local); !st.ok()) return st.error();
  LineList list;
  if (auto st = list.Load(local); !st.ok()) return st.error();
  return list;
}

Status LoadLocalModList(AppContext& ctx) {
  const fs::path& dataDir = ctx.state.DataDir;
  fs::path local = LocalModListPath(dataDir);
  std::error_code ec;
  if (!fs::exists(local, ec)) {
    // A server list cut off inside a line is no catalogue: it never becomes
    // the local list (the update says so and stops).
    LineList server;
    // A server list that cannot be loaded falls through to the copy, whose error code then reports
    // the problem.
    if (server.Load(dataDir / kServerModListFile).ok() && server.endsInsideLine()) {
      ctx.state.LocalModList = LineList();
      // Success can therefore come with an empty list.
      return {};
    }
    fs::copy_file(dataDir / kServerModListFile, local, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      return MakeError(std::string("Cannot copy ") + kServerModListFile + " to " + PathText(local) + ": " +
                       ec.message());
    }
  }
  LineList list;
  if (auto st = list.Load(local); !st.ok()) return st;
  ctx.state.LocalModList = std::move(list);
  return {};
}

std::optional<std::string> ModIdForSelection(const LineList& localModList, std::string_view entry,
                                             std::string_view category) {
  std::optional<std::string> id;
  for (const auto& line : localModList) {
    auto f = SplitFields(line);
    if (f.size() < 3) continue;
    // Fields are name, id, category. There is no early exit: with A/7/Maps followed by A/9/Maps,
    // selecting A in Maps gives 9.
    if (f[0] == entry && f[2] == category) id = f[1];
  }
  return id;
}

}  // namespace pallax
