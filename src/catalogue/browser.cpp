/*
 * Turns the shared mod list, the files in the data folder and the answers of the server into plain
 * values that a front end can show. FillModList sorts LocalModList and picks one category from it;
 * CheckChanged maps the shown entry texts back to ids through that same list and edits the two
 * pending queues and DownloadSize. FetchDetailFiles does the transfers under the main connection's
 * lock and hands its result to DetailsFromFiles, which needs no connection. PredownloadALLpictures
 * works through a server list on the separate picture connection. In both transfer paths a file
 * already on disk is not fetched again.
 */
#include "catalogue/browser.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "catalogue/catalogue_files.h"
#include "catalogue/fields.h"
#include "catalogue/mirror.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "catalogue/archive_unpack.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A server size as the 32-bit count DownloadSize adds up.
std::int32_t Cut32(std::int64_t size) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(size)); }

// Adds as unsigned numbers so that an overflow wraps instead of being undefined: 2147483647 + 1
// gives -2147483648. Callers subtract by passing a negated size, as in Add32(5, -3), which gives
// 2.
std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

bool PictureLoads(const BrowserHooks& hooks, const fs::path& p) {
  return hooks.pictureLoads ? hooks.pictureLoads(p) : LooksLikeJpeg(p);
}

// A picture to show: the path when it loads; otherwise the file is deleted
// (so the next showing fetches it again) and nothing is shown.
fs::path Shown(const BrowserHooks& hooks, const fs::path& p) {
  if (IsFile(p) && PictureLoads(hooks, p)) return p;
  (void)DeleteFileIfExists(p);
  return {};
}

void UpdateLabel(AppContext& ctx, const BrowserHooks& hooks) {
  if (hooks.contentLabel) hooks.contentLabel(ContentLabelText(ctx.state));
}

// Closes the main connection and opens it again. Called without holding the
// connection: the reconnect may wait for the windows.
void Reconnect(AppContext& ctx) {
  // The lock must be free here, so FetchDetailFiles notes a failed record transfer in a flag and
  // calls this after its locked block.
  ctx.mainConn.Disconnect();
  // The connection's disconnect handler may have reconnected already.
  if (!ctx.mainConn.Connected()) (void)ConnectServer(ctx);
}

}  // namespace

// Reads the whole file, because the end marker may be followed by further bytes and so cannot be
// expected in the last two. An unreadable file counts as no picture.
bool LooksLikeJpeg(const fs::path& picture) {
  std::ifstream in(picture, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 4) return false;
  // Plain char may be signed, and then the byte 0xFF would read as -1 and never equal 0xFF.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (b(0) != 0xFF || b(1) != 0xD8 || b(2) != 0xFF) return false;
  // The search begins at the third byte, which is already known to be 0xFF, so the shortest file
  // that passes is the four bytes FF D8 FF D9.
  return bytes.find("\xFF\xD9", 2) != std::string::npos;
}

void SortLocalModList(SharedState& state) {
  auto& lines = state.LocalModList.lines();
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(lines.size());
  // Each line is folded once here rather than in each comparison. Moving l in the same call does
  // no harm: std::move is just a cast, and the folded key is complete before the pair takes the
  // text over.
  for (auto& l : lines) keyed.emplace_back(FoldCase(l), std::move(l));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = std::move(keyed[i].second);
}

// ---- fill mod list -----------------------------------------------------------

ModListFill FillModList(AppContext& ctx, int categoryIndex) {
  auto& st = ctx.state;
  // Sorting comes before the index checks, so the shared list is sorted even when no category is
  // chosen and the result is empty.
  SortLocalModList(st);
  ModListFill fill;
  if (categoryIndex < 0) return fill;
  if (static_cast<std::size_t>(categoryIndex) >= st.CategoryList.size()) return fill;
  const std::string& category = st.CategoryList[static_cast<std::size_t>(categoryIndex)];
  for (const auto& line : st.LocalModList) {
    const auto f = SplitFields(line);
    // The category must match exactly, letter case included; a line with fewer than three fields
    // belongs to no category.
    if (f.size() < 3 || f[2] != category) continue;
    ModListEntry entry{f[0], f[1], false};
    // An id that MirrorPathsFor refuses is still listed, but it cannot count as installed.
    if (auto paths = MirrorPathsFor(st.DataDir, entry.id); paths.ok() && IsFile(paths->infActive)) {
      entry.checked = true;
      // The entry is appended further down, so the present size is the index it will get: with two
      // entries already listed, this one becomes number 2.
      if (fill.selected < 0) fill.selected = static_cast<int>(fill.entries.size());
    }
    // A pending mod is checked but does not become the selected entry; that place goes to an
    // installed one.
    if (Contains(st.CopyQueue, entry.id) || Contains(st.DownloadQueue, entry.id)) entry.checked = true;
    fill.entries.push_back(std::move(entry));
  }
  if (fill.selected < 0 && !fill.entries.empty()) fill.selected = 0;
  return fill;
}

// ---- show details ------------------------------------------------------------

DetailFiles FetchDetailFiles(AppContext& ctx, const fs::path& dataDir, const std::string& id,
                             const BrowserHooks& hooks, const std::function<bool()>& cancelled) {
  DetailFiles out;
  out.id = id;
  auto paths = MirrorPathsFor(dataDir, id);
  if (!paths.ok()) {
    LogRefusedId(ctx.log, id);
    out.refused = true;
    return out;
  }
  const ModPaths& p = *paths;
  FtpConnection& conn = ctx.mainConn;
  // Once cancelled is set it stays set in the result. The question is put between steps, so a
  // transfer that has begun runs to its end first.
  auto stop = [&] {
    if (cancelled && cancelled()) out.cancelled = true;
    return out.cancelled;
  };
  auto fetch = [&](const std::string& name, const fs::path& target) -> bool {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    return DownloadFile(conn, name, target).ok();
  };

  // Declared outside the locked block because it is read after the lock is released.
  bool recordFailed = false;
  {
    auto lock = conn.Lock();
    if (stop()) return out;

    // A picture the server has (size above 0); a failed size request counts
    // as a failed transfer: the picture is left out and the steps go on.
    auto onServer = [&](const std::string& name) {
      // Keeps three cases apart: true, false, and no value when the request itself failed. The
      // first picture needs the difference; the later ones treat a failure like a missing picture.
      const Result<bool> present = ServerFilePresent(conn, name);
      return present.ok() ? std::optional<bool>(present.value()) : std::nullopt;
    };

    // First picture: shown in Image1 and Image5.
    if (IsFile(p.pictures[0])) {
      out.image1 = Shown(hooks, p.pictures[0]);
    } else {
      const std::optional<bool> first = onServer(ModPictureName(id, 0));
      // A server that answers without having the picture still counts as success: the links are
      // shown and image1 stays empty. A failed request or transfer leaves both unset.
      bool ok = first.has_value();
      if (first.value_or(false)) ok = fetch(ModPictureName(id, 0), p.pictures[0]);
      if (ok) {
        out.showPictureLinks = true;
        out.image1 = Shown(hooks, p.pictures[0]);
      }
    }
    if (stop()) return out;

    // Second and third picture, shown as soon as they are here (the third is
    // looked for only when there is a second). Missing ones are fetched.
    bool second = IsFile(p.pictures[1]);
    if (!second) {
      ctx.log.AddExtendedLogLine(kLogPictureStep2a + id);
      if (onServer(ModPictureName(id, 1)).value_or(false) && fetch(ModPictureName(id, 1), p.pictures[1])) {
        ctx.log.AddExtendedLogLine(kLogPictureStep2b + id);
        out.showPictureLinks = true;
        second = true;
      }
    }
    if (second) {
      // The result of this transfer is ignored because the file test below decides whether there
      // is a third picture to show.
      if (!IsFile(p.pictures[2]) && onServer(ModPictureName(id, 2)).value_or(false)) {
        (void)fetch(ModPictureName(id, 2), p.pictures[2]);
      }
      out.image3 = Shown(hooks, p.pictures[1]);
      if (IsFile(p.pictures[2])) out.image4 = Shown(hooks, p.pictures[2]);
    }
    if (stop()) return out;

    // Description record.
    if (!IsFile(p.infInfo)) {
      Result<std::int64_t> size = conn.Size(ModRecordName(id));
      if (!size.ok()) {
        recordFailed = true;
      } else {
        // A size of 0 fetches nothing and is no failure: the links are shown, no reconnect
        // follows, and the record stays Missing because no file appears.
        if (*size > 0 && !fetch(ModRecordName(id), p.infInfo)) recordFailed = true;
        if (!recordFailed) out.showPictureLinks = true;
      }
    }
  }
  if (recordFailed) {
    ctx.log.AddLogLine(kLogInfSize);
    Reconnect(ctx);
  }

  // Tests the disk rather than the transfer result, so a record that was there before and one just
  // fetched take the same path. With no file the record keeps its initial value, Missing.
  if (IsFile(p.infInfo)) {
    LineList record;
    if (Status s = record.Load(p.infInfo); !s.ok()) {
      // A file that cannot be loaded is kept, while one that loads with fewer than five lines is
      // deleted, so that the next display requests it again.
      ctx.log.AddLogLine("ERROR: " + s.error().message);
      out.record = DetailFiles::Record::Damaged;
    } else if (record.size() < 5) {
      (void)DeleteFileIfExists(p.infInfo);
      out.record = DetailFiles::Record::Damaged;
    } else {
      out.record = DetailFiles::Record::Read;
      out.recordLines = record.lines();
    }
  }
  return out;
}

ModDetails DetailsFromFiles(const SharedState& state, DetailFiles files, BrowserLinks& links) {
  ModDetails d;
  d.files = std::move(files);
  // The optionals are still unset here, so the panel keeps its texts, and links is not touched.
  if (d.files.refused || d.files.cancelled) return d;
  const std::string source = state.MessageText(kMsgSource);
  const std::string developer = state.MessageText(kMsgDeveloper);
  switch (d.files.record) {
    case DetailFiles::Record::Read: {
      const auto& r = d.files.recordLines;
      // Indexes 0 to 4 are valid because FetchDetailFiles reports Read only for a record of at
      // least five lines.
      d.label1 = "Upload Date: " + r[4];
      d.label2 = "Uploader: " + r[0];
      if (!r[2].empty()) {
        d.label4 = source + " -> LINK <-";
        links.SourceLink = r[2];
        d.label4Hint = r[2];
        d.label4Visible = true;
      } else {
        d.label4Visible = false;
        links.SourceLink.clear();
        d.label4Hint = std::string();
      }
      d.label3 = developer + r[1];
      if (!r[3].empty()) {
        d.image6Visible = true;
        links.VideoLink = r[3];
      }
      break;
    }
    case DetailFiles::Record::Missing:
      d.label1 = state.MessageText(kMsgUploadDate) + "N/A";
      d.label2 = "Uploader: N/A";
      d.label4 = source + "N/A";
      d.label3 = developer + "N/A";
      links.SourceLink.clear();
      break;
    case DetailFiles::Record::Damaged:
      break;  // the labels keep their texts
  }
  return d;
}

ModDetails ShowModDetails(AppContext& ctx, const std::string& id, const BrowserHooks& hooks, BrowserLinks& links) {
  return DetailsFromFiles(ctx.state, FetchDetailFiles(ctx, ctx.state.DataDir, id, hooks), links);
}

// ---- check changed -------------------------------------------------------------

std::string MegabytesText(std::int64_t bytes) {
  // 1048575 gives "< 1" and 1048576 gives "1". Zero and negative counts pass on to the division,
  // so 0 reads "0" and -3000000 reads "-2".
  if (bytes > 0 && bytes < 1024 * 1024) return "< 1";
  return std::to_string(bytes / 1024 / 1024);
}

std::string ContentLabelText(const SharedState& state) {
  return state.MessageText(kMsgContentToDownload) + MegabytesText(state.DownloadSize) + " MB";
}

// Works in a fixed order: resolve the entry to an id, check the id, then either queue the mod or
// take it out. The early NoMod returns come before any queue or the game is touched.
CheckOutcome CheckChanged(AppContext& ctx, const BrowserHooks& hooks, ShownModList& list, int index) {
  auto& st = ctx.state;
  const auto count = static_cast<int>(list.names.size());
  if (index < 0 || index >= count || list.checked.size() != list.names.size()) return CheckOutcome::NoMod;
  auto idOf = [&](int i) { return ModIdForSelection(st.LocalModList, list.names[i], list.category); };
  // -1 for an archive the server lacks; unknown (a failed connection) counts nothing.
  auto zipSize = [&](const std::string& id) {
    const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, ModArchiveName(id));
    return size.ok() ? Cut32(size.value()) : 0;
  };
  // ModToReset is set before the hook runs. Without a hook the step counts as failed, so the
  // caller ends with Failed instead of carrying on as if the mod were out of the game.
  auto reset = [&](const std::string& id) -> bool {
    st.ModToReset = id;
    Status s = hooks.resetInGame ? hooks.resetInGame(ctx, id) : Status(MakeError("no reset step"));
    if (s.ok()) return true;
    ctx.ShowError(s.error().message);
    return false;
  };

  // Without a matching record the previous SelectedMod would be acted on:
  // leave everything as it is instead.
  const auto found = idOf(index);
  if (!found) return CheckOutcome::NoMod;
  st.SelectedMod = *found;
  const std::string id = *found;
  auto paths = MirrorPathsFor(st.DataDir, id);
  if (!paths.ok()) {
    LogRefusedId(ctx.log, id);
    return CheckOutcome::NoMod;
  }

  if (list.checked[index]) {
    // In a single-choice category each listed mod is reset first, the one just checked included,
    // and then that one is checked again. If a reset fails partway, the entries before it stay
    // unchecked and off the queues.
    if (Contains(st.SingleCategories.lines(), list.category)) {
      for (int i = 0; i < count; ++i) {
        const auto other = idOf(i);
        if (!other) continue;
        if (!IsValidModId(*other)) {
          LogRefusedId(ctx.log, *other);
          continue;
        }
        if (!reset(*other)) return CheckOutcome::Failed;
        list.checked[i] = false;
        std::erase(st.CopyQueue, *other);
        // Each queued occurrence takes its size off DownloadSize again. CopyQueue entries above
        // need no such step, since their size was not added when they were queued.
        for (auto it = st.DownloadQueue.begin(); it != st.DownloadQueue.end();) {
          if (*it != *other) {
            ++it;
            continue;
          }
          st.DownloadSize = Add32(st.DownloadSize, -zipSize(*other));
          UpdateLabel(ctx, hooks);
          it = st.DownloadQueue.erase(it);
        }
      }
      list.selected = index;
      list.checked[index] = true;
    }

    // The resets above receive ctx and could have changed SelectedMod, so it is set again before
    // the options step runs.
    if (auto again = idOf(index)) st.SelectedMod = *again;
    const bool keep = hooks.optionsStep ? hooks.optionsStep(ctx, id) : true;
    // A refusal comes after the resets, so in a single-choice category the other mods stay out of
    // the game.
    if (!keep) {
      list.checked[index] = false;
      return CheckOutcome::Refused;
    }
    // An archive already on disk needs no download, so DownloadSize stays as it is. Otherwise an
    // archive of 5242880 bytes added to a size of 0 makes the label read 5 MB.
    if (IsFile(paths->zip)) {
      st.CopyQueue.push_back(id);
    } else {
      st.DownloadSize = Add32(st.DownloadSize, zipSize(id));
      UpdateLabel(ctx, hooks);
      st.DownloadQueue.push_back(id);
    }
    return CheckOutcome::Queued;
  }

  std::erase(st.CopyQueue, id);
  std::erase(st.DownloadQueue, id);
  if (!IsFile(paths->zip)) {
    st.DownloadSize = Add32(st.DownloadSize, -zipSize(id));
    UpdateLabel(ctx, hooks);
  }
  if (!reset(id)) return CheckOutcome::Failed;
  return CheckOutcome::Unchecked;
}

// ---- picture pre-download --------------------------------------------------------

namespace {

// Uses ctx.pictureConn without locking it, because PredownloadALLpictures already holds the lock.
Status MapStep(AppContext& ctx, PredownloadHost& host, const fs::path& dataDir) {
  auto target = JoinUnderRoot(dataDir, kMapArchiveName);
  if (!target.ok()) return target.error();
  // Only a picture bundle is unpacked: every entry below IMG\.
  if (IsFile(*target)) return UnpackServerArchive(dataDir, *target, ArchiveLayout::PictureBundle());
  Result<bool> present = ServerFilePresent(ctx.pictureConn, kMapArchiveName);
  if (!present.ok()) return present.error();
  // A server without the bundle is no error: the pictures are then fetched one by one.
  if (!present.value()) return {};
  host.SetProgressMaximum(3);
  host.SetProgressPosition(1);
  if (Status s = DownloadFile(ctx.pictureConn, kMapArchiveName, *target); !s.ok()) return s;
  host.SetProgressPosition(2);
  if (Status s = UnpackServerArchive(dataDir, *target, ArchiveLayout::PictureBundle()); !s.ok()) return s;
  host.SetProgressPosition(3);
  return {};
}

}  // namespace

Status PredownloadALLpictures(AppContext& ctx, PredownloadHost& host, const LineList& serverModList) {
  FtpConnection& conn = ctx.pictureConn;
  auto lock = conn.Lock();
  // Copied once, so all paths of this run share one root.
  const fs::path dataDir = ctx.state.DataDir;

  if (Status s = MapStep(ctx, host, dataDir); !s.ok()) {
    ctx.log.AddLogLine(std::string(kLogMapFailed) + ": " + s.error().message);
    host.MapStepFailed(s.error());
  }

  host.SetProgressPosition(0);
  // Positions count from 0, so five records run from 0 to 4.
  host.SetProgressMaximum(static_cast<int>(serverModList.size()) - 1);
  auto download = [&](const std::string& name, const fs::path& target) -> Status {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    return DownloadFile(conn, name, target);
  };
  // Succeeds without a transfer when the file is on disk or the server lacks it; an error means
  // that a request or a transfer failed.
  auto fetchMissing = [&](const fs::path& target, const std::string& name) -> Status {
    if (IsFile(target)) return {};
    Result<bool> present = ServerFilePresent(conn, name);
    if (!present.ok()) return present.error();
    return present.value() ? download(name, target) : Status();
  };
  // Files fetched before the failure stay in place, so a new start passes over them.
  auto stopped = [&](const Status& s) -> Status {
    ctx.log.AddLogLine(std::string(kLogPredownloadFailed) + ": " + s.error().message);
    host.Stopped(s.error());
    return s;
  };
  for (std::size_t i = 0; i < serverModList.size(); ++i) {
    host.SetProgressPosition(static_cast<int>(i));
    const auto f = SplitFields(serverModList[i]);
    if (f.size() < 2) continue;
    const std::string& id = f[1];
    auto paths = MirrorPathsFor(dataDir, id);
    if (!paths.ok()) {
      LogRefusedId(ctx.log, id);
      continue;
    }
    const ModPaths& p = *paths;
    if (Status s = fetchMissing(p.infInfo, ModRecordName(id)); !s.ok()) return stopped(s);
    if (Status s = fetchMissing(p.pictures[0], ModPictureName(id, 0)); !s.ok()) return stopped(s);
    // The third picture is requested right after the second was downloaded; a second picture
    // already on disk skips both.
    if (!IsFile(p.pictures[1])) {
      Result<bool> second = ServerFilePresent(conn, ModPictureName(id, 1));
      if (!second.ok()) return stopped(second.error());
      if (second.value()) {
        if (Status s = download(ModPictureName(id, 1), p.pictures[1]); !s.ok()) return stopped(s);
        if (Status s = fetchMissing(p.pictures[2], ModPictureName(id, 2)); !s.ok()) return stopped(s);
      }
    }
  }
  ctx.log.AddLogLine(kLogPredownloadFinish);
  host.Finished();
  return {};
}

}  // namespace pallax
