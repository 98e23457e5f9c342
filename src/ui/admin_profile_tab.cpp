/*
 * Collects the connection data and passwords for a server and writes them into a .zcf profile.
 * Form copies the widgets into a ProfileForm, and CreateServerConfigFile takes that through the
 * check, the choice of a file and the writing, stopping at the first step that fails or is
 * cancelled. Everything runs on the UI thread, and the server is not contacted.
 */
#include "ui/admin_profile_tab.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pallax/build_settings.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// These are positions in the item list of RadioGroup4 and have to change with its order.
constexpr int kFreeForAll = 0;
constexpr int kUserPassword = 1;

const char* const kHowItWorks[] = {
    "How does it work?",
    "",
    "1) Be sure that all FTP Informations are correct.",
    "",
    "2) Be sure the Admin Password is enough save",
    "",
    "3) Save the \"Server Config File\" (default.zcf) in the same Directory as the Pallax.exe",
    "",
    "4) Start Pallax in the Admin Mode and upload your first Mods",
    "",
    "5) Share Pallax with your users: put Pallax.exe and default.zcf into one folder and make a zip file of it, "
    "or a small setup program.",
};

}  // namespace

AdminProfileTab::AdminProfileTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("ProfileCreationPage");
  Edit27 = Named(new QLineEdit(this), "Edit27");
  Edit15 = Named(new QLineEdit(this), "Edit15");
  Edit16 = Named(new QLineEdit(this), "Edit16");
  Edit17 = Named(new QLineEdit(this), "Edit17");
  Edit18 = Named(new QLineEdit(this), "Edit18");
  Edit18->setEchoMode(QLineEdit::Password);
  Edit19 = Named(new QLineEdit(this), "Edit19");
  RadioGroup4 = Named(new RadioGroup("User Password?", this), "RadioGroup4");
  RadioGroup4->SetItems({"Free 4 All", "User need a Password"});
  RadioGroup4->SetItemIndex(kFreeForAll);
  // Form reads this edit whichever choice is made, so a server without a user password is
  // expressed by kProfileFreeWord standing here, hidden and disabled.
  Edit22 = Named(new QLineEdit(kProfileFreeWord, this), "Edit22");
  Edit22->hide();
  Edit22->setEnabled(false);
  // CreateServerConfigFile passes the same constant to CheckProfileForm, so the two uses have to
  // stay equal.
  Edit20 = Named(new QLineEdit(build::kProfilePasswordPlaceholder, this), "Edit20");
  Edit20->setEchoMode(QLineEdit::Password);
  RadioGroup3 = Named(new RadioGroup("Security", this), "RadioGroup3");
  RadioGroup3->SetItems({"None", "Explicit SSL/TLS", "Implicit SSL/TLS"});
  RadioGroup3->SetItemIndex(0);
  // Unless code changes the index, it stays 0 while the group is hidden, and Form gives
  // ProfileSecurity::None.
  RadioGroup3->hide();
  Edit26 = Named(new QLineEdit(this), "Edit26");
  Button18 = Named(new QPushButton("?", this), "Button18");
  Button18->setFixedWidth(32);
  Button11 = Named(new QPushButton("Create Server Config File", this), "Button11");
  Memo7 = Named(new QPlainTextEdit(this), "Memo7");
  Memo7->setReadOnly(true);
  QString help;
  for (const char* line : kHowItWorks) help += QString::fromUtf8(line) + "\n";
  // trimmed() takes off the newline that the loop puts after the last line.
  Memo7->setPlainText(help.trimmed());
  PasswordNote = Named(new QLabel(kProfileReversibleNote, this), "PasswordNote");
  PasswordNote->setWordWrap(true);
  PasswordNote->setStyleSheet("color: rgb(240, 170, 90);");

  auto* folder = new QHBoxLayout();
  folder->addWidget(Edit26, 1);
  folder->addWidget(Button18);
  auto* form = new QFormLayout();
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow("A Nickname for your Server (example: Clan Mod Server)", Edit27);
  form->addRow("FTP Host IP/SERVER", Edit15);
  form->addRow("FTP Port", Edit16);
  form->addRow("FTP Username", Edit17);
  form->addRow("FTP Password", Edit18);
  form->addRow("FTP Server Directory", Edit19);
  form->addRow(RadioGroup4);
  // The label is empty because the edit can be hidden, and a label would stay behind in the row.
  form->addRow(QString(), Edit22);
  form->addRow("Admin Password (With this Password you can add/delete Mods)\nSo do NOT share this.", Edit20);
  form->addRow(RadioGroup3);
  form->addRow("Install Folder NAME", folder);

  auto* left = new QVBoxLayout();
  left->addLayout(form);
  left->addWidget(PasswordNote);
  left->addWidget(Button11);
  left->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 3);
  layout->addWidget(Memo7, 2);
  Memo7->setMaximumWidth(420);

  chooseSaveFile = [this] {
    QFileDialog dialog(this, QString(), QString(), "*.zcf");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one, so the suggested "default" is saved as
    // default.zcf. A cancelled dialog gives an empty string.
    dialog.setDefaultSuffix("zcf");
    dialog.selectFile("default");
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
  };

  connect(RadioGroup4, &RadioGroup::Clicked, this, [this](int index) {
    const bool needed = index == kUserPassword;
    // Puts the free word back over a password typed earlier, which would otherwise still go into
    // the profile from the hidden edit.
    if (!needed) Edit22->setText(kProfileFreeWord);
    Edit22->setVisible(needed);
    Edit22->setEnabled(needed);
  });
  // Letters are forced into lower case as they are typed.
  connect(Edit26, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString lower = ToQt(LowerCaseFolderName(text.toStdString()));
    // setText clears the edit's undo history, so it is skipped when nothing has to change.
    if (lower == text) return;
    // setText moves the cursor to the end. Typing X between a and b gives "aXb" with the cursor at
    // 2; without restoring it, the next letter would land after the b.
    const int cursor = Edit26->cursorPosition();
    Edit26->setText(lower);
    Edit26->setCursorPosition(cursor);
  });
  connect(Button18, &QPushButton::clicked, this, [this] { windows_.ctx.Inform(kInstallFolderHelpText); });
  connect(Button11, &QPushButton::clicked, this, &AdminProfileTab::CreateServerConfigFile);
}

ProfileForm AdminProfileTab::Form() const {
  ProfileForm form;
  form.nickname = Edit27->text().toStdString();
  form.host = Edit15->text().toStdString();
  form.port = Edit16->text().toStdString();
  form.user = Edit17->text().toStdString();
  form.ftpPassword = Edit18->text().toStdString();
  form.serverDir = Edit19->text().toStdString();
  form.userPassword = Edit22->text().toStdString();
  form.adminPassword = Edit20->text().toStdString();
  switch (RadioGroup3->ItemIndex()) {
    case 1:
      form.security = ProfileSecurity::ExplicitTls;
      break;
    case 2:
      form.security = ProfileSecurity::ImplicitTls;
      break;
    // Covers index 0 and also -1, no selection.
    default:
      form.security = ProfileSecurity::None;
      break;
  }
  form.installFolder = Edit26->text().toStdString();
  return form;
}

void AdminProfileTab::CreateServerConfigFile() {
  // Read once, before the file dialog, so that the values written are the ones that were checked.
  const ProfileForm form = Form();
  if (auto problem = CheckProfileForm(form, build::kProfilePasswordPlaceholder)) {
    windows_.ctx.Inform(*problem);
    return;
  }
  const QString path = chooseSaveFile ? chooseSaveFile() : QString();
  // A cancelled dialog ends here without a message, and so does an unset chooseSaveFile.
  if (path.isEmpty()) return;
  if (Status written = WriteProfile(form, std::filesystem::path(path.toStdString())); !written.ok()) {
    windows_.ctx.ShowError(written.error().message);
    return;
  }
  // Shown as an absolute path, so that the admin can find the file even if a relative one was
  // given.
  windows_.ctx.Inform("ok saved (" + std::filesystem::absolute(path.toStdString()).string() + ")");
}

}  // namespace pallax::ui
