// The "XVM Options" page of the admin window TForm4: one category's XVM
// option file is loaded from the server into a working text, its options are
// edited in the fields of a record (admin/xvm_option_authoring.h for the
// checks and the server work), pictures are attached, and the working text is
// uploaded. "edit cats" opens the category window TForm7 (xvmcat.txt).
//
// Server work runs on a worker with the admin window disabled (RunAdminWork);
// the working text and the fields change only on the user-interface thread.
// The signal workDone follows every action's last message.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "admin/xvm_option_authoring.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class RadioGroup;
class ClickLabel;

class AdminXvmTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTitle = "XVM Options";

  AdminXvmTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QComboBox* ComboBox4;                       // category "1" ... "6"
  QPushButton* Button21;                      // "Load XVM Settings from Server"
  QPushButton* Button25;                      // "edit cats"
  QListWidget* ListBox2;                      // the option names
  QLineEdit* Edit51;                          // name (offset 0)
  RadioGroup* RadioGroup6;                    // "User Input": the kind (offset 1)
  QLineEdit* Edit49;                          // file to edit (offset 2)
  QLineEdit* Edit50;                          // text to edit (offset 3)
  std::array<QLineEdit*, 10> Labels{};        // Edit29 ... Edit38 (offsets 4, 6, ... 22)
  std::array<QLineEdit*, 10> Replacements{};  // Edit39 ... Edit48 (offsets 5, 7, ... 23)
  QLineEdit* Edit52;                          // config set (offset 24)
  ClickLabel* Image4;                         // picture 1 (offset 25)
  ClickLabel* Image5;                         // picture 2 (offset 26)
  QLineEdit* Edit53;                          // second text to edit (offset 27)
  QLineEdit* Edit54;                          // second replacement 1 (offset 28)
  QLineEdit* Edit55;                          // second replacement 2 (offset 29)
  QPushButton* Button22;                      // "apply changes"
  QPushButton* Button23;                      // "clean input (create a new Option)"
  QPushButton* Button24;                      // "UPLOAD XVM Settings to SERVER"
  QMenu* OptionMenu;                          // context menu of ListBox2
  QAction* deletethisOption1;
  QAction* DELETEALLXVMFROMSERVER1;
  QMenu* PictureMenu;  // context menu of the pictures
  QAction* removepicture11;
  QAction* removepicture21;

  // The open dialog of a picture; tests put their own here.
  std::function<std::optional<std::filesystem::path>()> choosePicture;

  // The working text (the loaded option file with the changes so far).
  const XvmWorkingFile& working() const { return working_; }
  // The fields as a form.
  XvmOptionForm Form() const;
  const std::array<XvmPictureChoice, 2>& pictures() const { return pictures_; }

  // The handlers, callable by tests as the controls call them.
  void Load();                // Button21Click
  void SelectOption();        // ListBox2Click
  void CleanInput();          // Button23Click
  void ApplyChanges();        // Button22Click
  void Upload();              // Button24Click
  void ChoosePicture(int n);  // Image4Click, Image5Click
  void RemovePicture(int n);  // removepicture11Click, removepicture21Click
  void DeleteOption();        // deletethisOption1Click
  void DeleteAll();           // DELETEALLXVMFROMSERVER1Click
  void EditCategories();      // Button25Click
  void SaveCategories();      // Button1Click of TForm7

 signals:
  // An action has ended, after its last message.
  void workDone();

 private:
  void ShowForm(const XvmOptionForm& form);
  void ForgetPictures();
  void ShowWorking(const XvmWorkingFile& file);
  void Finish() { emit workDone(); }

  WindowSet& windows_;
  QtAdminHost& host_;
  XvmWorkingFile working_;
  std::optional<std::size_t> selectedFirst_;
  std::array<XvmPictureChoice, 2> pictures_{};
  bool loaded_ = false;
  bool categoryWindowBound_ = false;
};

}  // namespace pallax::ui
