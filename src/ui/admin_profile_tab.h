// The "Create Pallax Server File" page of TForm4: a server profile written
// from a form (admin/profile_creation.h). The page is there for everyone with
// the admin marker file, also without the built-in server's admin password.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "admin/profile_creation.h"
#include "ui/radio_group.h"

namespace pallax::ui {

class WindowSet;

class AdminProfileTab : public QWidget {
  Q_OBJECT
 public:
  AdminProfileTab(WindowSet& windows, QWidget* parent);

  QLineEdit* Edit27;        // server nickname
  QLineEdit* Edit15;        // FTP host
  QLineEdit* Edit16;        // FTP port
  QLineEdit* Edit17;        // FTP user
  QLineEdit* Edit18;        // FTP password (masked)
  QLineEdit* Edit19;        // server directory
  RadioGroup* RadioGroup4;  // "User Password?"
  QLineEdit* Edit22;        // user password, hidden while "Free 4 All"
  QLineEdit* Edit20;        // admin password (masked)
  RadioGroup* RadioGroup3;  // "Security", hidden
  QLineEdit* Edit26;        // install folder name, lower case
  QPushButton* Button11;    // "Create Server Config File"
  QPushButton* Button18;    // "?"
  QPlainTextEdit* Memo7;    // how it works
  QLabel* PasswordNote;     // the file holds the passwords in a reversible form

  // The save dialog: proposed name "default", extension .zcf; an empty
  // result cancels. Tests put their own here.
  std::function<QString()> chooseSaveFile;

  ProfileForm Form() const;
  // "Create Server Config File".
  void CreateServerConfigFile();

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
