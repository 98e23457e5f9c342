// The XVM settings editor: opening the settings window (fetching the option
// files once per run), the category loaders that fill the option slots and
// recognise the values in force, the choice of a value, and the backup of the
// game's XVM configuration when the window closes.
//
// One editor lives for the whole run beside its window. Open starts the load
// on a worker ("xvmsettings"): the server transfers (option files, pictures)
// and the file work run there, every window change goes through the host.
// While a load runs, Open does nothing. Choose runs on the user-interface
// thread: it writes the configuration file at once and fetches the option's
// pictures on a worker ("xvmpictures"), of which only the newest request
// shows its pictures. Failures never stop the loading: a refused or failed
// edit is logged ("ERROR: " + reason), a failed transfer as
// "ERROR: Download " + name.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "session/app_context.h"
#include "xvm/xvm_edit.h"
#include "xvm/xvm_host.h"
#include "xvm/xvm_options.h"

namespace pallax {

enum class XvmLoadEnd {
  Loaded,        // the slots are filled and the tabs shown
  NoOptions,     // "NO XVM Options available": the window was closed
  NotInstalled,  // no carousel.xc: MessageTexts entry 8, the window was closed
  NoGameFolder,  // the config set folder could not be made from GameDir
};

// What a load does besides filling the slots.
enum class XvmLoadMode {
  // As the window loads: a recognised value is applied once more (its file is
  // written only when that changes it) and its pictures are fetched.
  Window,
  // Only reads: recognises the values in force, writes and fetches nothing.
  ReadOnly,
};

class XvmEditor {
 public:
  // "open xvm settings" on the user-interface thread: shows the window with
  // "Update XVM settings from Server 1 / 20", disables the main window and
  // starts the load on a worker. False, with nothing done, while a load runs.
  bool Open(AppContext& ctx, XvmHost& host);

  // The load on the calling thread (the worker of Open; the console calls it
  // directly): the fetch when this run has not fetched yet, the XVM check and
  // the five category loaders. Loading() is true until it returns.
  XvmLoadEnd Load(AppContext& ctx, XvmHost& host, XvmLoadMode mode);

  // A choice picked in a slot (shown position, from 0) on the user-interface
  // thread: the option's file is edited at once; its pictures are fetched on
  // a worker and shown in the pop-up. A failed edit is logged and shown as an
  // error box, and returned.
  Status Choose(AppContext& ctx, XvmHost& host, int category, int option, int shownIndex);

  // The same edit without window or pictures (the console): the slot's value
  // changes when the edit succeeds.
  Result<XvmEdit> ApplyChoice(int category, int option, int shownIndex);

  // Closing the window (or the end of "xvm set"): copies the game's
  // res_mods\configs\xvm folder into DataDir\XVMconfigREINSTALL. A failure is
  // logged ("ERROR: Backup XVM config: " + reason) and returned.
  Status RefreshBackup(AppContext& ctx);

  bool Loading() const { return loading_; }
  // Marks a load as running; false when one already runs. Load ends it.
  bool BeginLoad();

  const XvmOptionSet& options() const { return options_; }
  // The slots of a category 1 to 5 as the last load (and the choices since) left them.
  const XvmSlots& CategorySlots(int category) const { return slots_[static_cast<std::size_t>(category - 1)]; }
  const std::filesystem::path& configDir() const { return configDir_; }

 private:
  XvmSlots LoadCategory(AppContext& ctx, XvmHost& host, int category, XvmLoadMode mode);
  // Fetches the option's pictures into the cache; request (from Choose) shows
  // them when it is still the newest request, 0 only fills the cache.
  void FetchPictures(AppContext& ctx, XvmHost& host, int category, int option, const XvmOptionRecord& record,
                     unsigned request);
  XvmOptionRecord Record(int category, int option) const;

  XvmOptionSet options_;
  std::array<XvmSlots, kXvmSlotCategories> slots_;
  std::filesystem::path configDir_;
  XvmPictureCache pictures_;
  std::atomic<bool> loading_{false};
  std::atomic<unsigned> pictureRequest_{0};
};

}  // namespace pallax
