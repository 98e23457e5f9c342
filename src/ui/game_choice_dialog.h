// The dialogs of "Auto Detect" when no running game was found: the progress
// of the search through the places Linux players install the game in, and
// the list to choose from when it found the game in several places. Both
// belong to the settings window and stay above it. User-interface thread.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <optional>
#include <vector>

#include "platform/game_search.h"

namespace pallax::ui {

// The list of found game folders (objectName "GameChoice"): one row per
// folder, "kind  folder"; "Use this folder" takes the selected row, a double
// click takes its row, "Cancel" takes none.
class GameChoiceDialog : public QDialog {
  Q_OBJECT
 public:
  GameChoiceDialog(const std::vector<platform::GameInstall>& found, QWidget* parent);

  // The row the user took; nullopt when the dialog was cancelled.
  std::optional<std::size_t> Chosen() const { return chosen_; }

  QListWidget* GameList;
  QPushButton* UseButton;
  QPushButton* CancelButton;

 private:
  std::optional<std::size_t> chosen_;
};

// Runs the search on a worker thread while a progress dialog (objectName
// "GameSearchProgress", shown when the search takes longer than a moment)
// names the place being searched; its "Cancel" stops the search. Returns
// when the search has ended; the window stays responsive meanwhile.
platform::GameSearchResult SearchGameInstallsWithProgress(QWidget* parent);

}  // namespace pallax::ui
