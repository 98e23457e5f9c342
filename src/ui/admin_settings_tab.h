// The "SERVER Settings" page of TForm4: the value lines of Setting_Server.txt
// and the shared game settings file modsettings.dat (admin/server_settings_page.h,
// admin/mod_settings_file.h).
//
// The start-up fills the fields from the file (ApplyServerSettings through the
// catalogue host); what they held then is what "Save" compares with, so only
// the fields this admin changed are written.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <map>

#include "admin/server_settings_page.h"

namespace pallax::ui {

class WindowSet;
class ClickLabel;
class QtAdminHost;

class AdminSettingsTab : public QWidget {
  Q_OBJECT
 public:
  AdminSettingsTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QLineEdit* Edit8;       // line 1, program version
  QLineEdit* Edit10;      // line 3, game version
  QLineEdit* Edit11;      // line 5, ID count
  QComboBox* ComboBox2;   // line 7, category columns "1" to "10"
  QLineEdit* Edit14;      // line 9, donation link
  QLineEdit* Edit21;      // line 11, status bar text
  QLineEdit* Edit23;      // line 13, status bar link
  QLineEdit* Edit24;      // line 15, chat menu entry
  QLineEdit* Edit25;      // line 17, chat page
  QPushButton* Button4;   // "Save"
  QPushButton* Button14;  // "???"
  QPushButton* Button16;  // "Upload / Replace"
  QPushButton* Button17;  // "Delete"
  ClickLabel* Label16;    // modsettings.dat status

  // A value read from the settings file: shown, and remembered as loaded.
  void SetLoadedValue(std::size_t line, const std::string& text);
  // ComboBox2's entry for a column count (none for a count outside 1 to 10).
  void SelectColumnChoice(int columns);
  // After a save: the server's values, all of them now the loaded ones.
  void ShowValues(const ServerSettingValues& values);

  ServerSettingValues CurrentValues() const;
  const ServerSettingValues& LoadedValues() const { return loaded_; }

 private:
  QLineEdit* EditOf(std::size_t line) const;
  void SetShown(std::size_t line, const std::string& text);

  WindowSet& windows_;
  QtAdminHost& host_;
  ServerSettingValues loaded_;
};

}  // namespace pallax::ui
