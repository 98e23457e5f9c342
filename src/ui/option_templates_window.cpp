/*
 * Builds a two-tab editor for one mod's option templates and moves their contents between widgets
 * and files. OpenFor comes first: it stores the data folder and ID from which the save and delete
 * handlers derive their paths, then fills the tabs from disk. The line-option text lives only in
 * Memo1 until it is saved, and the file options only in the ten rows and the radio group.
 * Successful saves report through onOptionsSaved and close the window, while failures go to inform
 * and leave it open.
 */
#include "ui/option_templates_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <system_error>

#include "install/mod_options.h"
#include "ui/memo_text.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"

namespace pallax::ui {

namespace {

// Returns the same pointer with its concrete type, so a widget can be created, named and assigned
// in one expression without a cast.
template <class W>
W* Named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

TForm13::TForm13(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TForm13");
  setWindowTitle("Mod Options (Change Lines of a Mod Setting File)        //     FILE OPTIONS user can select "
                 "different files.");
  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  // "Mod Options"
  auto* modPage = new QWidget(PageControl1);
  auto* g = new QGridLayout(modPage);
  Edit1 = Named(new QLineEdit("Edit1", modPage), "Edit1");
  Edit2 = Named(new QLineEdit("Name 1", modPage), "Edit2");
  Edit12 = Named(new QLineEdit("Line Nr", modPage), "Edit12");
  // Object names don't follow the row order, so these tables pair them: j = 0 gives Edit13 and
  // Edit14, while j = 5 gives Edit3 and Edit4.
  const char* labelNames[6] = {"Edit13", "Edit15", "Edit17", "Edit19", "Edit21", "Edit3"};
  const char* lineNames[6] = {"Edit14", "Edit16", "Edit18", "Edit20", "Edit22", "Edit4"};
  g->addWidget(new QLabel("Config File for first Line (example: res_mods/scripts/client/gui/mods/zjsettings.json)",
                          modPage),
               0, 0, 1, 2);
  g->addWidget(Edit1, 1, 0, 1, 2);
  g->addWidget(new QLabel("Name of Option exp: with sound?", modPage), 2, 0);
  g->addWidget(new QLabel("exp: 5", modPage), 2, 1);
  g->addWidget(Edit2, 3, 0);
  g->addWidget(Edit12, 3, 1);
  g->addWidget(new QLabel("exp: yes / no", modPage), 4, 0);
  g->addWidget(new QLabel("exp: Sound : true,    /    \"sound\" : false,", modPage), 4, 1);
  // Grid rows 5 to 10 hold the six choices; the buttons start at row 11, so a seventh choice would
  // need them moved down.
  for (int j = 0; j < 6; ++j) {
    labels[j] = Named(new QLineEdit("Option" + QString::number(j + 1), modPage), labelNames[j]);
    lines[j] = Named(new QLineEdit("Line of Option " + QString::number(j + 1), modPage), lineNames[j]);
    g->addWidget(labels[j], 5 + j, 0);
    g->addWidget(lines[j], 5 + j, 1);
  }
  Button1 = Named(new QPushButton("Add this Option to Option File", modPage), "Button1");
  Button3 = Named(new QPushButton("Clear Memo (remove options)", modPage), "Button3");
  Button2 = Named(new QPushButton("Save  Option File      //     Remove Option File ( if memo lines count = 0 ) .opt",
                                  modPage),
                  "Button2");
  CheckBox1 = Named(new QCheckBox("Save File without BOOM", modPage), "CheckBox1");
  Memo1 = Named(new QPlainTextEdit(modPage), "Memo1");
  // Without wrapping, one line on screen is one line of the option text.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  g->addWidget(Button1, 11, 0);
  g->addWidget(Button3, 11, 1);
  // Spans rows 0 to 11 beside the fields; the stretch on column 2 gives the memo the extra width.
  g->addWidget(Memo1, 0, 2, 12, 1);
  g->addWidget(CheckBox1, 12, 0);
  g->addWidget(Button2, 12, 1, 1, 2);
  g->setColumnStretch(2, 1);
  PageControl1->addTab(modPage, "Mod Options");

  // "File Options"
  auto* filePage = new QWidget(PageControl1);
  auto* f = new QGridLayout(filePage);
  f->addWidget(new QLabel("Name of Option (Exp: Red)", filePage), 0, 0);
  f->addWidget(new QLabel("File (placed at the final destination) exp: res_mods\\0.9.99\\config_red.xml", filePage), 0,
               1);
  // Name and path numbers run in step only at first: k = 3 pairs Edit11 with Edit23, and k = 4
  // pairs Edit24 with Edit25.
  const char* nameEdits[10] = {"Edit5", "Edit7", "Edit9", "Edit11", "Edit24", "Edit26", "Edit28", "Edit30", "Edit32",
                               "Edit34"};
  const char* pathEdits[10] = {"Edit6", "Edit8", "Edit10", "Edit23", "Edit25", "Edit27", "Edit29", "Edit31", "Edit33",
                               "Edit35"};
  for (int k = 0; k < 10; ++k) {
    names[k] = Named(new QLineEdit(filePage), nameEdits[k]);
    paths[k] = Named(new QLineEdit(filePage), pathEdits[k]);
    // Numbering starts at CheckBox2 because CheckBox1 is on the other tab.
    defaults[k] = Named(new QCheckBox("Use this as default", filePage), "CheckBox" + QString::number(k + 2));
    f->addWidget(names[k], 1 + k, 0);
    f->addWidget(paths[k], 1 + k, 1);
    f->addWidget(defaults[k], 1 + k, 2);
    // Keeps at most one default, yet allows none, which an exclusive button group would not.
    // Ticking row 5 while row 2 is ticked unticks row 2; that emits toggled(false), which returns
    // at once, so the handlers don't chase each other. k is captured by value because the handler
    // outlives the loop.
    connect(defaults[k], &QCheckBox::toggled, this, [this, k](bool on) {
      if (!on) return;
      for (int other = 0; other < 10; ++other) {
        if (other != k) defaults[other]->setChecked(false);
      }
    });
  }
  f->setColumnStretch(1, 1);
  RadioGroup1 = Named(new RadioGroup("File Mode", filePage), "RadioGroup1");
  // The order matters: OpenFor and SaveFileOptions treat index 0 as Mode::Same and index 1 as
  // Mode::Different.
  RadioGroup1->SetItems({"Use every time the same Filename (selected as default)",
                         "Use every time the original filename (red.wotmod, green.wotmod)"});
  auto* help = Named(new QPlainTextEdit(filePage), "Memo2");
  help->setReadOnly(true);
  help->setPlainText("Select here all \"same\" Options Files. (All files must be saved in the correct path from the "
                     "mod)\nIf the User enable this Mod, it will copy only the selected File.\n(Default Option IS: for "
                     "LoadConfig  AND FOR FILEMOD: USING EVERYTIME THE SAME FILENAME");
  Button5 = Named(new QPushButton("Save FILE OPTION, FILE (.opt2)", filePage), "Button5");
  Button6 = Named(new QPushButton("delete Option File", filePage), "Button6");
  f->addWidget(RadioGroup1, 11, 0, 1, 2);
  f->addWidget(help, 12, 0, 1, 3);
  f->addWidget(Button5, 13, 0);
  f->addWidget(Button6, 13, 1);
  PageControl1->addTab(filePage, "File Options");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  resize(1100, 560);

  // The handlers look up inform, confirm and onOptionsSaved when they run, so the owner can set
  // these after construction.
  connect(Button1, &QPushButton::clicked, this, &TForm13::AddBlock);
  // Empties the text only; the .opt file stays until Button2 is pressed and the removal is
  // confirmed.
  connect(Button3, &QPushButton::clicked, this, [this] { Memo1->clear(); });
  connect(Button2, &QPushButton::clicked, this, &TForm13::SaveLineOptions);
  connect(Button5, &QPushButton::clicked, this, &TForm13::SaveFileOptions);
  connect(Button6, &QPushButton::clicked, this, &TForm13::DeleteFileOptions);
}

void TForm13::ClearFields() {
  Memo1->clear();
  for (int k = 0; k < 10; ++k) {
    names[k]->clear();
    paths[k]->clear();
    defaults[k]->setChecked(false);
  }
  // Index -1 is neither of the two modes, so saving without a choice passes Mode::None on.
  RadioGroup1->SetItemIndex(-1);
}

void TForm13::OpenFor(const std::filesystem::path& dataDir, const std::string& id) {
  // Kept for the buttons, which build their file paths from these two long after this call has
  // returned.
  dataDir_ = dataDir;
  id_ = id;
  // The previous mod's options never carry over to this one.
  ClearFields();
  LineList opt;
  const auto optPath = LineOptionTemplatePath(dataDir, id);
  // A file that is absent or fails to load leaves the memo empty, as ClearFields left it.
  if (std::filesystem::exists(optPath) && opt.Load(optPath).ok()) SetMemoLines(Memo1, OptionTextOfTemplate(opt));
  LineList opt2;
  const auto opt2Path = FileOptionTemplatePath(dataDir, id);
  if (std::filesystem::exists(opt2Path) && opt2.Load(opt2Path).ok()) {
    const FileOptionForm form = FileOptionFormOfTemplate(opt2);
    for (int k = 0; k < 10; ++k) {
      names[k]->setText(ToQt(form.rows[k].first));
      paths[k]->setText(ToQt(form.rows[k].second));
    }
    // A negative defaultRow means no default, and must not be used as an index.
    if (form.defaultRow >= 0) defaults[form.defaultRow]->setChecked(true);
    RadioGroup1->SetItemIndex(form.mode == FileOptionForm::Mode::Same ? 0 : 1);
  }
  show();
  raise();
}

// Sends the memo's lines and the typed block to AppendOptionBlock and replaces the memo with the
// full text it returns. On an error the memo is left untouched, so earlier blocks survive a
// rejected one.
void TForm13::AddBlock() {
  OptionBlock block{Edit2->text().toStdString(), Edit12->text().toStdString(), {}};
  // All six rows are passed on, blank ones included, in the order shown.
  for (int j = 0; j < 6; ++j) block.choices[j] = {labels[j]->text().toStdString(), lines[j]->text().toStdString()};
  auto text = AppendOptionBlock(MemoLines(Memo1), Edit1->text().toStdString(), block);
  if (!text.ok()) {
    if (inform) inform(text.error().message);
    return;
  }
  SetMemoLines(Memo1, *text);
}

// The conversion has three outcomes: an error is shown and nothing is written, a result without a
// value means the option text is empty and leads to removal, and a template is saved.
void TForm13::SaveLineOptions() {
  const auto path = LineOptionTemplatePath(dataDir_, id_);
  // The flag the "Mods Management" boxes wrote stays on line 100.
  std::string flag;
  // Has to be read before Save replaces the file. With no readable old file the flag stays empty.
  LineList old;
  if (std::filesystem::exists(path) && old.Load(path).ok()) flag = LineOptionFile{old}.XvmFlag();
  auto saved = LineOptionTemplateOfText(MemoLines(Memo1), flag);
  if (!saved.ok()) {
    if (inform) inform(saved.error().message);
    return;
  }
  std::error_code ec;
  if (!saved->has_value()) {
    // An empty memo removes the line options: asked first, and file options
    // the mod has keep it "with Options".
    const bool fileOptions = std::filesystem::exists(FileOptionTemplatePath(dataDir_, id_), ec);
    // For ID 12 with file options this reads "The option text is empty: remove the line options of
    // mod 12? Its file options stay."
    const std::string question = "The option text is empty: remove the line options of mod " + id_ + "?" +
                                 (fileOptions ? " Its file options stay." : " The mod then has no options.");
    // A missing confirm callback counts as No: the file stays and so does the window.
    if (!confirm || !confirm(question)) return;
    std::filesystem::remove(path, ec);
    // Passes whether the mod still has options: true if its .opt2 file exists, otherwise false.
    if (onOptionsSaved) onOptionsSaved(fileOptions);
    close();
    return;
  }
  // The error code keeps this from throwing; it is not examined, and the user hears of a problem
  // through the result of Save.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (Status s = (*saved)->Save(path); !s.ok()) {
    if (inform) inform(s.error().message);
    return;
  }
  if (onOptionsSaved) onOptionsSaved(true);
  close();
}

// Gathers the rows, default and mode into a form, which FileOptionTemplateOfForm may refuse.
// Nothing is written until that conversion succeeds.
void TForm13::SaveFileOptions() {
  FileOptionForm form;
  for (int k = 0; k < 10; ++k) {
    form.rows[k] = {names[k]->text().toStdString(), paths[k]->text().toStdString()};
    // The toggled handlers allow one ticked box at most, so this assigns once or not at all.
    if (defaults[k]->isChecked()) form.defaultRow = k;
  }
  const int mode = RadioGroup1->ItemIndex();
  form.mode = mode == 0 ? FileOptionForm::Mode::Same : mode == 1 ? FileOptionForm::Mode::Different
                                                                   : FileOptionForm::Mode::None;
  auto lines = FileOptionTemplateOfForm(form);
  if (!lines.ok()) {
    if (inform) inform(lines.error().message);
    return;
  }
  const auto path = FileOptionTemplatePath(dataDir_, id_);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // On failure the window stays open with its entries, so the save can be tried again.
  if (Status s = lines->Save(path); !s.ok()) {
    if (inform) inform(s.error().message);
    return;
  }
  if (onOptionsSaved) onOptionsSaved(true);
  close();
}

// Removes the .opt2 file without asking. The rows keep their text and the window stays open, so
// the same options can be saved again.
void TForm13::DeleteFileOptions() {
  std::error_code ec;
  if (!std::filesystem::remove(FileOptionTemplatePath(dataDir_, id_), ec) && inform) {
    inform("There is no file option file for ID " + id_ + ".");
  }
}

}  // namespace pallax::ui
