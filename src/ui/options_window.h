// TForm14 "Options": the options dialog of a mod. Six radio groups (two
// columns each) and two "OK" buttons, of which one is visible: Button1 applies
// line options, Button2 file options. While it is open the main window is
// disabled; closing it in any way enables the main window again.
//
// It is the options step's OptionsPrompt: ShowOptions fills and shows the
// dialog (not modal) and waits in a local event loop until it is closed, so
// the other windows keep working.
#pragma once

#include <QEventLoop>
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

  // The window disabled while the dialog is open.
  void SetMainWindow(QWidget* main) { main_ = main; }
  // Where the game folder of the settings dialog's field comes from.
  void SetGameDirFieldSource(std::function<std::optional<std::filesystem::path>()> source) {
    gameDirField_ = std::move(source);
  }

  bool ShowOptions(const OptionsDialogView& view, const std::function<bool(const OptionChoices&)>& onOk) override;
  std::optional<std::filesystem::path> GameDirField() override;

  RadioGroup* RadioGroup1;
  RadioGroup* RadioGroup2;
  RadioGroup* RadioGroup3;
  RadioGroup* RadioGroup4;
  RadioGroup* RadioGroup5;
  RadioGroup* RadioGroup6;
  QPushButton* Button1;
  QPushButton* Button2;

  RadioGroup* Group(int index) const { return groups_[index]; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  bool ShowOnUiThread(const OptionsDialogView& view, const std::function<bool(const OptionChoices&)>& onOk);
  void PressOk();
  void Closed();

  QWidget* main_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  RadioGroup* groups_[kOptionGroupCount];
  std::function<std::optional<std::filesystem::path>()> gameDirField_;
  const std::function<bool(const OptionChoices&)>* onOk_ = nullptr;
  QEventLoop* loop_ = nullptr;
  bool accepted_ = false;
};

}  // namespace pallax::ui
