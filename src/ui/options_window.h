// TForm14 "Options": the options dialog of a mod. The mod's name at the top,
// six radio groups (two columns each) and two "OK" buttons, of which one is
// visible: Button1 applies line options, Button2 file options. While it is
// open the main window is disabled; closing it in any way enables the main
// window again.
//
// It is the options step's OptionsPrompt: ShowOptions fills and shows the
// dialog (not modal) over the main window, kept above it, and returns at once;
// the step's handler runs when OK is pressed.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "install/mod_options.h"
#include "ui/radio_group.h"

namespace pallax::ui {

class TForm14 : public QWidget, public OptionsPrompt {
  Q_OBJECT
 public:
  explicit TForm14(QWidget* parent = nullptr);

  // The window disabled while the dialog is open; the dialog is placed over
  // it and kept above it.
  void SetMainWindow(QWidget* main) { main_ = main; }
  // Where the game folder of the settings dialog's field comes from.
  void SetGameDirFieldSource(std::function<std::optional<std::filesystem::path>()> source) {
    gameDirField_ = std::move(source);
  }

  void ShowOptions(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) override;
  std::optional<std::filesystem::path> GameDirField() override;

  // The name of the mod the dialog is for.
  QLabel* ModLabel;
  RadioGroup* RadioGroup1;
  RadioGroup* RadioGroup2;
  RadioGroup* RadioGroup3;
  RadioGroup* RadioGroup4;
  RadioGroup* RadioGroup5;
  RadioGroup* RadioGroup6;
  QPushButton* Button1;
  QPushButton* Button2;

  RadioGroup* Group(int index) const { return groups_[index]; }
  // True while the dialog is open for a mod (shown and not closed since).
  bool IsOpen() const { return open_; }

 signals:
  // The dialog closed: accepted when an OK press closed it.
  void finished(bool accepted);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void ShowOnUiThread(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk);
  void PlaceOverMainWindow();
  void PressOk();
  void Closed();

  QWidget* main_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  RadioGroup* groups_[kOptionGroupCount];
  std::function<std::optional<std::filesystem::path>()> gameDirField_;
  std::function<bool(const OptionChoices&)> onOk_;
  // Counts the times the dialog was filled: an OK handler that fills it again
  // (line options followed by file options) keeps it open.
  unsigned shownCount_ = 0;
  bool open_ = false;
  bool accepted_ = false;
};

}  // namespace pallax::ui
