// The catalogue operations' view of the windows: every call is carried out on
// the user-interface thread (the calling worker waits for it, except for the
// database progress steps, which are queued), workers run on threads of their
// own.
#pragma once

#include <atomic>
#include <memory>

#include "catalogue/catalogue_host.h"
#include "catalogue/mod_update.h"
#include "community/program_update.h"
#include "ui/workers.h"

namespace pallax::ui {

class WindowSet;

class WindowCatalogueHost : public CatalogueHost {
 public:
  explicit WindowCatalogueHost(WindowSet& windows);

  Workers& workers() { return workers_; }

  void RunOnUiThread(const std::function<void()>& work) override;
  void StartWorker(const std::string& name, std::function<void()> work) override;

  std::string MainWindowTitle() override;
  void SetMainWindowTitle(const std::string& title) override;
  void SetCategories(const LineList& categories) override;
  void SetCategoryColumns(int columns) override;
  void RefreshCategoryView() override;
  void ApplyLanguage() override;
  void SetStatusBarText(const std::string& text) override;
  void SetChatEntry(const std::string& caption, bool visible) override;
  void SetStartGameEnabled(bool enabled) override;
  void SetInstallModsEnabled(bool enabled) override;
  void SetConfigCommandsEnabled(bool enabled) override;
  void SetDatabaseStatus(const std::string& text, Rgb colour) override;
  void SetDatabaseProgressMaximum(int maximum) override;
  void SetDatabaseProgressPosition(int position) override;
  void FillDatabaseProgress() override;
  void StepDatabaseProgress(const SharedState& state, int position) override;
  void ArmDatabaseUpdateTimer() override;
  std::optional<std::filesystem::path> GameDirField() override;
  bool PredownloadPicturesOnStartup() override;
  bool PredownloadModsOnStartup() override;
  void StartPicturePredownload() override;
  void SetAdminField(AdminField field, const std::string& text) override;
  void SelectAdminColumnChoice(int columns) override;
  void SetServerChangeLog(const LineList& lines) override;
  void ShowVoteWindow() override;
  bool OfferProgramUpdate(const std::string& serverVersion) override;
  void HideStartMessagePicture() override;
  void ShowStartMessage(const std::optional<std::filesystem::path>& picture, const LineList& lines) override;
  void NavigateChatPage(const std::string& address) override;

  // Hooks for the parts of the windows that other subsystems fill.
  std::function<void()> refreshCategoryView;
  std::function<void()> startPicturePredownload;

  // The chat page the chat window shows (set by the start message).
  std::string chatPage() const { return chatPage_; }

 private:
  // The program update's view of the windows: this host's threads, the
  // window set's program starter, and ApplyServerSettings to go on.
  class UpdateHost : public ProgramUpdateHost {
   public:
    explicit UpdateHost(WindowCatalogueHost& host) : host_(host) {}
    void RunOnUiThread(const std::function<void()>& fn) override { host_.RunOnUiThread(fn); }
    void StartWorker(const std::string& name, std::function<void()> fn) override {
      host_.StartWorker(name, std::move(fn));
    }
    void ContinueStartup() override;
    Status StartProgram(const platform::ProgramStart& start) override;

   private:
    WindowCatalogueHost& host_;
  };

  // The newest step of the database progress bar not drawn yet; one call at a
  // time is queued to draw it (the update steps twice per mod list line).
  struct ProgressSteps {
    std::atomic<int> position{0};
    std::atomic<bool> queued{false};
  };

  WindowSet& windows_;
  std::shared_ptr<ProgressSteps> progressSteps_ = std::make_shared<ProgressSteps>();
  Workers workers_;
  UpdateHost updateHost_{*this};
  std::string chatPage_;
};

// How the database update takes mods out of the game and the mirror.
ModRemoval WindowModRemoval();

}  // namespace pallax::ui
