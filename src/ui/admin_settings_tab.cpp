/*
 * Builds the page that edits the server's setting lines and turns its widgets into a map from line
 * number to text and back. Values come in through SetLoadedValue, which fills the widget and keeps
 * the same text in loaded_. "Save" hands both CurrentValues and loaded_ to
 * PressSaveServerSettings, so the two maps have to use the same line numbers and the same text
 * form. EditOf ties a line number to its edit field, while kColumnCountLine goes to the combo box.
 * The mod settings buttons work apart from these maps.
 */
#include "ui/admin_settings_tab.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "admin/mod_settings_file.h"
#include "ui/admin_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// The lookup result is dereferenced directly, so the line must be one that the setting table
// lists.
QString LabelOf(std::size_t line) { return ToQt(FindServerSettingLine(line)->label); }

}  // namespace

AdminSettingsTab::AdminSettingsTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("ServerSettingsPage");

  auto* note = new QLabel("Very important \"Server Settings\".", this);
  note->setObjectName("ServerSettingsNote");

  Edit8 = Named(new QLineEdit(this), "Edit8");
  Edit10 = Named(new QLineEdit(this), "Edit10");
  Edit11 = Named(new QLineEdit(this), "Edit11");
  ComboBox2 = Named(new QComboBox(this), "ComboBox2");
  for (int i = 1; i <= 10; ++i) ComboBox2->addItem(QString::number(i));
  // Adding the first entry to an empty combo box selects it. Without this reset the page would
  // show "1" as if it had been chosen.
  ComboBox2->setCurrentIndex(-1);
  Edit14 = Named(new QLineEdit(this), "Edit14");
  Edit14->setPlaceholderText("http://...");
  Edit21 = Named(new QLineEdit(this), "Edit21");
  Edit23 = Named(new QLineEdit(this), "Edit23");
  Edit23->setPlaceholderText("http://...   (leave blank for NONE LINK)");
  Edit24 = Named(new QLineEdit(this), "Edit24");
  Edit25 = Named(new QLineEdit(this), "Edit25");
  Edit25->setPlaceholderText("http://...");
  // The presets count as loaded: a field nobody touched is never written,
  // also when the start-up could not fill the page.
  for (const auto& entry : kServerSettingLines) SetLoadedValue(entry.line, entry.preset);
  Button14 = Named(new QPushButton("???", this), "Button14");
  Button14->setFixedWidth(40);
  Button4 = Named(new QPushButton("Save", this), "Button4");

  auto* version = new QHBoxLayout();
  version->addWidget(Edit8, 1);
  version->addWidget(Button14);
  auto* form = new QFormLayout();
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow(LabelOf(1), version);
  form->addRow(LabelOf(3), Edit10);
  form->addRow(LabelOf(5), Edit11);
  form->addRow(LabelOf(7), ComboBox2);
  form->addRow(LabelOf(9), Edit14);
  form->addRow(LabelOf(11), Edit21);
  // This caption and the next are fixed texts instead of LabelOf. Edit25 gets an empty label, so
  // its row reads as the second half of the Edit24 row.
  form->addRow(QString("StatusBar Link"), Edit23);
  form->addRow(new QLabel("Link NAME for the MAIN MENU\n(Leave blank for remove the Chat TAB)", this), Edit24);
  form->addRow(QString(), Edit25);

  auto* modSettings = Named(new QGroupBox("Upload / Delete the Modsetting File", this), "ModSettingsGroup");
  modSettings->setToolTip("Will be installed if the user pres \"INSTALL\"");
  Button16 = Named(new QPushButton("Upload / Replace", modSettings), "Button16");
  Button17 = Named(new QPushButton("Delete", modSettings), "Button17");
  Label16 = Named(new ClickLabel("Status: (click here for refresh)", modSettings), "Label16");
  Label16->setCursor(Qt::PointingHandCursor);
  auto* modRow = new QHBoxLayout(modSettings);
  modRow->addWidget(Button16);
  modRow->addWidget(Button17);
  modRow->addWidget(Label16, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addLayout(form);
  auto* saveRow = new QHBoxLayout();
  saveRow->addStretch(1);
  saveRow->addWidget(Button4);
  layout->addLayout(saveRow);
  layout->addWidget(modSettings);
  layout->addStretch(1);

  connect(Button14, &QPushButton::clicked, this, [this] { windows_.ctx.Inform(kVersionHelpText); });
  // CurrentValues runs at the click, so the save sees the fields as they are then, while loaded_
  // still holds what was last loaded.
  connect(Button4, &QPushButton::clicked, this,
          [this] { PressSaveServerSettings(windows_.ctx, host_, CurrentValues(), loaded_); });
  connect(Button16, &QPushButton::clicked, this,
          [this] { PressUploadModSettings(windows_.ctx, host_, windows_.ctx.state.GameDir); });
  connect(Button17, &QPushButton::clicked, this, [this] { PressDeleteModSettings(windows_.ctx, host_); });
  connect(Label16, &ClickLabel::clicked, this, [this] { PressRefreshModSettingsStatus(windows_.ctx, host_); });
}

QLineEdit* AdminSettingsTab::EditOf(std::size_t line) const {
  switch (line) {
    case 1:
      return Edit8;
    case 3:
      return Edit10;
    case 5:
      return Edit11;
    case 9:
      return Edit14;
    case 11:
      return Edit21;
    case 13:
      return Edit23;
    case 15:
      return Edit24;
    case 17:
      return Edit25;
    default:
      return nullptr;
  }
}

void AdminSettingsTab::SetShown(std::size_t line, const std::string& text) {
  if (line == kColumnCountLine) {
    // findText gives -1 for a text that is not an entry, the empty text included, and index -1
    // leaves the box without a selection.
    ComboBox2->setCurrentIndex(ComboBox2->findText(ToQt(text)));
  } else if (QLineEdit* edit = EditOf(line)) {
    edit->setText(ToQt(text));
  }
}

// Sets both sides of the later comparison together. Calling SetShown alone would leave loaded_
// behind, and the line would look like one the admin had edited.
void AdminSettingsTab::SetLoadedValue(std::size_t line, const std::string& text) {
  SetShown(line, text);
  loaded_[line] = text;
}

// A count of 4 becomes "4" and selects index 3. A count of 12 becomes the empty text: nothing is
// selected, and CurrentValues also gives an empty text, so the line still counts as unchanged.
void AdminSettingsTab::SelectColumnChoice(int columns) {
  const std::string text = columns >= 1 && columns <= 10 ? std::to_string(columns) : std::string();
  SetLoadedValue(kColumnCountLine, text);
}

// Lines that are missing from the map keep both their shown text and their loaded value.
void AdminSettingsTab::ShowValues(const ServerSettingValues& values) {
  for (const auto& [line, text] : values) SetLoadedValue(line, text);
}

// Gives an entry for each line of the table. The EditOf result is used unchecked, so a new table
// line needs its own case there.
ServerSettingValues AdminSettingsTab::CurrentValues() const {
  ServerSettingValues values;
  for (const auto& entry : kServerSettingLines) {
    if (entry.line == kColumnCountLine) {
      values[entry.line] = ComboBox2->currentIndex() >= 0 ? ComboBox2->currentText().toStdString() : std::string();
    } else {
      values[entry.line] = EditOf(entry.line)->text().toStdString();
    }
  }
  return values;
}

}  // namespace pallax::ui
