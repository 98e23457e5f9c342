// The five pages of the settings window TForm3, one class each. A page builds
// its controls and copies them to and from the settings model; the window
// around them owns the buttons below the pages, the close check and the game
// watch (settings_window.h).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "session/app_context.h"
#include "startup/settings_file.h"
#include "ui/font_areas.h"

namespace pallax::ui {

class WindowSet;

// A font as the font dialog returns it: name and size in the font, and the colour.
struct FontChoice {
  QFont font;
  QColor colour;
};

// The parts of the settings window that reach outside the program: finding
// the running game and the system's folder and font dialogs. Tests replace them.
struct SettingsSystem {
  // Folder of the running game; nullopt when none runs. An empty path stands
  // for a game whose process could not be queried.
  std::function<std::optional<std::filesystem::path>()> detectGameFolder;
  // The same for the game watch, which looks only at the game client's window.
  std::function<std::optional<std::filesystem::path>()> watchGameFolder;
  // The folder selection dialog; an empty text when it was cancelled.
  std::function<QString(QWidget* parent, const QString& caption, const QString& start)> chooseFolder;
  // The font dialog preset with initial; nullopt when it was cancelled.
  std::function<std::optional<FontChoice>(QWidget* parent, const FontChoice& initial)> chooseFont;

  // The real ones: platform::DetectRunningGameFolder, QFileDialog, QFontDialog
  // followed by QColorDialog for the colour.
  static SettingsSystem Default();
};

// A folder as the game directory field shows it: without a trailing separator.
std::string FolderText(const std::filesystem::path& folder);

// Page "Settings" (TabSheet1): game directory and start-up options.
class SettingsTab : public QWidget {
  Q_OBJECT
 public:
  SettingsTab(AppContext& ctx, const SettingsSystem& system, QWidget* parent = nullptr);

  void LoadFromModel(const SettingsModel& model);
  void StoreToModel(SettingsModel& model) const;

  // "Auto Detect": asks the user to start the game, then puts the running
  // game's folder into the field. When no game runs it searches the places
  // Linux players install the game in (platform/game_search.h): one folder
  // found goes into the field, several are offered in a list (a cancelled
  // list leaves the field as it was). When nothing is found, or the game's
  // process cannot be asked for its folder, an error box says "ERROR! Not
  // found" and the field keeps what it held.
  void AutoDetect();
  // "! Select manually !": the folder dialog's choice, empty when cancelled.
  void SelectManually();

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button4;
  QPushButton* Button14;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox4;  // hidden
  QPushButton* Button5;  // hidden; the picture pre-download presses it
  QCheckBox* CheckBox15;

 signals:
  // The search of "Auto Detect" has ended and its result is in the field.
  void AutoDetectDone();

 private:
  void ShowNotFound();

  AppContext& ctx_;
  const SettingsSystem& system_;
};

// Page "Fonts" (TabSheet2): the three font areas of the main window.
class FontsTab : public QWidget {
  Q_OBJECT
 public:
  // save: writes the settings, showing an error box itself; false on failure.
  FontsTab(WindowSet& windows, const SettingsSystem& system, std::function<bool()> save, QWidget* parent = nullptr);

  // "Edit Font of ...": clears the area's default mark and gives the chosen
  // font to every control of the area.
  void EditFont(FontArea area);
  // "Set default": sets the area's default mark and saves at once.
  void SetDefault(FontArea area);

  QPushButton* EditButton(FontArea area) const;
  QPushButton* DefaultButton(FontArea area) const;

  QPushButton* Button6;
  QPushButton* Button7;
  QPushButton* Button8;
  QPushButton* Button9;
  QPushButton* Button10;
  QPushButton* Button11;
  QPushButton* Button3;  // "Reset + Clean Install": hidden, enabled only through RadioGroup1

 private:
  WindowSet& windows_;
  const SettingsSystem& system_;
  std::function<bool()> save_;
};

// Page "Cleaning" (TabSheet3): what the cleaning command deletes.
class CleaningTab : public QWidget {
  Q_OBJECT
 public:
  explicit CleaningTab(QWidget* parent = nullptr);

  void LoadFromModel(const CleaningOptions& options);
  void StoreToModel(CleaningOptions& options) const;

  QPlainTextEdit* Memo1;
  QCheckBox* CheckBox5;
  QCheckBox* CheckBox6;
  QCheckBox* CheckBox7;
  QCheckBox* CheckBox8;
  QCheckBox* CheckBox9;
  QCheckBox* CheckBox10;
  QCheckBox* CheckBox11;
  QCheckBox* CheckBox12;
  QCheckBox* CheckBox13;
  QCheckBox* CheckBox14;

 private:
  struct Binding {
    QCheckBox* box;
    bool CleaningOptions::*flag;
  };
  std::array<Binding, 10> bindings_;
};

// Page "Development" (TabSheet4), shown only in admin mode.
class DevelopmentTab : public QWidget {
  Q_OBJECT
 public:
  explicit DevelopmentTab(QWidget* parent = nullptr);
  QCheckBox* CheckBox3;
};

// Page "Language": the interface language choice, and the code page of text
// files without byte order mark (the locale's, or one chosen for a server
// whose files use another).
class LanguageTab : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageTab(QWidget* parent = nullptr);

  void LoadFromModel(const LanguageChoice& choice);
  void StoreToModel(LanguageChoice& choice) const;
  // setting: the data folder's code page setting; none is the locale's.
  void LoadCodePage(std::optional<int> setting);
  std::optional<int> ChosenCodePage() const;

  QLabel* codePageLabel;
  QComboBox* codePageBox;  // first entry: the locale's code page; then 1250 to 1258

  QLabel* Label2;
  QComboBox* ComboBox1;  // keyboard and wheel input are ignored
  QPushButton* Button12;
  QPushButton* Button13;  // hidden: applies the XVM captions

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

}  // namespace pallax::ui
