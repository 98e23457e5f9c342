// TForm13, "Mod Options ...": the admin's editor for the option templates of
// the mod whose ID "Mods Management" shows (admin/option_templates.h). Tab
// "Mod Options" builds the line-option text block by block; tab "File
// Options" holds the ten file-option rows. Opening it for an ID clears what
// the previous mod left and loads that ID's templates.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "admin/option_templates.h"

namespace pallax::ui {

class RadioGroup;

class TForm13 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm13(QWidget* parent = nullptr);

  // Clears both tabs, loads DataDir\Admin\Templates\<id>.opt / .opt2 when
  // they exist, shows the window.
  void OpenFor(const std::filesystem::path& dataDir, const std::string& id);

  // Called after a save with true when the mod now has options ("with
  // Options"), false after the line options were removed ("NO Options").
  std::function<void(bool)> onOptionsSaved;
  // Messages of the window (the program's message boxes in the program).
  std::function<void(const std::string&)> inform;
  // A question whose default answer is No (none set: the answer is No).
  std::function<bool(const std::string&)> confirm;

  QTabWidget* PageControl1;
  QLineEdit* Edit1;                   // configuration file (line 0)
  QLineEdit* Edit2;                   // question
  QLineEdit* Edit12;                  // line number
  std::array<QLineEdit*, 6> labels;   // Edit13, Edit15, Edit17, Edit19, Edit21, Edit3
  std::array<QLineEdit*, 6> lines;    // Edit14, Edit16, Edit18, Edit20, Edit22, Edit4
  QPlainTextEdit* Memo1;
  QCheckBox* CheckBox1;               // "Save File without BOOM"
  QPushButton* Button1;               // add block
  QPushButton* Button3;               // clear memo
  QPushButton* Button2;               // save / remove .opt
  std::array<QLineEdit*, 10> names;   // Edit5, Edit7, ...
  std::array<QLineEdit*, 10> paths;   // Edit6, Edit8, ...
  std::array<QCheckBox*, 10> defaults;  // CheckBox2 .. CheckBox11
  RadioGroup* RadioGroup1;            // "File Mode"
  QPushButton* Button5;               // save .opt2
  QPushButton* Button6;               // delete .opt2

 private:
  void AddBlock();
  void SaveLineOptions();
  void SaveFileOptions();
  void DeleteFileOptions();
  void ClearFields();

  std::filesystem::path dataDir_;
  std::string id_;
};

}  // namespace pallax::ui
