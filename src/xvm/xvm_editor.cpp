/*
 * Fills the option slots from the server's option files and the game's configuration, and carries
 * out the choices made in them. Open claims loading_ and hands over to Load on a worker, which
 * fetches the options, finds the configuration folder and then fills one category after another.
 * Choose and ApplyChoice work on the options_, configDir_ and slots_ that Load leaves behind, so a
 * load has to come first. pictureRequest_ numbers the choices so that a slow picture transfer
 * cannot replace the pictures of a later choice.
 */
#include "xvm/xvm_editor.h"

#include <system_error>

#include "catalogue/xvm_restore.h"
#include "core/paths.h"

namespace pallax {

namespace {

// The status texts of the five category loaders: before filling (0: none)
// and after.
struct LoaderStatus {
  int start;
  int end;
};
// Indexed by category - 1: category 3 shows text 15 before filling and 16 after, while categories
// 4 and 5 show only the text after.
constexpr std::array<LoaderStatus, kXvmSlotCategories> kLoaderStatus = {
    {{12, 13}, {13, 14}, {15, 16}, {0, 17}, {0, 18}}};

// Categories and options count from 1, so callers subtract 1 before indexing; a 0 let through
// would wrap to a huge index.
bool ValidSlot(int category, int option) {
  return category >= 1 && category <= kXvmSlotCategories && option >= 1 && option <= kXvmSlotsPerCategory;
}

}  // namespace

// Searches by value because a choice's position and its value can differ: with choices of values 1
// and 3, value 3 is at index 1. The result is -1 when no value is recognised or none of the
// choices has it.
int XvmSlot::SelectedIndex() const {
  if (!value) return -1;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == *value) return static_cast<int>(i);
  }
  return -1;
}

bool XvmEditor::BeginLoad() {
  bool idle = false;
  // Test and set are one atomic step, so of two callers arriving together only one gets true.
  return loading_.compare_exchange_strong(idle, true);
}

bool XvmEditor::Open(AppContext& ctx, XvmHost& host) {
  if (!BeginLoad()) return false;
  ctx.log.AddExtendedLogLine("INFO: Update XVM settings from Server...");
  if (auto cache = JoinUnderRoot(ctx.state.DataDir, kXvmPictureFolder); cache.ok()) {
    std::error_code ec;
    // The error code is not looked at: a cache folder that cannot be made does not keep the window
    // from opening.
    fs::create_directories(*cache, ec);
  }
  host.SetXvmStatus(XvmStatusText(1));
  host.ShowXvmWindow();
  ctx.Ui().SetMainWindowEnabled(false);
  // The worker uses this, ctx and host by reference, so all three must outlive it. Load enables
  // the main window again, both when there are no options and once the fetch is over.
  host.StartWorker("xvmsettings", [this, &ctx, &host] { (void)Load(ctx, host, XvmLoadMode::Window); });
  return true;
}

XvmLoadEnd XvmEditor::Load(AppContext& ctx, XvmHost& host, XvmLoadMode mode) {
  // Already set when Open started this load, but a direct caller has not gone through BeginLoad.
  // The guard below clears it on every way out.
  loading_ = true;
  struct EndLoading {
    std::atomic<bool>& flag;
    ~EndLoading() { flag = false; }
  } endLoading{loading_};

  bool fetched = false;
  fs::path gameDir;
  std::string notInstalledText;
  // The lambda fills locals that are read right after, so this relies on RunOnUiThread returning
  // only once it has run.
  host.RunOnUiThread([&] {
    fetched = ctx.state.XvmOptionsFetched;
    gameDir = ctx.state.GameDir;
    notInstalledText = ctx.state.MessageText(kMsgXvmNotFound);
  });

  if (!fetched) {
    const XvmFetchEnd end = FetchXvmOptions(ctx, host, options_);
    // Fetched or not, this run asks the server only once.
    host.RunOnUiThread([&] { ctx.state.XvmOptionsFetched = true; });
    if (end == XvmFetchEnd::NoOptions) {
      ctx.Inform(kTextNoXvmOptions);
      host.CloseXvmWindow();
      ctx.Ui().SetMainWindowEnabled(true);
      ctx.Ui().SetTransferPosition(0);
      return XvmLoadEnd::NoOptions;
    }
  }
  XvmTabs tabs;
  for (std::size_t n = 0; n < tabs.size(); ++n) tabs[n] = {options_.categories[n].caption, options_.categories[n].visible};
  host.SetXvmTabs(tabs);
  ctx.Ui().SetMainWindowEnabled(true);
  ctx.Ui().SetTransferPosition(0);
  host.SetXvmStatus(XvmStatusText(10));

  auto configDir = XvmConfigDir(gameDir);
  // Both cases show the same message; only the returned value tells them apart.
  if (!configDir.ok() || !XvmInstalledIn(*configDir)) {
    ctx.Inform(notInstalledText);
    host.CloseXvmWindow();
    return configDir.ok() ? XvmLoadEnd::NotInstalled : XvmLoadEnd::NoGameFolder;
  }
  // Must be set before the loop, as LoadCategory reads and edits the files below this folder.
  configDir_ = *configDir;

  for (int c = 1; c <= kXvmSlotCategories; ++c) {
    const LoaderStatus status = kLoaderStatus[static_cast<std::size_t>(c - 1)];
    if (status.start != 0) host.SetXvmStatus(XvmStatusText(status.start));
    XvmSlots filled = LoadCategory(ctx, host, c, mode);
    // The slots are filled in a local on this thread and stored on the user-interface thread,
    // where Choose works on them.
    host.RunOnUiThread([&] { slots_[static_cast<std::size_t>(c - 1)] = filled; });
    host.ShowXvmCategory(c, filled);
    host.SetXvmStatus(XvmStatusText(status.end));
  }
  // Cleared ahead of the guard so that Loading() is already false when the host is told.
  loading_ = false;
  host.XvmLoadingFinished();
  return XvmLoadEnd::Loaded;
}

XvmOptionRecord XvmEditor::Record(int category, int option) const {
  return XvmOptionRecord(options_.categories[static_cast<std::size_t>(category - 1)].lines, option);
}

XvmSlots XvmEditor::LoadCategory(AppContext& ctx, XvmHost& host, int category, XvmLoadMode mode) {
  XvmSlots slots;
  for (int k = 1; k <= kXvmSlotsPerCategory; ++k) {
    const XvmOptionRecord record = Record(category, k);
    XvmSlot& slot = slots[static_cast<std::size_t>(k - 1)];
    slot.caption = record.Name();
    slot.choices = record.Choices();
    // A slot without a name stays hidden and touches no file.
    if (!slot.visible()) continue;
    slot.value = ReadXvmValue(configDir_, record);
    // ReadOnly ends here for each slot, before anything is written or fetched. A slot without a
    // recognised value is left alone in both modes.
    if (!slot.value || mode != XvmLoadMode::Window) continue;
    // The recognised value is applied once more, as a selection in the
    // window applies it: its second line follows the first.
    auto edit = ApplyXvmValue(configDir_, record, slot.value);
    if (!edit.ok()) ctx.log.AddLogLine("ERROR: " + edit.error().message);
    FetchPictures(ctx, host, category, k, record, 0);
  }
  return slots;
}

void XvmEditor::FetchPictures(AppContext& ctx, XvmHost& host, int category, int option,
                              const XvmOptionRecord& record, unsigned request) {
  // request 0: fetched for the cache only (the loading shows no pop-up).
  auto newest = [&] { return request != 0 && request == pictureRequest_.load() && !loading_; };
  const auto picture1 = pictures_.Fetch(ctx, record.Picture1());
  // Without the first picture the second is not even fetched; a missing second one still lets the
  // pop-up show.
  if (!picture1) {
    if (newest()) host.CloseXvmPictures();
    return;
  }
  const auto picture2 = pictures_.Fetch(ctx, record.Picture2());
  if (newest()) host.ShowXvmPictures(category, option, *picture1, picture2);
}

Result<XvmEdit> XvmEditor::ApplyChoice(int category, int option, int shownIndex) {
  if (!ValidSlot(category, option)) {
    return MakeError("no option " + std::to_string(category) + ":" + std::to_string(option));
  }
  XvmSlot& slot = slots_[static_cast<std::size_t>(category - 1)][static_cast<std::size_t>(option - 1)];
  if (shownIndex < 0 || static_cast<std::size_t>(shownIndex) >= slot.choices.size()) {
    return MakeError("no choice " + std::to_string(shownIndex + 1) + " in option " + std::to_string(category) + ":" +
                     std::to_string(option));
  }
  // Translates the shown position into the choice's own value, which is what the record's
  // replacements go by.
  const int value = slot.choices[static_cast<std::size_t>(shownIndex)].value;
  auto edit = ApplyXvmValue(configDir_, Record(category, option), value);
  // Changed only after a successful edit, so after a failure the slot still holds its previous
  // value.
  if (edit.ok()) slot.value = value;
  return edit;
}

Status XvmEditor::Choose(AppContext& ctx, XvmHost& host, int category, int option, int shownIndex) {
  if (loading_) return MakeError("the XVM settings are still loading");
  auto edit = ApplyChoice(category, option, shownIndex);
  if (ValidSlot(category, option)) {
    // Counts from 1, since 0 stands for filling the cache only. The pictures are requested even
    // when the edit failed, as long as the slot exists.
    const unsigned request = ++pictureRequest_;
    host.StartWorker("xvmpictures", [this, &ctx, &host, category, option, request,
                                     record = Record(category, option)] {
      FetchPictures(ctx, host, category, option, record, request);
    });
  }
  ctx.Ui().SetTransferPosition(0);
  if (!edit.ok()) {
    ctx.log.AddLogLine("ERROR: " + edit.error().message);
    ctx.ShowError(edit.error().message);
    return edit.error();
  }
  return {};
}

// Logs a failure and still returns it, so the caller can react as well.
Status XvmEditor::RefreshBackup(AppContext& ctx) {
  const Status backup = BackupXvmConfig(ctx, ctx.state.GameDir);
  if (!backup.ok()) ctx.log.AddLogLine("ERROR: Backup XVM config: " + backup.error().message);
  return backup;
}

}  // namespace pallax
