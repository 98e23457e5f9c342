/*
 * Carries the requests of admin operations to form_ and its settings, categories and mods pages.
 * Page updates pass through RunOnUiThread, because Qt widgets may be touched only on the thread
 * that runs the interface. RunServerWork combines the smaller calls into one sequence for a page:
 * StartWorker supplies the thread, and AdminWorkFinished closes the sequence with a signal.
 */
#include "ui/admin_host.h"

#include <QFileDialog>

#include "admin/mod_delete.h"
#include "admin/mod_publish.h"
#include "ui/admin_categories_tab.h"
#include "ui/admin_mods_tab.h"
#include "ui/admin_settings_tab.h"
#include "ui/admin_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

QtAdminHost::QtAdminHost(WindowSet& windows, TForm4& form) : windows_(windows), form_(form) {
  setObjectName("QtAdminHost");
  chooseFile = [this](const std::filesystem::path& start) -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(&form_, QString(), ToQt(start.string()), "*.dat");
    // A cancelled dialog returns an empty string, which becomes nullopt so that callers can tell
    // it from a path.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };
}

void QtAdminHost::RunOnUiThread(const std::function<void()>& work) {
  // The ui:: prefix is needed because this member hides the free function of the same name. work
  // can be captured by reference because the call returns only after it has run.
  ui::RunOnUiThread(this, [&] { work(); });
}

void QtAdminHost::StartWorker(const std::string& name, std::function<void()> work) {
  windows_.catalogueHost.StartWorker(name, std::move(work));
}

void QtAdminHost::SetAdminWindowEnabled(bool enabled) {
  RunOnUiThread([&] { form_.setEnabled(enabled); });
}

void QtAdminHost::AdminWorkFinished() {
  // Posted and not waited for, so the lambda must not refer to anything on the caller's stack; it
  // captures only this.
  PostToUiThread(this, [this] { emit workFinished(); });
}

void QtAdminHost::ShowServerSettings(const ServerSettingValues& values) {
  RunOnUiThread([&] { form_.ServerSettingsPage->ShowValues(values); });
}

void QtAdminHost::SetModSettingsStatus(const std::string& text) {
  RunOnUiThread([&] { form_.ServerSettingsPage->Label16->setText(ToQt(text)); });
}

std::optional<std::filesystem::path> QtAdminHost::ChooseModSettingsFile(const std::filesystem::path& startFolder) {
  // An unset chooseFile counts as a cancelled choice.
  return ui::RunOnUiThread(this, [&] { return chooseFile ? chooseFile(startFolder) : std::nullopt; });
}

void QtAdminHost::ShowSavedCategoryLists(const CategoryLists& lists) {
  RunOnUiThread([&] { form_.CategoriesPage->TakeSavedLists(lists); });
}

void QtAdminHost::SetPublishStep(const std::string& text) {
  RunOnUiThread([&] { form_.ModsPage->ShowStep(text); });
}

void QtAdminHost::ShowMultiUseList(const std::vector<std::string>& names) {
  RunOnUiThread([&] { form_.ModsPage->ShowMultiUse(names); });
}

void QtAdminHost::PublishEnded(const PublishReport& report) {
  RunOnUiThread([&] { form_.ModsPage->UploadEnded(report); });
}

}  // namespace pallax::ui

namespace pallax::ui {

void QtAdminHost::ModDeleted(const DeleteReport& report) {
  RunOnUiThread([&] { form_.ModsPage->DeleteEnded(report); });
}

}  // namespace pallax::ui

namespace pallax::ui {

void QtAdminHost::RunServerWork(const std::string& name, std::function<void()> work, std::function<void()> ended) {
  // Disabled before the worker starts, so the user cannot begin a second action from the window in
  // between.
  SetAdminWindowEnabled(false);
  StartWorker(name, [this, work = std::move(work), ended = std::move(ended)] {
    work();
    // The window is enabled before ended runs, and both calls wait for the interface thread. The
    // signal is posted after them, so a listener finds the page already updated.
    SetAdminWindowEnabled(true);
    if (ended) RunOnUiThread(ended);
    AdminWorkFinished();
  });
}

}  // namespace pallax::ui
