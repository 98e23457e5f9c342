// The admin operations' view of the admin window TForm4: every call is
// carried out on the user-interface thread (a calling worker waits), workers
// run on the window set's worker threads (WindowSet waits for them at the end).
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>

#include "admin/admin_host.h"

namespace pallax::ui {

class WindowSet;
class TForm4;

class QtAdminHost : public QObject, public AdminHost {
  Q_OBJECT
 public:
  QtAdminHost(WindowSet& windows, TForm4& form);

  void RunOnUiThread(const std::function<void()>& work) override;
  void StartWorker(const std::string& name, std::function<void()> work) override;
  void SetAdminWindowEnabled(bool enabled) override;
  void AdminWorkFinished() override;
  void ShowServerSettings(const ServerSettingValues& values) override;
  void SetModSettingsStatus(const std::string& text) override;
  std::optional<std::filesystem::path> ChooseModSettingsFile(const std::filesystem::path& startFolder) override;
  void ShowSavedCategoryLists(const CategoryLists& lists) override;
  void SetPublishStep(const std::string& text) override;
  void ShowMultiUseList(const std::vector<std::string>& names) override;
  void PublishEnded(const PublishReport& report) override;
  void ModDeleted(const DeleteReport& report) override;

  // Server work of a page: the admin window disabled, work on a worker, the
  // window enabled again, then ended (on the user-interface thread) and
  // workFinished. work's messages go through the context's Prompter.
  void RunServerWork(const std::string& name, std::function<void()> work, std::function<void()> ended = nullptr);

  // The open dialog of "Upload / Replace"; tests put their own here.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& startFolder)> chooseFile;

 signals:
  // An admin action has ended (after its message); queued to the window's thread.
  void workFinished();

 private:
  WindowSet& windows_;
  TForm4& form_;
};

}  // namespace pallax::ui
