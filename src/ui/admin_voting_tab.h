// The "Voting" page of the admin window TForm4: counts the feedback votes
// ("*.fed") of a local folder afresh on every load and shows the true
// numbers (a bar stops at its maximum, its label does not) and the voters'
// texts. Counting runs on a worker with the admin window disabled.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "community/user_uploads.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;

class AdminVotingTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Voting";

  AdminVotingTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QGroupBox* Frame;
  std::array<QProgressBar*, 9> bars;   // ProgressBar1 .. ProgressBar9
  std::array<QLabel*, 9> counts;       // Label52 .. Label60
  QSpinBox* SpinEdit1;                 // "Max of Progressbar"
  QPlainTextEdit* Memo14;              // the voters' texts
  QPushButton* Button29;               // "Load Local Vote Folder"

  // The folder dialog; tests put their own here.
  std::function<std::optional<std::filesystem::path>()> chooseFolder;

  void LoadFolder();
  void ShowCounts(const VoteCounts& counts);

 private:
  WindowSet& windows_;
  QtAdminHost& host_;
};

}  // namespace pallax::ui
