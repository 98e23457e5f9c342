// What the admin operations ask of the admin window (TForm4).
//
// The operations of the admin window's pages run their server work on a
// worker thread while the admin window is disabled, so the window never
// freezes; they change what the admin sees only through this interface and
// ask or tell through the context's Prompter (AppContext::Inform, Confirm,
// ShowError). Every call has a harmless default: the console front end and
// the tests run everything on the calling thread and watch what they need.
//
// Calls come from the user-interface thread and from the worker; the window
// front end carries each one out on the user-interface thread and waits.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "admin/category_lists.h"
#include "admin/server_settings_page.h"

namespace pallax {

struct PublishReport;
struct DeleteReport;

class AdminHost {
 public:
  virtual ~AdminHost() = default;

  // Runs work on the user-interface thread and waits for it; shared state the
  // windows read (ServerSettings, CategoryList, SingleCategories) changes only
  // inside such a call. The default runs work at once.
  virtual void RunOnUiThread(const std::function<void()>& work) { work(); }
  // Starts a worker thread; the default runs work at once on the calling thread.
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> work) { work(); }

  // The whole admin window: disabled while server work runs.
  virtual void SetAdminWindowEnabled(bool /*enabled*/) {}
  // Called last by every pressed action, after its message (tests wait for it).
  virtual void AdminWorkFinished() {}

  // "SERVER Settings": the values the server holds after a save.
  virtual void ShowServerSettings(const ServerSettingValues& /*values*/) {}
  // "SERVER Settings": Label16, the modsettings.dat status line.
  virtual void SetModSettingsStatus(const std::string& /*text*/) {}
  // "SERVER Settings": the open dialog of "Upload / Replace" for "*.dat" files,
  // starting in startFolder; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> ChooseModSettingsFile(const std::filesystem::path& /*startFolder*/) {
    return std::nullopt;
  }

  // "Categorie Management": the lists as saved; the page takes them as its
  // new starting point and disables "Save Cat List". The main window's
  // category group is refreshed through the catalogue host.
  virtual void ShowSavedCategoryLists(const CategoryLists& /*lists*/) {}

  // "Mods Management": Label9, the step the upload pipeline has reached.
  virtual void SetPublishStep(const std::string& /*text*/) {}
  // "Mods Management": Memo1, after the multi-use check added names.
  virtual void ShowMultiUseList(const std::vector<std::string>& /*names*/) {}
  // "Mods Management": the end of an upload, after its message. On success
  // the page resets its form; after a failure that reserved an ID the form
  // keeps that ID for the next try.
  virtual void PublishEnded(const PublishReport& /*report*/) {}
  // "Mods Management": the end of "Delete this Mod", after its message.
  virtual void ModDeleted(const DeleteReport& /*report*/) {}
};

}  // namespace pallax
