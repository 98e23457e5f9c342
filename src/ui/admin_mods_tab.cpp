/*
 * Builds the form that describes one mod and turns it into publish and delete requests. An ID
 * reaches Edit9 either as a new number from CategoryChosen or from a template by way of LoadMod
 * and ShowLoadedMod; idFromServer_ records which of the two applies, and Request passes that on as
 * the ID mode. Uploads, deletions and template checks go through host_, and template workers come
 * back to the widgets with RunOnUiThread. UploadEnded takes over the ID the server holds and
 * empties the form after a success, so that the next request starts from a known state.
 */
#include "ui/admin_mods_tab.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QPixmap>

#include "admin/multi_use.h"
#include "admin/option_templates.h"
#include "admin/publish_checks.h"
#include "install/mod_options.h"
#include "ui/admin_host.h"
#include "ui/admin_settings_tab.h"
#include "ui/admin_window.h"
#include "ui/icon_preview_window.h"
#include "ui/main_window.h"
#include "ui/option_templates_window.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

// Returns the widget with its own type, so that creating, naming and storing it fit into one
// expression.
template <class W>
W* Named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* hint) {
  auto* e = Named(new QLineEdit(parent), name);
  e->setPlaceholderText(hint);
  return e;
}

const char* const kModTypeHelp =
    "Normal = mod will be automatic downloaded, if the user start Pallax (so need more time to start Pallax the first "
    "Time)\nNormal Mods will be updated everytime (also update by disabled and enabled mods) \n\nOptional= will only "
    "downloaded if the user Install this Mods. (So need more time to install mods)\nOptional Mods will only be updated "
    "if the user have enabled this mod";

}  // namespace

// Each child gets the page as its parent, so Qt deletes it with the page and the members are plain
// pointers that own nothing. The signals are connected after the widgets exist and hold their
// first values, because the handlers reach across to other widgets.
AdminModsTab::AdminModsTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("ModsManagementPage");
  // The field hints must stay readable on the dark theme's edits.
  QPalette hints = palette();
  hints.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  setPalette(hints);
  Edit1 = Edit(this, "Edit1", "Mod Name");
  ComboBox1 = Named(new QComboBox(this), "ComboBox1");
  ComboBox1->setPlaceholderText("Select Cat...");
  Edit9 = Edit(this, "Edit9", "ID");
  // The ID is set by code alone, in CategoryChosen, ShowLoadedMod and UploadEnded. Typing here
  // would let it drift apart from idFromServer_.
  Edit9->setEnabled(false);
  Edit3 = Edit(this, "Edit3", "Uploader Name (you)");
  Edit4 = Edit(this, "Edit4", "Name of Developer");
  Edit5 = Edit(this, "Edit5", "URL Link of Developer/Source");
  Edit6 = Edit(this, "Edit6", "Youtube Mod / Sound Video.");
  Edit2 = Edit(this, "Edit2", "Upload Date / Time (Automatic)");
  Edit2->hide();
  RadioGroup2 = Named(new RadioGroup("Optional Mod ?", this), "RadioGroup2");
  RadioGroup2->SetItems({"Normal Mod", "Optional Mod"});
  RadioGroup1 = Named(new RadioGroup("Mod Options ?", this), "RadioGroup1");
  RadioGroup1->SetItems({"NO Options", "with Options"});
  CheckBox1 = Named(new QCheckBox("open xvm settings window (if the user install this mod)", this), "CheckBox1");
  CheckBox2 = Named(new QCheckBox("This Mod is not compatible with XVM", this), "CheckBox2");
  Edit7 = Edit(this, "Edit7", "mods or res_mods Folder");
  Button3 = Named(new QPushButton(". . .", this), "Button3");
  // Locked until the form has an ID: CategoryChosen and ShowLoadedMod free it, and ResetForm locks
  // it again.
  Button3->setEnabled(false);
  Edit12 = Edit(this, "Edit12", "MODS Folder DUAL SYSTEM! Leave blank if not used");
  Button5 = Named(new QPushButton(". . .", this), "Button5");
  for (int i = 0; i < 3; ++i) {
    images[i] = Named(new QPushButton("Image" + QString::number(i + 1), this), "Image" + QString::number(i + 1));
    images[i]->setMinimumSize(160, 90);
    images[i]->setIconSize(QSize(150, 84));
  }
  auto* memoLabel =
      new QLabel("This Files will not be deleted from GAME/RES_MODS  or  GAME/MODS.  (Multi Use Files)", this);
  Memo1 = Named(new QPlainTextEdit(this), "Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* label1 = Named(
      new QLabel("A change of the Multi Use list needs every mod with these files uploaded again.", this), "Label1");
  RadioGroup7 = Named(new RadioGroup("User Server Log:", this), "RadioGroup7");
  RadioGroup7->SetItems({"update", "remove", "new mod", "fix", "none"});
  RadioGroup7->SetColumns(5);
  Edit56 = Named(new QLineEdit(this), "Edit56");
  CheckBox3 = Named(new QCheckBox("Break after Step", this), "CheckBox3");
  Label9 = Named(new QLabel("0", this), "Label9");
  Label9->setStyleSheet("color: red;");
  Button2 = Named(new QPushButton("Upload", this), "Button2");
  SpeedButton1 = Named(new QPushButton("Edit Options", this), "SpeedButton1");
  SpeedButton1->setEnabled(false);
  Button13 = Named(new QPushButton("??", this), "Button13");
  ComboBox3 = Named(new QComboBox(this), "ComboBox3");
  ComboBox3->setPlaceholderText("Load Template");
  ComboBox3->setToolTip("Load Template");
  Button6 = Named(new QPushButton("Delete this Mod", this), "Button6");
  Button6->setEnabled(false);
  Button15 = Named(new QPushButton("ICON PREVIEW GEN.", this), "Button15");

  auto* grid = new QGridLayout(this);
  // Only the last item of each grid row carries row++. Moving the increment to an earlier item
  // would push the rest of that row one line down.
  int row = 0;
  auto* templateRow = new QHBoxLayout();
  templateRow->addWidget(new QLabel("Load Template", this));
  templateRow->addWidget(ComboBox3, 1);
  templateRow->addStretch(1);
  templateRow->addWidget(Button15);
  templateRow->addWidget(Button6);
  grid->addLayout(templateRow, row++, 0, 1, 4);
  grid->addWidget(Edit1, row, 0, 1, 2);
  grid->addWidget(ComboBox1, row, 2);
  grid->addWidget(Edit9, row++, 3);
  grid->addWidget(Edit3, row, 0, 1, 2);
  grid->addWidget(Edit4, row++, 2, 1, 2);
  grid->addWidget(Edit5, row, 0, 1, 2);
  grid->addWidget(Edit6, row++, 2, 1, 2);
  auto* typeRow = new QHBoxLayout();
  typeRow->addWidget(RadioGroup2);
  typeRow->addWidget(Button13);
  typeRow->addWidget(RadioGroup1);
  typeRow->addWidget(SpeedButton1);
  grid->addLayout(typeRow, row++, 0, 1, 4);
  grid->addWidget(CheckBox1, row, 0, 1, 2);
  grid->addWidget(CheckBox2, row++, 2, 1, 2);
  grid->addWidget(Edit7, row, 0, 1, 3);
  grid->addWidget(Button3, row++, 3);
  grid->addWidget(Edit12, row, 0, 1, 3);
  grid->addWidget(Button5, row++, 3);
  auto* pictureRow = new QHBoxLayout();
  for (auto* image : images) pictureRow->addWidget(image);
  grid->addLayout(pictureRow, row++, 0, 1, 4);
  grid->addWidget(RadioGroup7, row++, 0, 1, 4);
  grid->addWidget(Edit56, row++, 0, 1, 4);
  auto* uploadRow = new QHBoxLayout();
  uploadRow->addWidget(CheckBox3);
  uploadRow->addWidget(Label9);
  uploadRow->addStretch(1);
  uploadRow->addWidget(Button2);
  grid->setRowStretch(row++, 1);  // spare height stays below the form
  grid->addLayout(uploadRow, row++, 0, 1, 4);
  grid->addWidget(memoLabel, 0, 4);
  // row is 13 here, since the form fills rows 0 to 12. The memo starts at row 1 and spans 13 - 2 =
  // 11 rows, 1 to 11, which leaves row 0 for its heading and row 12, beside the upload button, for
  // the note. A row added to the form moves these along.
  grid->addWidget(Memo1, 1, 4, row - 2, 1);
  grid->addWidget(label1, row - 1, 4);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(4, 1);

  ShowMultiUse(LoadMultiUseList(windows_.ctx.state.DataDir));

  // Both dialogs are held in replaceable functions. A cancelled dialog gives an empty string,
  // which becomes nullopt so that the callers can tell it from a choice.
  chooseFolder = [this]() -> std::optional<std::filesystem::path> {
    const QString dir = QFileDialog::getExistingDirectory(this, "Bitte ein Verzeichnis auswählen",
                                                          QCoreApplication::applicationDirPath());
    if (dir.isEmpty()) return std::nullopt;
    return std::filesystem::path(dir.toStdString());
  };
  choosePicture = [this]() -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "JPEG Image File (*.jpg)");
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };

  // activated fires only for a choice by the user. LoadCategories, ShowLoadedMod and ResetForm
  // also change the index, and with currentIndexChanged they would each hand out a new ID.
  connect(ComboBox1, &QComboBox::activated, this, [this](int) { CategoryChosen(); });
  connect(Button3, &QPushButton::clicked, this, [this] { ChooseModFolder(Edit7, true); });
  connect(Button5, &QPushButton::clicked, this, [this] { ChooseModFolder(Edit12, false); });
  for (int i = 0; i < 3; ++i) connect(images[i], &QPushButton::clicked, this, [this, i] { ChoosePicture(i); });
  connect(RadioGroup2, &RadioGroup::Clicked, this, &AdminModsTab::OptionalChanged);
  // toggled also fires when code changes the box. Switching one box on switches the other off and
  // so runs its handler inside this one; that stops there, because the off case leaves the other
  // box alone and an unchanged box sends no signal.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CheckBox2->setChecked(false);  // one flag at a time
    // The options group is open only when this box is off and the mod is not optional (index 1).
    // Switching the box on also sets the choice to "NO Options".
    RadioGroup1->setEnabled(!on && RadioGroup2->ItemIndex() != 1);
    if (on) RadioGroup1->SetItemIndex(0);
    XvmBoxChanged();
  });
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CheckBox1->setChecked(false);
    XvmBoxChanged();
  });
  connect(RadioGroup7, &RadioGroup::Clicked, this, &AdminModsTab::LogKindChanged);
  connect(SpeedButton1, &QPushButton::clicked, this, &AdminModsTab::OpenOptionEditor);
  connect(Button13, &QPushButton::clicked, this, [this] { windows_.ctx.Inform(kModTypeHelp); });
  connect(ComboBox3, &QComboBox::activated, this, [this](int index) {
    if (index < 0) return;
    // Delete stays locked until ShowLoadedMod has filled the form. If the check or the load fails,
    // the button cannot act on the mod that is still shown from before.
    Button6->setEnabled(false);
    const QString id = ComboBox3->itemText(index);
    if (windows_.MainForm) windows_.MainForm->Label6->setText(id);
    LoadMod(id.toStdString());
  });
  connect(Button6, &QPushButton::clicked, this, &AdminModsTab::PressDelete);
  connect(Button15, &QPushButton::clicked, this, [this] {
    if (windows_.Form1 == nullptr) return;
    windows_.Form1->show();
    windows_.Form1->raise();
  });
  RefreshTemplateList();
  // The form is read on the UI thread at the moment of the click, so the pipeline works on a fixed
  // copy and not on widgets.
  connect(Button2, &QPushButton::clicked, this, [this] { PressUploadMod(windows_.ctx, host_, Request()); });
}

// ComboBox1 holds a copy of the category list, so it is filled again whenever the page appears, to
// pick up changes made in the meantime.
void AdminModsTab::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  LoadCategories();
}

// The selection is kept by text, since positions can shift: with A, B, C and C chosen (2), a list
// of A, C selects 1. A category that is gone gives -1 from findText, which means no selection. The
// separate test for a negative index keeps "nothing chosen" from being looked up as a text.
void AdminModsTab::LoadCategories() {
  const QString current = ComboBox1->currentText();
  const int index = ComboBox1->currentIndex();
  ComboBox1->clear();
  for (const auto& name : windows_.ctx.state.CategoryList) ComboBox1->addItem(ToQt(name));
  ComboBox1->setCurrentIndex(index < 0 ? -1 : ComboBox1->findText(current));
}

void AdminModsTab::CategoryChosen() {
  // A new ID for a new mod: the count on "SERVER Settings" + 1. The pipeline
  // checks it against the server before anything is written. The multi-use
  // history of the ID shown before is kept: it records what that mod's
  // published version holds.
  auto* settings = windows_.Form4 ? windows_.Form4->ServerSettingsPage : nullptr;
  // A missing settings page, or text that yields no number, counts as 0, so the first ID is 1.
  // With "41" in the edit the new ID is 42, and the edit then shows 42, so choosing a category
  // once more gives 43.
  long long count = settings ? ParseIdCount(settings->Edit11->text().toStdString()).value_or(0) : 0;
  const std::string id = std::to_string(count + 1);
  if (settings) settings->Edit11->setText(ToQt(id));
  Edit9->setText(ToQt(id));
  // From here the form stands for a new mod, even if a template was loaded before: Request sends
  // IdMode::New and leaves out the listed line of the earlier mod.
  idFromServer_ = false;
  Button3->setEnabled(true);
  SpeedButton1->setEnabled(true);
}

// With checkName set, a cancelled dialog counts as a wrong folder: last stays empty, the message
// appears and the edit is emptied. Without it, cancelling leaves the edit as it was and a chosen
// folder is taken under whatever name it has.
void AdminModsTab::ChooseModFolder(QLineEdit* edit, bool checkName) {
  const auto folder = chooseFolder ? chooseFolder() : std::nullopt;
  if (folder) edit->setText(ToQt(folder->string()));
  if (!checkName) return;
  const std::string last = folder ? LastFolderName(*folder) : std::string();
  if (last != "res_mods" && last != "mods") {
    windows_.ctx.Inform("res_mods or mods Folder not found");
    edit->clear();
  }
}

void AdminModsTab::ChoosePicture(int index) {
  const auto file = choosePicture ? choosePicture() : std::nullopt;
  if (!file) return;
  // The path is kept even if Qt cannot decode the picture. In that case the button shows the file
  // name in place of an icon, and Request still passes the path on.
  pictures_[index] = *file;
  QPixmap pixmap(ToQt(file->string()));
  images[index]->setIcon(QIcon(pixmap));
  images[index]->setText(pixmap.isNull() ? ToQt(file->filename().string()) : QString());
}

// An optional mod has neither XVM flag nor options, so those inputs are cleared and locked. A
// normal mod gets the options group back with nothing selected. The locks are set last because
// clearing CheckBox1 can run its handler, which sets the lock of RadioGroup1 as well.
void AdminModsTab::OptionalChanged(int index) {
  const bool optional = index == 1;
  if (optional) {
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
    RadioGroup1->SetItemIndex(0);
  } else {
    RadioGroup1->SetItemIndex(-1);
  }
  CheckBox1->setEnabled(!optional);
  CheckBox2->setEnabled(!optional);
  RadioGroup1->setEnabled(!optional);
}

// Writes the flag into the local option template at once, without waiting for an upload. The file
// is found by ID, so nothing is written while Edit9 is empty. A failed write goes to the log only,
// and the box stays as it was set.
void AdminModsTab::XvmBoxChanged() {
  if (Id().empty()) return;
  const std::string flag = CheckBox1->isChecked() ? kXvmFlagOpen : CheckBox2->isChecked() ? kXvmFlagNotCompatible : "";
  if (Status s = WriteTemplateXvmFlag(LineOptionTemplatePath(windows_.ctx.state.DataDir, Id()), flag); !s.ok()) {
    windows_.ctx.log.AddLogLine("ERROR: " + s.error().message);
  }
}

// Replaces whatever Edit56 holds with the text for the chosen kind. Name and category are taken as
// they are now; changing them later does not change the entry. The kind is found by the button's
// caption, so the captions of RadioGroup7 have to stay ones that ServerLogKindFromText knows.
void AdminModsTab::LogKindChanged(int index) {
  const std::optional<ServerLogKind> kind = ServerLogKindFromText(RadioGroup7->SelectedText().toStdString());
  if (index < 0 || !kind) return;
  Edit56->setText(ToQt(ServerLogEntryText(*kind, Edit1->text().toStdString(), ComboBox1->currentText().toStdString())));
}

void AdminModsTab::OpenOptionEditor() {
  if (Id().empty() || windows_.Form13 == nullptr) return;
  TForm13* editor = windows_.Form13;
  // The callbacks are set before each opening, so that the editor's questions and its result come
  // to this page. The options themselves do not come back here: Request reads the option templates
  // from the data folder by ID.
  editor->inform = [this](const std::string& text) { windows_.ctx.Inform(text); };
  editor->confirm = [this](const std::string& text) { return windows_.ctx.ConfirmDefaultNo(text); };
  editor->onOptionsSaved = [this](bool withOptions) { RadioGroup1->SetItemIndex(withOptions ? 1 : 0); };
  editor->OpenFor(windows_.ctx.state.DataDir, Id());
}

PublishRequest AdminModsTab::Request() const {
  PublishRequest r;
  r.name = Edit1->text().toStdString();
  r.category = ComboBox1->currentIndex() < 0 ? std::string() : ComboBox1->currentText().toStdString();
  r.id = Id();
  r.idMode = idFromServer_ ? IdMode::Existing : IdMode::New;
  // Sent only with an ID that was loaded or published here, because the member can still hold the
  // line of an earlier mod after CategoryChosen has given out a new ID.
  if (idFromServer_) r.listedLineAtLoad = listedLineAtLoad_;
  r.uploader = Edit3->text().toStdString();
  r.developer = Edit4->text().toStdString();
  r.link = Edit5->text().toStdString();
  r.video = Edit6->text().toStdString();
  // Set only when a button is selected; otherwise the field keeps its default. The options choice
  // below works differently: no selection there counts as no options.
  if (RadioGroup2->ItemIndex() >= 0) r.optional = RadioGroup2->ItemIndex() == 1;
  r.withOptions = RadioGroup1->ItemIndex() == 1;
  r.openXvm = CheckBox1->isChecked();
  r.notXvmCompatible = CheckBox2->isChecked();
  r.folder = Edit7->text().toStdString();
  r.dualFolder = Edit12->text().toStdString();
  r.pictures = pictures_;
  // Splitting gives an empty piece for a blank line, a final newline and an empty memo. "a", a
  // blank line, "b" and a final newline give four pieces, of which two become names.
  for (const QString& line : Memo1->toPlainText().split('\n')) {
    if (!line.isEmpty()) r.multiUse.push_back(line.toStdString());
  }
  if (RadioGroup7->ItemIndex() >= 0) r.logKind = ServerLogKindFromText(RadioGroup7->SelectedText().toStdString());
  r.logText = Edit56->text().toStdString();
  r.breakAfterStep = CheckBox3->isChecked();
  const auto& dataDir = windows_.ctx.state.DataDir;
  // The options are not part of the form. They are read from the option templates of this ID at
  // each request, so the latest saved state goes along.
  if (!r.id.empty()) {
    LineList lines;
    if (std::filesystem::exists(LineOptionTemplatePath(dataDir, r.id)) &&
        lines.Load(LineOptionTemplatePath(dataDir, r.id)).ok()) {
      // A flag-only file written by the boxes holds no options.
      if (!LineOptionFile{lines}.Choices(0).empty()) r.lineOptions = lines;
    }
    LineList opt2;
    if (std::filesystem::exists(FileOptionTemplatePath(dataDir, r.id)) &&
        opt2.Load(FileOptionTemplatePath(dataDir, r.id)).ok()) {
      r.fileOptions = opt2;
    }
  }
  // Takes the current text of two edits on the settings page. Without the admin window both
  // entries keep their defaults.
  if (auto* settings = windows_.Form4 ? windows_.Form4->ServerSettingsPage : nullptr) {
    r.settingsEdits[1] = settings->Edit8->text().toStdString();
    r.settingsEdits[3] = settings->Edit10->text().toStdString();
  }
  return r;
}

void AdminModsTab::ShowStep(const std::string& text) { Label9->setText(ToQt(text)); }

void AdminModsTab::ShowMultiUse(const std::vector<std::string>& names) {
  QStringList lines;
  for (const auto& n : names) lines << ToQt(n);
  Memo1->setPlainText(lines.join('\n'));
}

void AdminModsTab::UploadEnded(const PublishReport& report) {
  Edit1->setText(ToQt(report.name.empty() ? Edit1->text().toStdString() : report.name));
  // A failed upload counts here too once the report names a reserved ID. If a new mod got ID 42
  // and then failed, the next attempt goes out as IdMode::Existing with 42 and uses up no further
  // number. A failure before that point leaves the ID and its mode alone.
  if (!report.id.empty() && (report.status.ok() || !report.reservedId.empty())) {
    // The ID the server now holds: publishing again keeps it.
    Edit9->setText(ToQt(report.id));
    idFromServer_ = true;
    // The form now stands for what this upload listed (or, after a failure
    // before the list, for what the server lists still).
    if (report.status.ok()) listedLineAtLoad_ = report.modListLine;
  }
  if (auto* settings = windows_.Form4 ? windows_.Form4->ServerSettingsPage : nullptr) {
    // Entry 5 goes into the count that CategoryChosen adds 1 to. The size test covers a report
    // that came back with fewer entries; the count then stays as it is.
    if (report.serverSettings.size() > 5) settings->Edit11->setText(ToQt(report.serverSettings[5]));
  }
  // After a failure the input is kept, so that the admin can try again without typing it anew.
  if (report.status.ok()) ResetForm();
  RefreshTemplateList();
}

// Leaves the uploader in Edit3 for the next mod and also keeps the ID in Edit9, so the last
// published ID stays visible.
void AdminModsTab::ResetForm() {
  for (QLineEdit* e : {Edit1, Edit4, Edit5, Edit6, Edit7, Edit12, Edit56}) e->clear();
  CheckBox1->setChecked(false);
  CheckBox2->setChecked(false);
  ComboBox1->setCurrentIndex(-1);
  RadioGroup1->SetItemIndex(-1);
  RadioGroup2->SetItemIndex(-1);
  RadioGroup7->SetItemIndex(-1);
  Button3->setEnabled(false);
  for (int i = 0; i < 3; ++i) {
    pictures_[i].clear();
    images[i]->setIcon(QIcon());
    images[i]->setText("Image" + QString::number(i + 1));
  }
}

}  // namespace pallax::ui

namespace pallax::ui {

void AdminModsTab::RefreshTemplateList() {
  ComboBox3->clear();
  for (const auto& id : TemplateIds(windows_.ctx.state.DataDir)) ComboBox3->addItem(ToQt(id));
  // The box is a picker and does not show which mod is loaded, so it goes back to its placeholder
  // after each refill.
  ComboBox3->setCurrentIndex(-1);
}

// A template found locally is checked against the server and then shown; one that is not there is
// only fetched, and the form stays as it is. Each path, the early returns included, ends with one
// call to AdminWorkFinished. The categories are refreshed first, because ShowLoadedMod looks up
// the mod's category among them.
void AdminModsTab::LoadMod(const std::string& id) {
  LoadCategories();
  if (id.empty()) {
    windows_.ctx.Inform(kNoIdText);
    host_.AdminWorkFinished();
    return;
  }
  const auto& dataDir = windows_.ctx.state.DataDir;
  // The number test comes first, so that only a decimal ID is made into a file path.
  if (IsDecimalModId(id) && std::filesystem::is_regular_file(ModTemplatePath(dataDir, id))) {
    // The local template is compared with the server's mod first: another
    // admin may have published the mod since it was written.
    host_.SetAdminWindowEnabled(false);
    AppContext& ctx = windows_.ctx;
    QtAdminHost& host = host_;
    // This lambda runs on a worker and leaves the widgets alone: `this` is only handed on to the
    // lambda for the UI thread. The ID is captured by value, since the parameter is a reference to
    // the caller's string.
    host_.StartWorker("templatecheck", [this, &ctx, &host, id] {
      auto checked = CheckTemplateAgainstServer(ctx, id);
      // Done before the result is looked at, so that no branch below can leave the admin window
      // locked.
      host.SetAdminWindowEnabled(true);
      if (!checked.ok()) {
        ctx.ShowError("Template " + id + " is not loaded: " + checked.error().message);
      } else {
        if (!checked->message.empty()) ctx.Inform(checked->message);
        // The line is copied into the lambda because checked belongs to the worker and may be gone
        // when the UI thread gets to this.
        host.RunOnUiThread([this, &ctx, id, line = checked->listedLine] {
          // Read after the check, so that the form shows the template as the check left it.
          auto loaded = ReadModTemplate(ctx.state.DataDir, id);
          if (!loaded.ok()) {
            ctx.ShowError(loaded.error().message);
            return;
          }
          // From here the line goes through listedLineAtLoad_ into the next Request.
          loaded->listedLine = line;
          ShowLoadedMod(*loaded);
        });
      }
      host.AdminWorkFinished();
    });
    return;
  }
  if (!IsDecimalModId(id)) {
    windows_.ctx.ShowError("\"" + id + "\" is not a mod ID (a decimal number).");
    host_.AdminWorkFinished();
    return;
  }
  // Fetched from the server on a worker; the admin clicks again to load it.
  windows_.ctx.Inform(kTemplateNotFoundText);
  host_.SetAdminWindowEnabled(false);
  AppContext& ctx = windows_.ctx;
  QtAdminHost& host = host_;
  host_.StartWorker("templatefetch", [this, &ctx, &host, id] {
    auto fetched = FetchModTemplate(ctx, id);
    host.SetAdminWindowEnabled(true);
    if (fetched.ok()) {
      ctx.Inform(kTemplateDownloadedText);
      host.RunOnUiThread([this] { RefreshTemplateList(); });
    } else {
      // A template the server does not have gets its own message; other failures show the error's
      // text below the general one.
      if (fetched.error().code == kTemplateMissing) {
        ctx.Inform(kTemplateMissingOnServerText);
        ctx.ShowError(kTemplateDownloadErrorText);
      } else {
        ctx.ShowError(std::string(kTemplateDownloadErrorText) + "\n\n" + fetched.error().message);
      }
    }
    host.AdminWorkFinished();
  });
}

void AdminModsTab::ShowLoadedMod(const LoadedMod& mod) {
  const ModTemplate& t = mod.tmpl;
  Edit1->setText(ToQt(t.name));
  Edit3->setText(ToQt(t.uploader));
  Edit4->setText(ToQt(t.developer));
  Edit5->setText(ToQt(t.link));
  Edit6->setText(ToQt(t.video));
  Edit7->setText(ToQt(t.folder));
  Edit12->setText(ToQt(t.dualFolder));
  // Has to be set before the boxes below change: their handlers write the flag into the template
  // of the ID in Edit9, which would otherwise still be the mod shown before.
  Edit9->setText(ToQt(t.id));
  idFromServer_ = true;
  listedLineAtLoad_ = mod.listedLine;
  // Stays -1, meaning no selection, if the list does not hold the mod's category.
  int category = -1;
  for (int i = 0; i < ComboBox1->count(); ++i) {
    if (ComboBox1->itemText(i).toStdString() == t.category) category = i;  // the last equal item wins
  }
  ComboBox1->setCurrentIndex(category);
  RadioGroup2->SetItemIndex(t.optional ? 1 : 0);
  // Called directly to bring the boxes and the options group into the state a click would give. It
  // also resets the options choice, so the flags and that choice are filled in after it.
  OptionalChanged(t.optional ? 1 : 0);
  for (int i = 0; i < 3; ++i) {
    pictures_[i] = mod.pictures[i];
    QPixmap pixmap(ToQt(mod.pictures[i].string()));
    // An empty path gives the plain caption such as "Image2", a picture Qt cannot read gives its
    // file name, and a readable one gives the icon without text.
    images[i]->setIcon(mod.pictures[i].empty() ? QIcon() : QIcon(pixmap));
    images[i]->setText(mod.pictures[i].empty() ? "Image" + QString::number(i + 1)
                       : pixmap.isNull()       ? ToQt(mod.pictures[i].filename().string())
                                               : QString());
  }
  if (!t.optional) {
    CheckBox1->setChecked(t.openXvm);
    CheckBox2->setChecked(t.notXvmCompatible);
  }
  ShowMultiUse(LoadMultiUseList(windows_.ctx.state.DataDir));
  Button6->setEnabled(true);
  Button3->setEnabled(true);
  RefreshTemplateList();
  // Needed besides the handler of CheckBox1: if that box was already on for the mod shown before,
  // setChecked changes nothing and sends no signal, and OptionalChanged has just unlocked the
  // group.
  RadioGroup1->setEnabled(!t.optional && !t.openXvm);
  if (mod.lineOptions || mod.fileOptions) {
    // An optional mod keeps the "NO Options" that OptionalChanged gave it, even if option files
    // exist.
    if (!t.optional) RadioGroup1->SetItemIndex(1);
  } else {
    RadioGroup1->SetItemIndex(0);
  }
  // A log entry describes one upload, so none is carried over from the mod shown before.
  RadioGroup7->SetItemIndex(-1);
  Edit56->clear();
  SpeedButton1->setEnabled(true);
  if (windows_.Form4) windows_.Form4->ShowPage(kTitle);
}

// If no log kind is chosen, "remove" is selected and its text filled in from the current name and
// category. A kind and text the admin has already entered are used unchanged.
void AdminModsTab::PressDelete() {
  if (RadioGroup7->ItemIndex() < 0) {
    RadioGroup7->SetItemIndex(1);  // "remove"
    LogKindChanged(1);
  }
  DeleteRequest request;
  request.id = Id();
  request.logKind = ServerLogKindFromText(RadioGroup7->SelectedText().toStdString());
  request.logText = Edit56->text().toStdString();
  PressDeleteMod(windows_.ctx, host_, request, Edit1->text().toStdString());
}

// A deleted mod cannot be deleted again until a template is loaded; after a failure the button
// stays open for another try.
void AdminModsTab::DeleteEnded(const DeleteReport& report) {
  if (report.status.ok()) Button6->setEnabled(false);
}

}  // namespace pallax::ui
