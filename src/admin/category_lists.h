// The category list Categorys_Server.txt and the single-category list SC.txt
// as the admin edits them ("Categorie Management", pallax-cli admin
// categories).
//
// Names are checked before anything is written, because every client splits
// mod list lines at commas and compares categories as typed: a name with ',',
// '"' or ''', an empty name and two names that differ only in letter case are
// refused with a message; a single category must be one of the categories.
// Mods of the server's mod list whose category would no longer be listed are
// named in a question before the lists are saved.
//
// Saving downloads both lists fresh, lets the caller's edit change them, and
// writes each through the safe server write (remote/server_write.h): first
// the category list, then the single-category list. The page's edit replaces
// the lists with the page's text, and refuses when the server's lists are no
// longer the ones the page started from (another admin changed them); the
// console's edit adds and removes names on the fresh lists. Any thread; the
// "press" form runs the save on a worker with the admin window disabled.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_host.h"
#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

class AdminHost;

struct CategoryLists {
  std::vector<std::string> categories;  // display order
  std::vector<std::string> single;      // single-choice categories
  bool operator==(const CategoryLists&) const = default;
};

enum CategoryErrorCode {
  kCategoryNameRefused = 60,  // a name the lists cannot hold
  kCategoryListsChanged,      // the server's lists are not the ones the page started from
  kCategorySaveDeclined,      // the admin answered No to the question about mods
};

// Texts of the page.
inline constexpr const char* kCategoriesSavedText = "OK";

// The first reason why these lists cannot be saved (the message to show);
// nullopt when they can.
std::optional<std::string> CheckCategoryLists(const CategoryLists& lists);
// Why one more single category cannot be added to `single` ("+" of the page).
std::optional<std::string> CheckNewSingleCategory(const std::string& name, const std::vector<std::string>& single,
                                                  const std::vector<std::string>& categories);

// Mods of a mod list whose category is not among categories, as
// "<name> (<id>): <category>".
std::vector<std::string> ModsWithoutCategory(const LineList& modList, const std::vector<std::string>& categories);

// The lines of a memo as the category list takes them: one name a line; a
// line break after the last line adds no empty name.
std::vector<std::string> CategoryLinesOfText(const std::string& text);

// Changes the server's current lists (fresh) into the lists to save.
using CategoryListsEdit = std::function<Status(CategoryLists& lists)>;

// The page's edit: the lists become `wanted`, provided the server's lists are
// still `startedFrom`; otherwise kCategoryListsChanged.
CategoryListsEdit ReplaceCategoryLists(CategoryLists startedFrom, CategoryLists wanted);

// Downloads the lists and the mod list fresh (into DataDir\Admin), applies the
// edit, checks the names, asks (ctx.Confirm) when mods would lose their
// category, then writes Categorys_Server.txt and SC.txt through the safe
// server write. The local copies DataDir + Categorys_Server.txt and SC.txt
// hold the written lists afterwards. The main connection must be connected.
// Returns the lists now on the server; serverLists (when given) receives the
// lists the server held before the edit, also when the save fails after the
// download.
Result<CategoryLists> SaveCategoryLists(AppContext& ctx, const CategoryListsEdit& edit,
                                        CategoryLists* serverLists = nullptr);

// "Save Cat List" (Button1): checks the page's lists (message on the calling
// thread), then connects and saves on a worker with the admin window
// disabled; afterwards CategoryList, SingleCategories and the main window's
// category group hold the saved lists, the page takes them (AdminHost), and
// "OK" or the error is shown. When another admin had changed the lists, the
// page takes the server's lists instead and the admin repeats the change.
void PressSaveCategoryLists(AppContext& ctx, AdminHost& host, CatalogueHost& catalogue, CategoryLists startedFrom,
                            CategoryLists wanted);

}  // namespace pallax
