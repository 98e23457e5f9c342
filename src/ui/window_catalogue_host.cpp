#include "ui/window_catalogue_host.h"

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

#include "catalogue/server_settings.h"
#include "install/mod_reset.h"
#include "platform/platform.h"
#include "ui/admin_settings_tab.h"
#include "ui/language_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/start_message_window.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

ModRemoval WindowModRemoval() { return ModResetSteps(); }

WindowCatalogueHost::WindowCatalogueHost(WindowSet& windows) : windows_(windows) {
  workers_.onUncaught = [this](const std::string& name, const std::string& what) {
    AppContext& ctx = windows_.ctx;
    ctx.log.AddLogLine("ERROR: " + name + " stopped by an unexpected error: " + what);
    ctx.Ui().SetMainWindowEnabled(true);
    ctx.Ui().ShowLogWindow();
  };
}

void WindowCatalogueHost::RunOnUiThread(const std::function<void()>& work) {
  ui::RunOnUiThread(&windows_.frontEnd, [&] { work(); });
}

void WindowCatalogueHost::StartWorker(const std::string& name, std::function<void()> work) {
  workers_.Start(name, std::move(work));
}

std::string WindowCatalogueHost::MainWindowTitle() {
  return ui::RunOnUiThread(&windows_.frontEnd, [&] { return windows_.MainForm->windowTitle().toStdString(); });
}

void WindowCatalogueHost::SetMainWindowTitle(const std::string& title) {
  RunOnUiThread([&] { windows_.MainForm->setWindowTitle(ToQt(title)); });
}

void WindowCatalogueHost::SetCategories(const LineList& categories) {
  RunOnUiThread([&] {
    const int keep = windows_.MainForm->RadioGroup1->ItemIndex();
    windows_.MainForm->RadioGroup1->SetItems(ToQt(categories));
    if (keep >= 0 && keep < windows_.MainForm->RadioGroup1->Count()) {
      windows_.MainForm->RadioGroup1->blockSignals(true);
      windows_.MainForm->RadioGroup1->SetItemIndex(keep);
      windows_.MainForm->RadioGroup1->blockSignals(false);
    }
  });
}

void WindowCatalogueHost::SetCategoryColumns(int columns) {
  RunOnUiThread([&] { windows_.MainForm->RadioGroup1->SetColumns(columns); });
}

void WindowCatalogueHost::RefreshCategoryView() {
  RunOnUiThread([&] {
    if (refreshCategoryView) {
      refreshCategoryView();
      return;
    }
    auto* group = windows_.MainForm->RadioGroup1;
    if (group->ItemIndex() < 0 && group->Count() > 0) group->SetItemIndex(0);
  });
}

void WindowCatalogueHost::ApplyLanguage() {
  RunOnUiThread([&] { windows_.languageHost().ApplyLanguageAtStartup(); });
}

void WindowCatalogueHost::SetStatusBarText(const std::string& text) {
  RunOnUiThread([&] {
    windows_.MainForm->StatusText->setText(ToQt(text));
    // An empty text hides the status bar for the rest of the run.
    if (text.empty()) windows_.MainForm->StatusBar1->hide();
  });
}

void WindowCatalogueHost::SetChatEntry(const std::string& caption, bool visible) {
  RunOnUiThread([&] {
    if (visible) windows_.MainForm->Chat1->setText(ToQt(caption));
    windows_.MainForm->Chat1->setVisible(visible);
  });
}

void WindowCatalogueHost::SetStartGameEnabled(bool enabled) {
  RunOnUiThread([&] { windows_.MainForm->Button1->setEnabled(enabled); });
}

void WindowCatalogueHost::SetInstallModsEnabled(bool enabled) {
  RunOnUiThread([&] { windows_.MainForm->Button3->setEnabled(enabled); });
}

void WindowCatalogueHost::SetConfigCommandsEnabled(bool enabled) {
  RunOnUiThread([&] {
    windows_.MainForm->LoadConfig1->setEnabled(enabled);
    windows_.MainForm->Loadlastusedconfig1->setEnabled(enabled);
    windows_.MainForm->SaveConfig1->setEnabled(enabled);
  });
}

void WindowCatalogueHost::SetDatabaseStatus(const std::string& text, Rgb colour) {
  RunOnUiThread([&] {
    auto* label = windows_.MainForm->Label7;
    label->setText(ToQt(text));
    label->setStyleSheet(QString("color: rgb(%1,%2,%3);").arg(colour.red).arg(colour.green).arg(colour.blue));
  });
}

void WindowCatalogueHost::SetDatabaseProgressMaximum(int maximum) {
  RunOnUiThread([&] { windows_.MainForm->ProgressBar3->setMaximum(maximum < 0 ? 0 : maximum); });
}

void WindowCatalogueHost::SetDatabaseProgressPosition(int position) {
  RunOnUiThread([&] {
    auto* bar = windows_.MainForm->ProgressBar3;
    bar->setValue(position > bar->maximum() ? bar->maximum() : position);
  });
}

void WindowCatalogueHost::FillDatabaseProgress() {
  RunOnUiThread([&] { windows_.MainForm->ProgressBar3->setValue(windows_.MainForm->ProgressBar3->maximum()); });
}

void WindowCatalogueHost::StepDatabaseProgress(const SharedState& state, int position) {
  // Queued, not waited for: the worker goes on at once, and the steps that
  // come while one call waits in the queue are drawn by it as one. Calls to
  // the same receiver run in the order they were queued, so a step is drawn
  // before any later call of the worker.
  progressSteps_->position.store(position);
  QPointer<QProgressBar> bar = windows_.MainForm->ProgressBar3;
  auto draw = [steps = progressSteps_, bar, &state] {
    steps->queued.store(false);
    if (bar.isNull()) return;
    bar->setMaximum(static_cast<int>(2 * state.LocalModList.size()));
    const int drawn = steps->position.load();
    bar->setValue(drawn > bar->maximum() ? bar->maximum() : drawn);
  };
  // On the user-interface thread a step is drawn at once, whatever is queued.
  if (QThread::currentThread() == windows_.frontEnd.thread()) {
    draw();
    return;
  }
  if (progressSteps_->queued.exchange(true)) return;
  PostToUiThread(&windows_.frontEnd, std::move(draw));
}

void WindowCatalogueHost::ArmDatabaseUpdateTimer() {
  RunOnUiThread([&] { windows_.MainForm->Timer2->start(); });
}

std::optional<std::filesystem::path> WindowCatalogueHost::GameDirField() {
  return ui::RunOnUiThread(&windows_.frontEnd, [&]() -> std::optional<std::filesystem::path> {
    if (auto* edit = windows_.Form3->findChild<QLineEdit*>("Edit1")) return std::filesystem::path(edit->text().toStdString());
    return std::nullopt;
  });
}

bool WindowCatalogueHost::PredownloadPicturesOnStartup() { return windows_.settings.preloadPictures; }
bool WindowCatalogueHost::PredownloadModsOnStartup() { return windows_.settings.preloadMods; }

void WindowCatalogueHost::StartPicturePredownload() {
  RunOnUiThread([&] {
    if (startPicturePredownload) startPicturePredownload();
  });
}

void WindowCatalogueHost::SetAdminField(AdminField field, const std::string& text) {
  std::size_t line = 0;
  switch (field) {
    case AdminField::ProgramVersion: line = 1; break;
    case AdminField::GameVersion: line = 3; break;
    case AdminField::IdCount: line = 5; break;
    case AdminField::DonationLink: line = 9; break;
    case AdminField::StatusText: line = 11; break;
    case AdminField::StatusLink: line = 13; break;
    case AdminField::ChatCaption: line = 15; break;
    case AdminField::ChatPage: line = 17; break;
  }
  RunOnUiThread([&] {
    windows_.Form4->ServerSettingsPage->SetLoadedValue(line, text);
    if (field == AdminField::ChatPage) windows_.Form5->SetChatPageAddress(ToQt(text));
  });
}

void WindowCatalogueHost::SelectAdminColumnChoice(int columns) {
  RunOnUiThread([&] { windows_.Form4->ServerSettingsPage->SelectColumnChoice(columns); });
}

void WindowCatalogueHost::SetServerChangeLog(const LineList& lines) {
  RunOnUiThread([&] { windows_.Form10->SetChangeLog(ToQt(lines)); });
}

bool WindowCatalogueHost::OfferProgramUpdate(const std::string& serverVersion) {
  UpdateSetup setup;
  setup.updater = windows_.updater;
  setup.programFolder = platform::ProgramFolder();
  const auto field = GameDirField();
  setup.gameDir = field && !field->empty() ? *field : windows_.ctx.state.GameDir;
  setup.replacesItself = platform::ProgramReplacesItself();
  return pallax::OfferProgramUpdate(windows_.ctx, updateHost_, setup, MainWindowTitle(), serverVersion);
}

void WindowCatalogueHost::UpdateHost::ContinueStartup() {
  if (Status s = ApplyServerSettings(host_.windows_.ctx, host_); !s.ok()) {
    ReportServerSettingsFailure(host_.windows_.ctx, host_, s.error());
  }
}

Status WindowCatalogueHost::UpdateHost::StartProgram(const platform::ProgramStart& start) {
  return host_.windows_.programStarter(start);
}

void WindowCatalogueHost::ShowVoteWindow() {
  RunOnUiThread([&] {
    if (!ShouldOfferVote(windows_.ctx.state.DataDir)) return;
    windows_.Form15->show();
    windows_.Form15->raise();
  });
}

void WindowCatalogueHost::HideStartMessagePicture() {
  RunOnUiThread([&] { windows_.Form12->HidePicture(); });
}

void WindowCatalogueHost::ShowStartMessage(const std::optional<std::filesystem::path>& picture, const LineList& lines) {
  RunOnUiThread([&] { windows_.Form12->ShowMessage(picture ? ToQt(picture->string()) : QString(), ToQt(lines)); });
}

void WindowCatalogueHost::NavigateChatPage(const std::string& address) {
  RunOnUiThread([&] {
    chatPage_ = address;
    windows_.Form5->Navigate(ToQt(address));
  });
}

}  // namespace pallax::ui
