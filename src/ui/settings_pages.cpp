/*
 * Builds the controls of the five settings pages and copies values between them and the settings
 * model. TForm3 loads the pages from the model and, on saving, has them write back; the pages
 * write no file themselves. Whatever reaches outside the program goes through the functions in
 * SettingsSystem, which the Settings and Fonts pages hold by reference, so a function replaced
 * later is used at the next click. The Fonts page differs from the others: it changes the main
 * window's controls directly and saves through a callback.
 */
#include "ui/settings_pages.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/encoding.h"
#include "platform/platform.h"
#include "ui/game_choice_dialog.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

constexpr const char* kNotFound = "ERROR! Not found";
// Appended to kNotFound for the error box; the two leading line breaks leave an empty line between
// them. The log gets kNotFound without this part.
constexpr const char* kNotFoundDetail =
    "\r\n\r\nNo running game and no installed game was found. The World of Tanks Directory stays as it was.";
constexpr const char* kFolderDialogCaption = "Ordner auswählen";
constexpr const char* kRestartNeeded = "Restart needed to see effect";

// Shown before "Auto Detect" looks for the game: other windows may carry the
// game's name in their titles.
std::string AutoDetectMessage() {
  const char* lines[] = {
      "ENG: ",
      "1. Close ALL other Applications. (Internet Explorer, Chrome, too)",
      "2. Start \"World of Tanks\" after that press OK",
      "",
      "DEU:",
      "1. Beende alle anderen Programme. (Auch Internet Explorer, Chrome, etc) ",
      "2. Starte \"World of Tanks\" und drücke danach auf OK",
  };
  std::string text = lines[0];
  // The break goes before each further line, so the text has none at its end.
  for (std::size_t k = 1; k < std::size(lines); ++k) text += std::string("\r\n") + lines[k];
  return text;
}

// Returns the widget it was given with its own type, so that creating, naming and storing a
// control fit in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

QCheckBox* CheckBox(const char* name, const char* caption, bool checked, QWidget* parent) {
  auto* box = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
  box->setChecked(checked);
  return box;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

// Asks for the font first and the colour second. Cancelling the font dialog gives nullopt and
// skips the colour dialog.
std::optional<FontChoice> ChooseFontWithDialogs(QWidget* parent, const FontChoice& initial) {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, initial.font, parent, QString());
  if (!ok) return std::nullopt;
  // The font dialog has no colour of its own; a cancelled colour keeps the old one.
  const QColor colour = QColorDialog::getColor(initial.colour, parent);
  return FontChoice{font, colour.isValid() ? colour : initial.colour};
}

}  // namespace

// Gives folders one spelling, because the game watch compares them as text. "/games/wot//" becomes
// "/games/wot", while "/" stays, since the loop stops at one character; an empty path gives an
// empty text.
std::string FolderText(const std::filesystem::path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Both folder lookups call the same platform function and differ in the search mode they pass.
SettingsSystem SettingsSystem::Default() {
  SettingsSystem s;
  s.detectGameFolder = [] { return platform::DetectRunningGameFolder(platform::GameSearch::AutoDetect); };
  s.watchGameFolder = [] { return platform::DetectRunningGameFolder(platform::GameSearch::Watch); };
  s.chooseFolder = [](QWidget* parent, const QString& caption, const QString& start) {
    // Qt returns an empty string when this dialog is cancelled, which is what chooseFolder
    // promises its callers.
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
  };
  s.chooseFont = ChooseFontWithDialogs;
  return s;
}

// ---- Settings -------------------------------------------------------------

SettingsTab::SettingsTab(AppContext& ctx, const SettingsSystem& system, QWidget* parent)
    : QWidget(parent), ctx_(ctx), system_(system) {
  setObjectName("TabSheet1");
  Label1 = Named(new QLabel("World of Tanks Directory", this), "Label1");
  Label1->setTextFormat(Qt::PlainText);
  Edit1 = Named(new QLineEdit(this), "Edit1");
  Button4 = Button("Button4", "Auto Detect", this);
  Button14 = Button("Button14", "! Select manually !", this);
  CheckBox1 = CheckBox("CheckBox1", "PreDownload most used Mods by StartUp ", true, this);
  CheckBox2 = CheckBox("CheckBox2", "Show Log Window by StartUp", true, this);
  CheckBox4 = CheckBox("CheckBox4", "PreDownload ALL Pictures by Startup", false, this);
  CheckBox4->hide();
  Button5 = Button("Button5", "Download ALL Picture now", this);
  Button5->hide();
  // Checked and disabled, and left out of loading and storing: TForm3::SaveSettings takes the
  // window geometry without asking this box.
  CheckBox15 = CheckBox("CheckBox15", "Save Windows Position/Size and Chat Zoom with \"SaveSettings\"", true, this);
  CheckBox15->setEnabled(false);

  auto* v = new QVBoxLayout(this);
  v->addWidget(Label1);
  v->addWidget(Edit1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(Button4);
  buttons->addWidget(Button14);
  buttons->addStretch(1);
  v->addLayout(buttons);
  v->addSpacing(8);
  // The casts give the list one element type; from the mixed pointer types the compiler could not
  // deduce one. The hidden controls join the layout too but take no room while hidden.
  for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                     static_cast<QWidget*>(CheckBox4), static_cast<QWidget*>(Button5),
                     static_cast<QWidget*>(CheckBox15)}) {
    v->addWidget(w);
  }
  v->addStretch(1);

  connect(Button4, &QPushButton::clicked, this, &SettingsTab::AutoDetect);
  connect(Button14, &QPushButton::clicked, this, &SettingsTab::SelectManually);
}

void SettingsTab::LoadFromModel(const SettingsModel& model) {
  Edit1->setText(QString::fromStdString(model.gameDirField));
  CheckBox1->setChecked(model.preloadMods);
  CheckBox2->setChecked(model.logByStartup);
  CheckBox4->setChecked(model.preloadPictures);
}

// Copies the folder text unchecked. TForm3::SaveSettings tests the field before it gets here.
void SettingsTab::StoreToModel(SettingsModel& model) const {
  model.gameDirField = Edit1->text().toStdString();
  model.preloadMods = CheckBox1->isChecked();
  model.logByStartup = CheckBox2->isChecked();
  model.preloadPictures = CheckBox4->isChecked();
}

// The lookup has three results: a folder goes straight into the field, an empty path means a game
// that could not be asked, and nullopt leads on to the search of installed games. The message
// comes first because the user has to start the game before the lookup.
void SettingsTab::AutoDetect() {
  ctx_.Inform(AutoDetectMessage());
  // An unset function counts as no running game, so the install search still takes place.
  const auto folder = system_.detectGameFolder ? system_.detectGameFolder() : std::nullopt;
  if (folder && !folder->empty()) {
    Edit1->setText(QString::fromStdString(FolderText(*folder)));
    return;
  }
  if (folder) {
    // A game window whose process could not be asked for its folder.
    ShowNotFound();
    return;
  }
  // No game runs: look where Linux players install it.
  const platform::GameSearchResult result = SearchGameInstallsWithProgress(this);
  // A search that stopped early is logged, and whatever it did find is still used below.
  if (!result.complete) ctx_.log.AddLogLine("WARNING! The search for the game stopped before it looked everywhere");
  if (result.found.empty()) {
    ShowNotFound();
  } else if (result.found.size() == 1) {
    Edit1->setText(QString::fromStdString(FolderText(result.found.front().gameDir)));
  } else {
    // Chosen gives a row number that is used as an index into result.found, so the list must keep
    // its order and size until the choice has been read.
    GameChoiceDialog choice(result.found, this);
    choice.exec();
    // Cancelled: the field keeps what it held.
    if (auto row = choice.Chosen()) Edit1->setText(QString::fromStdString(FolderText(result.found[*row].gameDir)));
  }
  // Sent after each outcome of the install search, also when nothing was found or the list was
  // cancelled. A receiver can't conclude from it that the field changed.
  emit AutoDetectDone();
}

void SettingsTab::ShowNotFound() {
  // The field keeps the folder it held: a message is no folder, and saving
  // it would lose the one the player had.
  ctx_.log.AddLogLine(std::string("ERROR: Auto Detect: ") + kNotFound);
  ctx_.ShowError(std::string(kNotFound) + kNotFoundDetail);
}

// Cancelling empties the field, as does an unset function. An empty field fails TForm3's folder
// check, which then refuses to save.
void SettingsTab::SelectManually() {
  const QString chosen =
      system_.chooseFolder ? system_.chooseFolder(this, QString::fromUtf8(kFolderDialogCaption), Edit1->text())
                           : QString();
  Edit1->setText(chosen);
}

// ---- Fonts ----------------------------------------------------------------

FontsTab::FontsTab(WindowSet& windows, const SettingsSystem& system, std::function<bool()> save, QWidget* parent)
    : QWidget(parent), windows_(windows), system_(system), save_(std::move(save)) {
  setObjectName("TabSheet2");
  Button6 = Button("Button6", "Edit Font of Categories", this);
  Button7 = Button("Button7", "Edit Font of Modlist", this);
  Button8 = Button("Button8", "Edit Font of Description", this);
  Button9 = Button("Button9", "Set default", this);
  Button10 = Button("Button10", "Set default", this);
  Button11 = Button("Button11", "Set default", this);
  Button3 = Button("Button3", "Reset + Clean Install", this);
  Button3->setEnabled(false);
  Button3->hide();

  auto* grid = new QGridLayout(this);
  const FontArea areas[] = {FontArea::Categories, FontArea::ModList, FontArea::Description};
  // The buttons must have been created by now: EditButton and DefaultButton just return the member
  // pointers, which hold no valid value before that.
  for (int row = 0; row < 3; ++row) {
    const FontArea area = areas[row];
    grid->addWidget(EditButton(area), row, 0);
    grid->addWidget(DefaultButton(area), row, 1);
    // The area is captured by value, because the loop's variable is gone long before a click
    // arrives.
    connect(EditButton(area), &QPushButton::clicked, this, [this, area] { EditFont(area); });
    connect(DefaultButton(area), &QPushButton::clicked, this, [this, area] { SetDefault(area); });
  }
  grid->addWidget(Button3, 3, 0);
  // Row 4 and column 2 hold no control; they take the spare space and keep the buttons together at
  // the top left.
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(2, 1);
}

// The callers use the result without a null check, so a new FontArea needs its case here and in
// DefaultButton as well as a row in the constructor.
QPushButton* FontsTab::EditButton(FontArea area) const {
  switch (area) {
    case FontArea::Categories:
      return Button6;
    case FontArea::ModList:
      return Button7;
    case FontArea::Description:
      return Button8;
  }
  return nullptr;
}

QPushButton* FontsTab::DefaultButton(FontArea area) const {
  switch (area) {
    case FontArea::Categories:
      return Button9;
    case FontArea::ModList:
      return Button10;
    case FontArea::Description:
      return Button11;
  }
  return nullptr;
}

// The default mark is cleared and the default button enabled before the dialog opens, so both hold
// after a cancelled dialog too. The chosen font is applied to the main window at once, but reaches
// the settings file with the next save, which reads it back from the controls.
void FontsTab::EditFont(FontArea area) {
  DefaultButton(area)->setEnabled(true);
  // FontDefaultFlag returns a pointer to a bool member of the state, so one line serves all the
  // areas.
  windows_.ctx.state.*FontDefaultFlag(area) = false;
  const QList<QWidget*> controls = FontAreaControls(*windows_.MainForm, area);
  if (controls.isEmpty() || !system_.chooseFont) return;
  // The first control stands for the whole area when the dialog is preset; TForm3::SaveSettings
  // reads the same one.
  const FontChoice initial{controls.front()->font(), TextColour(controls.front())};
  const auto chosen = system_.chooseFont(this, initial);
  if (!chosen) return;
  // The dialog's style (bold, italic) is not offered: only name, size and colour count.
  FontGroup group;
  group.name = chosen->font.family().toStdString();
  // Qt reports -1 as the point size of a font that was set in pixels. The group then keeps the
  // size it was constructed with.
  if (chosen->font.pointSize() > 0) group.size = chosen->font.pointSize();
  group.colour = ColourValue(chosen->colour);
  for (QWidget* control : controls) ApplyFontGroup(control, group);
}

// The mark has to be set before saving, since the settings writer looks at it to store empty lines
// in place of the font. The callback saves the whole window, so edits on the other pages are
// written too, and an invalid game folder makes it fail.
void FontsTab::SetDefault(FontArea area) {
  windows_.ctx.state.*FontDefaultFlag(area) = true;
  // Without a successful save the button stays enabled for another try, and no restart is
  // announced.
  if (!save_ || !save_()) return;
  DefaultButton(area)->setEnabled(false);
  windows_.ctx.Inform(kRestartNeeded);
}

// ---- Cleaning -------------------------------------------------------------

CleaningTab::CleaningTab(QWidget* parent) : QWidget(parent) {
  setObjectName("TabSheet3");
  Memo1 = Named(new QPlainTextEdit(this), "Memo1");
  Memo1->setReadOnly(true);
  Memo1->setPlainText("select which Files will be deleted if you use the CLEANING BUTTON on the \nMainform.");
  Memo1->setFixedHeight(52);

  // The boxes start with the values of a default-constructed CleaningOptions, so the defaults are
  // kept in that struct alone.
  const CleaningOptions defaults;
  // Ties a box to its flag. The field is the address of the member pointer, because the box itself
  // is created in the loop below.
  struct Row {
    QCheckBox** field;
    const char* name;
    const char* caption;
    bool CleaningOptions::*flag;
  };
  const Row rows[] = {
      {&CheckBox5, "CheckBox5", "mods Folder", &CleaningOptions::mods},
      {&CheckBox6, "CheckBox6", "res_mods Folder", &CleaningOptions::resMods},
      {&CheckBox7, "CheckBox7", "Game Caches", &CleaningOptions::gameCaches},
      {&CheckBox8, "CheckBox8", "Pallax Download Content (Reset)", &CleaningOptions::pallaxDownloadContent},
      {&CheckBox9, "CheckBox9", "Game Screenshots", &CleaningOptions::screenshots},
      {&CheckBox10, "CheckBox10", "Game Replays", &CleaningOptions::replays},
      {&CheckBox11, "CheckBox11", "XVM.log", &CleaningOptions::xvmLog},
      {&CheckBox12, "CheckBox12", "Python.Log", &CleaningOptions::pythonLog},
      {&CheckBox13, "CheckBox13", "Pallax Preview Pictures (not recommended)", &CleaningOptions::pictures},
      {&CheckBox14, "CheckBox14", "Pallax / user Configs (not recommended)", &CleaningOptions::pallaxConfigs},
  };
  auto* v = new QVBoxLayout(this);
  v->addWidget(Memo1);
  auto* grid = new QGridLayout();
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& row = rows[k];
    *row.field = CheckBox(row.name, row.caption, defaults.*row.flag, this);
    // The array has ten places, one for each row; a further row needs a larger array in the
    // header, or this writes past its end.
    bindings_[k] = Binding{*row.field, row.flag};
    // Five boxes to a column: index 7, CheckBox12, lands in row 2 of column 1, counted from 0.
    grid->addWidget(*row.field, static_cast<int>(k % 5), static_cast<int>(k / 5));
  }
  v->addLayout(grid);
  v->addStretch(1);
}

// The constructor has filled every binding, so loading and storing go through the same pairs and a
// box can't be loaded from one flag and stored to another.
void CleaningTab::LoadFromModel(const CleaningOptions& options) {
  for (const Binding& b : bindings_) b.box->setChecked(options.*b.flag);
}

void CleaningTab::StoreToModel(CleaningOptions& options) const {
  for (const Binding& b : bindings_) options.*b.flag = b.box->isChecked();
}

// ---- Development ----------------------------------------------------------

DevelopmentTab::DevelopmentTab(QWidget* parent) : QWidget(parent) {
  setObjectName("TabSheet4");
  // This page has no copy methods of its own; TForm3 moves this box to and from the model's
  // proLog.
  CheckBox3 = CheckBox("CheckBox3", "Extended Log (Only for Development)", false, this);
  auto* v = new QVBoxLayout(this);
  v->addWidget(CheckBox3);
  v->addStretch(1);
}

// ---- Language -------------------------------------------------------------

LanguageTab::LanguageTab(QWidget* parent) : QWidget(parent) {
  setObjectName("Language");
  Label2 = Named(new QLabel("Select Language", this), "Label2");
  Label2->setTextFormat(Qt::PlainText);
  ComboBox1 = Named(new QComboBox(this), "ComboBox1");
  ComboBox1->setEditable(false);
  ComboBox1->addItem("English");
  ComboBox1->setCurrentIndex(0);
  // A language is chosen with the mouse only: a key press or a turn of the
  // wheel over the list would apply one (and "English" ends the program).
  ComboBox1->installEventFilter(this);
  // The open list is a separate widget that receives its own events, so filtering the box alone
  // would miss them.
  ComboBox1->view()->installEventFilter(this);
  Button12 = Button("Button12", "Download all Languages", this);
  Button13 = Button("Button13", "", this);
  Button13->hide();

  codePageLabel = Named(new QLabel("Code page of server and text files", this), "codePageLabel");
  codePageLabel->setTextFormat(Qt::PlainText);
  codePageBox = Named(new QComboBox(this), "codePageBox");
  codePageBox->setEditable(false);
  // The item data carries the code page number; 0 stands here for no chosen number, and the
  // caption shows what the system language gives.
  codePageBox->addItem(QString("From the system language (%1)").arg(CodePageFromEnvironment()), 0);
  static const std::pair<int, const char*> kCodePages[] = {
      {1250, "Central European"}, {1251, "Cyrillic"}, {1252, "Western"}, {1253, "Greek"},      {1254, "Turkish"},
      {1255, "Hebrew"},           {1256, "Arabic"},   {1257, "Baltic"},  {1258, "Vietnamese"},
  };
  for (const auto& [number, script] : kCodePages) {
    codePageBox->addItem(QString("Windows-%1 (%2)").arg(number).arg(script), number);
  }

  auto* v = new QVBoxLayout(this);
  v->addWidget(Label2);
  v->addWidget(ComboBox1);
  v->addWidget(Button12);
  v->addWidget(Button13);
  v->addSpacing(12);
  v->addWidget(codePageLabel);
  v->addWidget(codePageBox);
  v->addStretch(1);
}

// With no setting, or a number the list lacks, the first entry is chosen. 1251 gives index 2,
// after the system entry and 1250.
void LanguageTab::LoadCodePage(std::optional<int> setting) {
  const int found = setting ? codePageBox->findData(*setting) : 0;
  codePageBox->setCurrentIndex(found >= 0 ? found : 0);
}

// Without a current entry the data converts to 0. A number that IsKnownCodePage rejects comes back
// as nullopt, meaning no setting.
std::optional<int> LanguageTab::ChosenCodePage() const {
  const int number = codePageBox->currentData().toInt();
  return IsKnownCodePage(number) ? std::optional<int>(number) : std::nullopt;
}

// Returning true swallows the event. Mouse events fall through to the base class, so choosing by
// click still works.
bool LanguageTab::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ComboBox1 || watched == ComboBox1->view()) {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        // Escape still closes an open list without choosing.
        return !(watched == ComboBox1->view() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape);
      // Over the closed box the wheel would change the selection; over the list it just moves the
      // view.
      case QEvent::Wheel:
        if (watched == ComboBox1) return true;  // the open list still scrolls
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void LanguageTab::LoadFromModel(const LanguageChoice& choice) {
  // Clearing and refilling the box changes its current index, and the signals for that would look
  // like a language chosen by the user.
  QSignalBlocker block(ComboBox1);
  ComboBox1->clear();
  for (const std::string& entry : choice.entries) ComboBox1->addItem(QString::fromStdString(entry));
  // Qt selects the first item added to an empty box, so the index is set even for no selection.
  // With three entries, a selected value of 3 is out of range and gives -1.
  ComboBox1->setCurrentIndex(choice.selected >= 0 && choice.selected < ComboBox1->count() ? choice.selected : -1);
}

// The old entries are dropped first, or each save would append the list again. With nothing
// selected, -1 is stored.
void LanguageTab::StoreToModel(LanguageChoice& choice) const {
  choice.entries.clear();
  for (int k = 0; k < ComboBox1->count(); ++k) choice.entries.push_back(ComboBox1->itemText(k).toStdString());
  choice.selected = ComboBox1->currentIndex();
}

}  // namespace pallax::ui
