/*
 * Checks, edits and saves the two category lists that sit on the FTP server.
 * PressSaveCategoryLists checks the page's lists on the calling thread, then hands a worker the
 * connection, the save and the report back to the window. SaveCategoryLists downloads fresh
 * copies, runs an edit callback on them, validates the result and writes the files one after the
 * other. The edit built by ReplaceCategoryLists and the comparison inside each write both refuse
 * to overwrite lists that differ from those the caller saw. Shared state changes only after a
 * successful save, on the user-interface thread.
 */
#include "admin/category_lists.h"

#include <system_error>

#include "admin/admin_host.h"
#include "catalogue/fields.h"
#include "core/encoding.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

// Folds letter case the way a user reads names: Latin, Greek and Cyrillic
// letters ("Прицелы" and "ПРИЦЕЛЫ" are one category).
std::string CaseFolded(const std::string& utf8) { return FoldCase(utf8); }

std::optional<std::string> CheckName(const std::string& name, const char* what) {
  if (name.empty()) return std::string("An empty line is not a ") + what + ": remove it.";
  for (char c : name) {
    if (c == ',' || c == '"' || c == '\'') {
      return std::string("The ") + what + " \"" + name +
             "\" contains , or \" or ': mod lists are split at these characters, so no name may hold them.";
    }
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as "П" would be
    // negative there, fall below 0x20 and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::string("The ") + what + " \"" + name + "\" contains a control character.";
    }
  }
  return std::nullopt;
}

// Compares each name with those before it, so the message quotes the earlier spelling first: for
// "Scopes", "Optics", "scopes" the match comes at i = 2, j = 0 and names "Scopes", then "scopes".
std::optional<std::string> CheckNoDuplicates(const std::vector<std::string>& names, const char* what) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (CaseFolded(names[i]) == CaseFolded(names[j])) {
        return std::string("The ") + what + " \"" + names[j] + "\" is listed twice (as \"" + names[j] + "\" and \"" +
               names[i] + "\"): names are told apart without regard to case.";
      }
    }
  }
  return std::nullopt;
}

// Exact comparison, unlike the duplicate check: "scopes" does not match a listed "Scopes".
bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Carries over the encoding of the list being replaced, so a save changes the names but not how
// the file is encoded.
LineList LinesOf(const std::vector<std::string>& names, const LineList& like) {
  LineList lines(names);
  lines.set_encoding(like.encoding());
  return lines;
}

// Downloads a file into the admin folder; a missing file gives an empty list.
Result<LineList> FreshList(FtpConnection& conn, const std::string& name, const fs::path& folder) {
  const fs::path local = folder / name;
  LineList lines;
  if (Status got = DownloadFile(conn, name, local); !got.ok()) {
    if (got.error().code == kFtpFileMissing) {
      // Only a refused SIZE says the file is absent; a broken connection is the error it is.
      const Result<std::int64_t> size = ServerFileSize(conn, name);
      // A negative size means the file is absent, which counts as an empty list so that a first
      // save can start from nothing. In other cases the original download error is returned.
      if (size.ok() && size.value() < 0) return lines;
    }
    return got.error();
  }
  if (Status loaded = lines.Load(local); !loaded.ok()) return loaded.error();
  return lines;
}

// Puts the line break before each entry, because the text is appended directly to the sentence
// that introduces it.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += "\n" + l;
  return text;
}

}  // namespace

// The single names need no character check of their own: each must equal a category that has
// already passed CheckName. They can still repeat, hence the last check.
std::optional<std::string> CheckCategoryLists(const CategoryLists& lists) {
  for (const auto& name : lists.categories) {
    if (auto problem = CheckName(name, "category")) return problem;
  }
  if (auto problem = CheckNoDuplicates(lists.categories, "category")) return problem;
  for (const auto& name : lists.single) {
    if (!Contains(lists.categories, name)) {
      return "\"" + name + "\" is not a category: only a listed category can be a single category.";
    }
  }
  return CheckNoDuplicates(lists.single, "single category");
}

std::optional<std::string> CheckNewSingleCategory(const std::string& name, const std::vector<std::string>& single,
                                                  const std::vector<std::string>& categories) {
  if (!Contains(categories, name)) {
    return "\"" + name + "\" is not a category: only a listed category can be a single category.";
  }
  for (const auto& s : single) {
    // Folded here because CheckCategoryLists would refuse a second spelling at save time anyway.
    if (CaseFolded(s) == CaseFolded(name)) return "\"" + name + "\" is a single category already.";
  }
  return std::nullopt;
}

std::vector<std::string> ModsWithoutCategory(const LineList& modList, const std::vector<std::string>& categories) {
  std::vector<std::string> mods;
  for (const auto& raw : modList) {
    auto line = ParseModLine(raw);
    // Lines that do not parse as a mod are skipped, so they never lead to a question.
    if (!line || Contains(categories, line->category)) continue;
    mods.push_back(line->name + " (" + line->id + "): " + line->category);
  }
  return mods;
}

// "A\r\nB\n" gives "A" and "B": the '\r' is dropped, and after the last '\n' start equals the
// text's size, which ends the loop. An empty line in the middle is kept, as in "A\n\nB", and
// CheckName then refuses it with a message.
std::vector<std::string> CategoryLinesOfText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The returned edit owns copies of both lists, so it stays valid after the caller's lists are
// gone. The comparison covers order as well as names.
CategoryListsEdit ReplaceCategoryLists(CategoryLists startedFrom, CategoryLists wanted) {
  return [startedFrom = std::move(startedFrom), wanted = std::move(wanted)](CategoryLists& lists) -> Status {
    if (lists != startedFrom) {
      return MakeError(
          "The category lists on the server were changed since this page loaded them (by another admin?). "
          "Nothing was saved; the page now shows the server's lists: repeat your change there.",
          kCategoryListsChanged);
    }
    lists = wanted;
    return {};
  };
}

Result<CategoryLists> SaveCategoryLists(AppContext& ctx, const CategoryListsEdit& edit, CategoryLists* serverLists) {
  FtpConnection& conn = ctx.mainConn;
  const fs::path& dataDir = ctx.state.DataDir;
  const fs::path adminDir = dataDir / "Admin";
  std::error_code ec;
  fs::create_directories(adminDir, ec);
  if (ec) return MakeError("Cannot create " + adminDir.string() + ": " + ec.message());

  // What the server holds now, changed as the caller wants, checked, and
  // confirmed when mods would lose their category; all before any write.
  auto categories = FreshList(conn, kCategoryListFile, adminDir);
  if (!categories.ok()) return categories.error();
  auto single = FreshList(conn, kSingleCategoriesFile, adminDir);
  if (!single.ok()) return single.error();
  auto mods = FreshList(conn, kServerModListFile, adminDir);
  if (!mods.ok()) return mods.error();

  const CategoryLists before{categories->lines(), single->lines()};
  // Filled before the edit runs, so a caller whose edit is refused can still show what the server
  // holds.
  if (serverLists) *serverLists = before;
  CategoryLists after = before;
  if (Status edited = edit(after); !edited.ok()) return edited.error();
  if (auto problem = CheckCategoryLists(after)) return MakeError(*problem, kCategoryNameRefused);
  // An edit without effect ends here, with no question and no write, but only after the lists have
  // passed the checks.
  if (after == before) return after;
  const auto homeless = ModsWithoutCategory(*mods, after.categories);
  if (!homeless.empty() &&
      !ctx.Confirm("These mods have a category that is not in the new list; users will find them in no "
                   "category:" +
                   Joined(homeless) + "\n\nSave the lists anyway?")) {
    return MakeError("The category lists were not saved.", kCategorySaveDeclined);
  }

  // Each file is written only when the server still holds what was checked.
  auto writeList = [&](const char* name, const std::vector<std::string>& was,
                       const std::vector<std::string>& wanted) -> Status {
    // Starting empty when the file is missing matches FreshList, which reported such a file as an
    // empty list; the comparison with `was` then holds for a first save.
    auto change = ChangeServerFile(conn, name, dataDir / name, IfMissing::StartEmpty, [&](LineList& lines) -> Status {
      if (lines.lines() != was) {
        return MakeError(std::string(name) + " was changed on the server meanwhile; nothing of it was saved.",
                         kCategoryListsChanged);
      }
      lines = LinesOf(wanted, lines);
      return {};
    });
    return change.ok() ? Status() : Status(change.error());
  };
  // A failure here returns before SC.txt is touched.
  if (Status s = writeList(kCategoryListFile, before.categories, after.categories); !s.ok()) return s.error();
  if (Status s = writeList(kSingleCategoriesFile, before.single, after.single); !s.ok()) return s.error();
  return after;
}

void PressSaveCategoryLists(AppContext& ctx, AdminHost& host, CatalogueHost& catalogue, CategoryLists startedFrom,
                            CategoryLists wanted) {
  if (auto problem = CheckCategoryLists(wanted)) {
    ctx.Inform(*problem);
    // The early exit must signal the end too, since callers wait for it after every press.
    host.AdminWorkFinished();
    return;
  }
  host.SetAdminWindowEnabled(false);
  // ctx, host and catalogue are captured by reference and must outlive the worker; the lists are
  // moved in, because this function may return before the work is done.
  host.StartWorker("admincategories",
                   [&ctx, &host, &catalogue, startedFrom = std::move(startedFrom), wanted = std::move(wanted)] {
                     Result<CategoryLists> saved = MakeError("not connected");
                     CategoryLists onServer;
                     const bool connected = ConnectServer(ctx);
                     if (connected)
                       saved = SaveCategoryLists(ctx, ReplaceCategoryLists(startedFrom, wanted), &onServer);
                     // Capturing the worker's locals by reference works because RunOnUiThread
                     // waits for the call to finish.
                     host.RunOnUiThread([&] {
                       if (!saved.ok() && saved.error().code == kCategoryListsChanged)
                         host.ShowSavedCategoryLists(onServer);
                       if (saved.ok()) {
                         // What LoadCategories would load: the written lists are the local copies.
                         ctx.state.CategoryList = LineList(saved->categories);
                         ctx.state.SingleCategories = LineList(saved->single);
                         catalogue.SetCategories(ctx.state.CategoryList);
                         host.ShowSavedCategoryLists(*saved);
                       }
                       host.SetAdminWindowEnabled(true);
                     });
                     if (saved.ok()) {
                       ctx.Inform(kCategoriesSavedText);
                     } else if (connected && saved.error().code != kCategorySaveDeclined) {
                       ctx.log.AddLogLine("ERROR: Save category lists: " + saved.error().message);
                       ctx.ShowError(saved.error().message);
                     }
                     host.AdminWorkFinished();
                   });
}

}  // namespace pallax
