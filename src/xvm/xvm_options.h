// The XVM option catalogue from the server: the category names (xvmcat.txt),
// one option file per category (xvmsettings.txt ... xvmsettings6.txt) and the
// option pictures, with their local copies in DataDir:
//
//   xvmcat.txt                      the category names, replaced at each fetch
//   xvm_usr.txt ... xvm_usr6.txt    the option files of categories 1 to 6
//   IMG\XVM\<picture name>          the picture cache, kept between runs
//
// The option files are fetched once per run (XvmOptionsFetched); a later run
// fetches again instead of reading the local copies. Transfers use the main
// connection and run on the calling thread, which is a worker in the windows;
// a failed transfer is logged as "ERROR: Download " + name. A picture name
// must be a plain file name: it is joined under the cache folder with the
// root-checked helper and asked for under exactly that name.
#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/line_list.h"
#include "remote/server_files.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

class XvmHost;

inline constexpr const char* kTextNoXvmOptions = "NO XVM Options available";
// The picture cache below DataDir, in data notation.
inline constexpr const char* kXvmPictureFolder = "IMG\\XVM";

// "xvm_usr.txt" for category 1, "xvm_usr<n>.txt" for categories 2 to 6.
std::string XvmLocalOptionFileName(int category);

// Reads the category list or an option file: the program's text rules, except
// that a file without a byte order mark whose bytes are valid UTF-8 is read
// as UTF-8 (and written back with a UTF-8 byte order mark).
Status LoadXvmOptionText(const fs::path& file, LineList& into);

// "Update XVM settings from Server <step> / 20".
std::string XvmStatusText(int step);

struct XvmCategory {
  std::string caption;  // line n of xvmcat.txt (empty when it has fewer lines)
  bool visible = false;  // the server had a non-empty option file
  LineList lines;        // the option file's lines
};

// What one run knows of the server's XVM options.
struct XvmOptionSet {
  LineList names;  // lines of xvmcat.txt
  std::array<XvmCategory, kXvmCategoryCount> categories;
};

enum class XvmFetchEnd {
  Complete,   // every category was asked for
  NoOptions,  // xvmcat.txt missing or empty on the server
  Failed,     // a connection or transfer failure ended the fetch early
};

// Fetches the category names and option files into `into` and their local
// copies, reporting the status texts 2 to 6 after categories 1 to 5. An
// option file that the server lacks (or has empty) hides its tab and its
// stale local copy is deleted. A failure ends the fetch with what was loaded.
XvmFetchEnd FetchXvmOptions(AppContext& ctx, XvmHost& host, XvmOptionSet& into);

// The pictures of one run: which the server did not have, so that they are
// asked for only once per run. Thread-safe.
class XvmPictureCache {
 public:
  // The cached picture, fetching it from the server when it is not cached
  // yet; nullopt for an empty or refused name, a picture the server lacks, or
  // a failed transfer (logged).
  std::optional<fs::path> Fetch(AppContext& ctx, const std::string& name);

 private:
  std::mutex mu_;
  std::set<std::string> missing_;
};

// The cache path of a picture: nothing for a name that is not a plain file
// name (a separator, a drive, "..", a control character).
Result<fs::path> XvmPicturePath(const fs::path& dataDir, const std::string& name);

}  // namespace pallax
