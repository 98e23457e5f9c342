// The catalogue browser without windows: the mod list of a category, the
// details of the shown mod with the on-demand transfers of its pictures and
// description record, checking and unchecking mods (the pending selection and
// DownloadSize), the content label text, and the picture pre-download thread
// PredownloadALLpictures.
//
// The windows (ui/catalogue_view) and the console front end call these and
// show the plain results. Every per-mod path is made by MirrorPathsFor, so an
// id that is not a decimal number never reaches the file system or the server.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "core/shared_state.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kLogPictureStep2a = "Picture Step 2a  :  ";
inline constexpr const char* kLogPictureStep2b = "Picture Step 2b  :  ";
inline constexpr const char* kLogInfSize = "ERROR: INF .size";
inline constexpr const char* kLogPredownloadStart = "INFO: Start PreDownload Pictures... Please wait...";
inline constexpr const char* kLogPredownloadFinish = "INFO: PreDownload of Pictures FINISH";
inline constexpr const char* kLogMapFailed = "ERROR: MAP Download/Extraction";
inline constexpr const char* kLogPredownloadFailed = "ERROR: PreDownload of Pictures stopped";
inline constexpr const char* kMapArchiveName = "MAP.zip";

// What the browser needs from the other subsystems. resetInGame is required
// (install/mod_reset.h: ResetModInGame); the others have defaults.
struct BrowserHooks {
  // Takes the mod's installed files out of the game (ResetModInGame).
  std::function<Status(AppContext&, const std::string& id)> resetInGame;
  // The options step of a mod the user just checked; false unchecks the entry
  // and ends the check handling. Default: keep it checked.
  std::function<bool(AppContext&, const std::string& id)> optionsStep;
  // Called with the new text of Label5 whenever DownloadSize changed.
  std::function<void(const std::string& text)> contentLabel;
  // Whether a picture file can be shown; a file that cannot is deleted.
  // Default: LooksLikeJpeg. Called on the thread that fetches the details.
  std::function<bool(const fs::path& picture)> pictureLoads;
};

// A JPEG start-of-image marker at the start and an end-of-image marker after
// it: what the browser asks of a picture file when no decoder is at hand.
bool LooksLikeJpeg(const fs::path& picture);

// Puts LocalModList into ascending order, comparing whole lines without
// regard to letter case; lines that compare equal keep their order.
void SortLocalModList(SharedState& state);

// ---- fill mod list -----------------------------------------------------------

struct ModListEntry {
  std::string name;  // field 0, the text of the entry
  std::string id;    // field 1
  bool checked = false;
};

struct ModListFill {
  std::vector<ModListEntry> entries;
  // The entry to select: the first installed entry, else the first entry;
  // -1 for an empty list (the panel is cleared then).
  int selected = -1;
};

// Sorts LocalModList (it stays sorted in the shared state) and lists the mods
// of the category at position categoryIndex of CategoryList: checked when
// installed (INF_ACTIVE\<id>.inf) or pending (CopyQueue, DownloadQueue).
ModListFill FillModList(AppContext& ctx, int categoryIndex);

// ---- show details ------------------------------------------------------------

// The files of one mod's details, as they are after the on-demand transfers.
// Safe to make on a worker thread: it uses only dataDir, the main connection
// and the log.
struct DetailFiles {
  std::string id;
  bool refused = false;  // the id is not a mod id: nothing was done
  // Pictures to show; an empty path clears the control.
  fs::path image1;  // IMG\<id>-0.jpg, also shown in Image5
  fs::path image3;  // IMG\<id>-1.jpg
  fs::path image4;  // IMG\<id>-2.jpg
  // "Download ALL" "preview" "pictures now" are to be shown.
  bool showPictureLinks = false;
  // The description record: missing, damaged (fewer than 5 lines, deleted), or read.
  enum class Record { Missing, Damaged, Read };
  Record record = Record::Missing;
  std::vector<std::string> recordLines;
  bool cancelled = false;  // stopped early because a newer request replaced it
};

// Steps 2 to 5 of the detail display without the windows: fetches what is
// missing over ctx.mainConn (holding its lock for the transfers, not for the
// reconnect after a failed record transfer), checks the pictures with
// hooks.pictureLoads (deleting those that fail) and reads the record.
// cancelled, when given, is asked between the steps; once it says true the
// remaining steps are skipped and the result is marked cancelled.
DetailFiles FetchDetailFiles(AppContext& ctx, const fs::path& dataDir, const std::string& id,
                             const BrowserHooks& hooks, const std::function<bool()>& cancelled = {});

// What the information panel shows for a mod. An unset optional leaves the
// control as it is.
struct ModDetails {
  DetailFiles files;
  std::optional<std::string> label1;  // upload date line
  std::optional<std::string> label2;  // uploader line
  std::optional<std::string> label3;  // developer line
  std::optional<std::string> label4;  // source line
  std::optional<bool> label4Visible;
  std::optional<std::string> label4Hint;  // empty: no hint
  bool image6Visible = false;             // video icon (hidden unless the record has a video link)
};

// The labels and links for fetched files (step 5 and 6): sets SourceLink and
// VideoLink in links. User-interface thread (reads MessageTexts).
struct BrowserLinks {
  std::string SourceLink;
  std::string VideoLink;
};
ModDetails DetailsFromFiles(const SharedState& state, DetailFiles files, BrowserLinks& links);

// The whole detail display for mod id on the calling thread.
ModDetails ShowModDetails(AppContext& ctx, const std::string& id, const BrowserHooks& hooks, BrowserLinks& links);

// ---- check changed -------------------------------------------------------------

// The shown mod list as the check handling sees and changes it.
struct ShownModList {
  std::string category;            // text of the chosen category
  std::vector<std::string> names;  // entry texts in list order
  std::vector<bool> checked;       // same size as names
  int selected = -1;
};

enum class CheckOutcome {
  Queued,      // checked and appended to CopyQueue or DownloadQueue
  Refused,     // the options step unchecked it
  Unchecked,   // taken off the pending lists and out of the game
  Failed,      // a reset failed: the handling ended (the error was shown)
  NoMod,       // the entry names no mod of the category: nothing was done
};

// The user toggled the check box of entry index (list.checked[index] holds
// the new state). Runs on the user-interface thread with ctx.mainConn free.
// Changes list.checked and list.selected as the entries are to be shown.
CheckOutcome CheckChanged(AppContext& ctx, const BrowserHooks& hooks, ShownModList& list, int index);

// A byte count in whole megabytes (rounded toward zero), except that a size
// above 0 and below one megabyte reads "< 1" rather than "0".
std::string MegabytesText(std::int64_t bytes);
// Label5: MessageTexts entry 0 + MegabytesText(DownloadSize) + " MB".
std::string ContentLabelText(const SharedState& state);

// ---- picture pre-download --------------------------------------------------------

// What PredownloadALLpictures asks of the windows. The window front end
// carries each call out on the user-interface thread.
class PredownloadHost {
 public:
  virtual ~PredownloadHost() = default;
  // ProgressBar2.
  virtual void SetProgressMaximum(int /*maximum*/) {}
  virtual void SetProgressPosition(int /*position*/) {}
  // The MAP.zip step failed (logged; the pictures of the records follow).
  virtual void MapStepFailed(const Error& /*why*/) {}
  // A transfer of the records' step failed (logged): the thread ends here,
  // without the closing steps; the links may start it again.
  virtual void Stopped(const Error& /*why*/) {}
  // The closing steps after the finish line: enable the main window and the
  // settings window, hide ProgressBar2 and the three picture links, start the
  // consistency scan.
  virtual void Finished() {}
};

// Thread PredownloadALLpictures on ctx.pictureConn (connected by
// ConnectSecondary marker 2 before): MAP.zip (unpacked when present locally,
// else fetched and unpacked, through UnpackServerArchive: only an archive
// whose entries all lie below IMG\ is unpacked, and a refused one is deleted;
// a failure is logged as kLogMapFailed + ": " + the reason), then the
// description record and pictures of every record of serverModList that are
// missing locally, then the finish line and host.Finished(). A failed
// transfer after the MAP step ends the thread without its closing steps: it
// is logged as kLogPredownloadFailed + ": " + the reason, host.Stopped() is
// called and the result says why.
Status PredownloadALLpictures(AppContext& ctx, PredownloadHost& host, const LineList& serverModList);

}  // namespace pallax
