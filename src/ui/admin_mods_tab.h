// The "Mods Management" page of the admin window TForm4: one mod's
// description, pictures, folders, category, options and change-log entry;
// "Upload" runs the publishing pipeline (admin/mod_publish.h) on a worker with
// the admin window disabled, the step label following it live.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "admin/mod_delete.h"
#include "admin/mod_edit.h"
#include "admin/mod_publish.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class RadioGroup;
class TForm13;

class AdminModsTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "Mods Management";

  AdminModsTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QLineEdit* Edit1;   // "Mod Name"
  QComboBox* ComboBox1;  // category
  QLineEdit* Edit9;   // ID (disabled)
  QLineEdit* Edit3;   // uploader
  QLineEdit* Edit4;   // developer
  QLineEdit* Edit5;   // developer link
  QLineEdit* Edit6;   // video
  QLineEdit* Edit2;   // upload time (hidden)
  RadioGroup* RadioGroup2;  // "Optional Mod ?"
  RadioGroup* RadioGroup1;  // "Mod Options ?"
  QCheckBox* CheckBox1;     // OPEN_XVM
  QCheckBox* CheckBox2;     // NOT_XVM_COMP
  QLineEdit* Edit7;         // mods / res_mods folder
  QPushButton* Button3;     // ". . ." for Edit7
  QLineEdit* Edit12;        // second (mods) folder
  QPushButton* Button5;     // ". . ." for Edit12
  std::array<QPushButton*, 3> images;  // Image1..Image3 (click to choose)
  QPlainTextEdit* Memo1;    // multi-use list
  RadioGroup* RadioGroup7;  // "User Server Log:"
  QLineEdit* Edit56;        // server-log text
  QCheckBox* CheckBox3;     // "Break after Step"
  QLabel* Label9;           // step label
  QPushButton* Button2;     // "Upload"
  QPushButton* SpeedButton1;  // "Edit Options"
  QPushButton* Button13;    // "??"
  QComboBox* ComboBox3;     // "Load Template": the IDs of the local templates
  QPushButton* Button6;     // "Delete this Mod" (enabled by a template load)
  QPushButton* Button15;    // "ICON PREVIEW GEN."

  // Dialogs; tests put their own here.
  std::function<std::optional<std::filesystem::path>()> chooseFolder;
  std::function<std::optional<std::filesystem::path>()> choosePicture;

  // The form as a request for the pipeline.
  PublishRequest Request() const;
  // Copies the main window's category list into ComboBox1 (no selection change by hand).
  void LoadCategories();
  // After the pipeline: the step label, the multi-use list, the form reset.
  void ShowStep(const std::string& text);
  void ShowMultiUse(const std::vector<std::string>& names);
  void UploadEnded(const PublishReport& report);
  // Loads mod `id` from its template (the main window's Label6 click): a
  // missing local template is fetched from the server on a worker first.
  void LoadMod(const std::string& id);
  // Fills the form from a loaded template.
  void ShowLoadedMod(const LoadedMod& mod);
  // Refills ComboBox3 with the template IDs.
  void RefreshTemplateList();
  void DeleteEnded(const DeleteReport& report);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CategoryChosen();
  void ChooseModFolder(QLineEdit* edit, bool checkName);
  void ChoosePicture(int index);
  void OptionalChanged(int index);
  void XvmBoxChanged();
  void LogKindChanged(int index);
  void OpenOptionEditor();
  void ResetForm();
  void PressDelete();
  std::string Id() const { return Edit9->text().toStdString(); }

  WindowSet& windows_;
  QtAdminHost& host_;
  std::array<std::filesystem::path, 3> pictures_;
  bool idFromServer_ = false;  // Edit9 holds an ID this page published or loaded
  // The server's mod list line of that ID when it was loaded or published here.
  std::optional<std::string> listedLineAtLoad_;
};

}  // namespace pallax::ui
