/*
 * Edits the XVM options of one category in a working text and exchanges that text with the server.
 * Load fills working_; SelectOption, ApplyChanges and DeleteOption then use working_.lines, and
 * Upload sends the text back. Pictures take another path: they wait in pictures_ and are
 * transferred by ApplyChanges, without waiting for Upload. selectedFirst_ marks the option being
 * edited and is empty for a new one. Server calls sit in the first callback of RunAdminWork, and
 * the second handles the outcome. The page also loads and saves the category list shown in TForm7.
 */
#include "ui/admin_xvm_tab.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <memory>

#include "admin/admin_work.h"
#include "session/connections.h"
#include "ui/admin_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

template <class W>
W* Named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

QLineEdit* Edit(const QString& name, QWidget* parent) { return Named(new QLineEdit(parent), name); }

// Serves as both the size of the boxes and the limit for scaling. The "130x200 Pixel" caption
// repeats it as text and has to change with it.
constexpr QSize kPictureBox{130, 200};

}  // namespace

AdminXvmTab::AdminXvmTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("XvmOptionsPage");

  ComboBox4 = Named(new QComboBox(this), "ComboBox4");
  // The entries run from 1 without gaps, so index + 1 is the category number. Load depends on
  // that.
  for (int n = 1; n <= kXvmCategoryCount; ++n) ComboBox4->addItem(QString::number(n));
  ComboBox4->setCurrentIndex(-1);
  ComboBox4->setPlaceholderText("Category");
  Button21 = Named(new QPushButton("Load XVM Settings from Server", this), "Button21");
  // Set by hand because the handler that follows the category choice is connected only further
  // down.
  Button21->setEnabled(false);
  Button25 = Named(new QPushButton("edit cats", this), "Button25");
  ListBox2 = Named(new QListWidget(this), "ListBox2");
  ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
  OptionMenu = new QMenu(this);
  deletethisOption1 = OptionMenu->addAction("delete this Option");
  deletethisOption1->setObjectName("deletethisOption1");
  DELETEALLXVMFROMSERVER1 = OptionMenu->addAction("DELETE ALL XVM FROM SERVER");
  DELETEALLXVMFROMSERVER1->setObjectName("DELETEALLXVMFROMSERVER1");
  auto* hint = new QLabel(
      "Select a Option to edit... or press clean input\nto create a new Option. (RMB to delete a Option)", this);

  Edit51 = Edit("Edit51", this);
  RadioGroup6 = Named(new RadioGroup("User Input", this), "RadioGroup6");
  // With a single item the group works as a yes or no: index 0 means chosen, -1 means not chosen.
  // Form and ShowForm translate it to kindChosen and back.
  RadioGroup6->SetItems({"RadioGroup"});
  Edit49 = Edit("Edit49", this);
  Edit50 = Edit("Edit50", this);
  for (int v = 0; v < kXvmValues; ++v) {
    // Names count on from two start numbers: v = 3 gives Edit32 for the label and Edit42 for the
    // replacement. More than ten values would make the two series overlap.
    Labels[static_cast<std::size_t>(v)] = Edit(QString("Edit%1").arg(29 + v), this);
    Replacements[static_cast<std::size_t>(v)] = Edit(QString("Edit%1").arg(39 + v), this);
  }
  Edit52 = Edit("Edit52", this);
  Edit52->setText(kXvmDefaultConfigSet);
  Edit53 = Edit("Edit53", this);
  Edit54 = Edit("Edit54", this);
  Edit55 = Edit("Edit55", this);
  Image4 = Named(new ClickLabel(this), "Image4");
  Image5 = Named(new ClickLabel(this), "Image5");
  PictureMenu = new QMenu(this);
  removepicture11 = PictureMenu->addAction("remove picture 1");
  removepicture11->setObjectName("removepicture11");
  removepicture21 = PictureMenu->addAction("remove picture 2");
  removepicture21->setObjectName("removepicture21");
  // Both boxes open the same menu, so each offers the removal of either picture. The pointer is
  // captured by value because the loop variable is gone when the menu is requested.
  for (ClickLabel* image : {Image4, Image5}) {
    image->setFixedSize(kPictureBox);
    image->setFrameShape(QFrame::Box);
    image->setAlignment(Qt::AlignCenter);
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    image->setCursor(Qt::PointingHandCursor);
    connect(image, &QWidget::customContextMenuRequested, this,
            [this, image](const QPoint& at) { PictureMenu->popup(image->mapToGlobal(at)); });
  }
  Button22 = Named(new QPushButton("apply changes", this), "Button22");
  Button23 = Named(new QPushButton("clean input (create a new Option)", this), "Button23");
  Button24 = Named(new QPushButton("UPLOAD XVM Settings to SERVER", this), "Button24");
  // These buttons stay off until a load has succeeded, since before that there is no working text
  // for them to act on.
  for (QPushButton* b : {Button22, Button23, Button24}) b->setEnabled(false);

  // Left: category, list; middle: the record; right: pictures and buttons.
  auto* left = new QVBoxLayout;
  auto* categoryRow = new QHBoxLayout;
  categoryRow->addWidget(ComboBox4);
  categoryRow->addWidget(Button25);
  left->addLayout(categoryRow);
  left->addWidget(Button21);
  left->addWidget(ListBox2, 1);
  left->addWidget(hint);

  auto* record = new QGridLayout;
  // The counter moves on with the last widget of a grid row. Widgets that share a row must
  // therefore be added before the one that uses row++.
  int row = 0;
  record->addWidget(new QLabel("Name of Option (Save last Server ?)", this), row, 0);
  record->addWidget(Edit51, row++, 1, 1, 2);
  record->addWidget(RadioGroup6, row++, 0, 1, 3);
  record->addWidget(new QLabel("File to edit (login.xc)", this), row, 0);
  record->addWidget(Edit49, row++, 1, 1, 2);
  record->addWidget(new QLabel("Text to edit (\"saveLastServer\":)", this), row, 0);
  record->addWidget(Edit50, row++, 1, 1, 2);
  record->addWidget(new QLabel("Options VAR (for Users)", this), row, 1);
  record->addWidget(new QLabel("Text ro replace (\"saveLastServer\": true)", this), row++, 2);
  for (int v = 0; v < kXvmValues; ++v) {
    record->addWidget(new QLabel(QString::number(v + 1), this), row, 0, Qt::AlignRight);
    record->addWidget(Labels[static_cast<std::size_t>(v)], row, 1);
    record->addWidget(Replacements[static_cast<std::size_t>(v)], row++, 2);
  }
  record->addWidget(new QLabel("XVM Config (default)", this), row, 0);
  record->addWidget(Edit52, row++, 1);
  record->addWidget(new QLabel("Second (works only with var 1 / 2 )", this), row, 0);
  record->addWidget(Edit53, row++, 1, 1, 2);
  record->addWidget(Edit54, row, 1);
  record->addWidget(Edit55, row++, 2);
  // The counter now stands one past the last row, so the spare height goes below the fields
  // instead of between them.
  record->setRowStretch(row, 1);
  record->setColumnStretch(1, 1);
  record->setColumnStretch(2, 2);

  auto* right = new QVBoxLayout;
  auto* pictureRow = new QHBoxLayout;
  for (auto [image, caption] : {std::pair{Image4, "Image 1"}, std::pair{Image5, "Image 2"}}) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(caption, this));
    column->addWidget(image);
    pictureRow->addLayout(column);
  }
  right->addLayout(pictureRow);
  right->addWidget(new QLabel("130x200 Pixel", this));
  right->addStretch(1);
  right->addWidget(Button23);
  right->addWidget(Button22);
  right->addWidget(Button24);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(record, 3);
  layout->addLayout(right, 1);

  choosePicture = [this]() -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "JPEG Image File (*.jpg)");
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };

  connect(ComboBox4, &QComboBox::currentIndexChanged, this, [this](int i) { Button21->setEnabled(i >= 0); });
  connect(Button21, &QPushButton::clicked, this, &AdminXvmTab::Load);
  connect(Button25, &QPushButton::clicked, this, &AdminXvmTab::EditCategories);
  // itemClicked comes only from the mouse. Filling or clearing the list in code therefore does not
  // overwrite the form.
  connect(ListBox2, &QListWidget::itemClicked, this, [this] { SelectOption(); });
  // For a scroll area such as this list Qt reports the position relative to the viewport, so the
  // viewport has to do the mapping.
  connect(ListBox2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OptionMenu->popup(ListBox2->viewport()->mapToGlobal(at)); });
  connect(deletethisOption1, &QAction::triggered, this, &AdminXvmTab::DeleteOption);
  connect(DELETEALLXVMFROMSERVER1, &QAction::triggered, this, &AdminXvmTab::DeleteAll);
  connect(Button22, &QPushButton::clicked, this, &AdminXvmTab::ApplyChanges);
  connect(Button23, &QPushButton::clicked, this, &AdminXvmTab::CleanInput);
  connect(Button24, &QPushButton::clicked, this, &AdminXvmTab::Upload);
  connect(Image4, &ClickLabel::clicked, this, [this] { ChoosePicture(1); });
  connect(Image5, &ClickLabel::clicked, this, [this] { ChoosePicture(2); });
  connect(removepicture11, &QAction::triggered, this, [this] { RemovePicture(1); });
  connect(removepicture21, &QAction::triggered, this, [this] { RemovePicture(2); });
}

// Copies the fields without checking them; whether they make a usable option is decided by
// PlanXvmApply.
XvmOptionForm AdminXvmTab::Form() const {
  XvmOptionForm form;
  form.kindChosen = RadioGroup6->ItemIndex() == 0;
  form.name = Edit51->text().toStdString();
  form.file = Edit49->text().toStdString();
  form.search = Edit50->text().toStdString();
  for (std::size_t v = 0; v < form.labels.size(); ++v) {
    form.labels[v] = Labels[v]->text().toStdString();
    form.replacements[v] = Replacements[v]->text().toStdString();
  }
  form.configSet = Edit52->text().toStdString();
  form.secondSearch = Edit53->text().toStdString();
  form.secondReplacement1 = Edit54->text().toStdString();
  form.secondReplacement2 = Edit55->text().toStdString();
  return form;
}

// Mirror of Form: a field added to one has to be added to the other, or selecting an option and
// applying it would lose that field.
void AdminXvmTab::ShowForm(const XvmOptionForm& form) {
  RadioGroup6->SetItemIndex(form.kindChosen ? 0 : -1);
  Edit51->setText(ToQt(form.name));
  Edit49->setText(ToQt(form.file));
  Edit50->setText(ToQt(form.search));
  for (std::size_t v = 0; v < form.labels.size(); ++v) {
    Labels[v]->setText(ToQt(form.labels[v]));
    Replacements[v]->setText(ToQt(form.replacements[v]));
  }
  Edit52->setText(ToQt(form.configSet));
  Edit53->setText(ToQt(form.secondSearch));
  Edit54->setText(ToQt(form.secondReplacement1));
  Edit55->setText(ToQt(form.secondReplacement2));
}

// Drops the pending choices and the previews only; nothing on the server changes.
void AdminXvmTab::ForgetPictures() {
  pictures_ = {};
  Image4->clear();
  Image5->clear();
}

void AdminXvmTab::ShowWorking(const XvmWorkingFile& file) {
  working_ = file;
  // The old selection refers to a place in the previous text, so it must not outlive the
  // replacement of working_.
  selectedFirst_.reset();
  ListBox2->clear();
  for (const auto& name : XvmOptionNames(working_.lines)) ListBox2->addItem(ToQt(name));
}

// Without a selection the index is -1, which gives category 0, and nothing is started.
void AdminXvmTab::Load() {
  const int category = ComboBox4->currentIndex() + 1;
  if (category < 1) return;
  ListBox2->clear();
  // The result starts as an error. If the connection fails, the work callback leaves it untouched
  // and the second callback reports it like any failed load.
  auto result = std::make_shared<Result<XvmWorkingFile>>(MakeError("not connected"));
  RunAdminWork(
      host_, "adminxvm",
      [this, category, result] {
        if (ConnectServer(windows_.ctx)) *result = LoadXvmOptionFile(windows_.ctx, category);
      },
      [this, category, result] {
        AppContext& ctx = windows_.ctx;
        if (!result->ok()) {
          ctx.log.AddLogLine("ERROR: Load " + XvmOptionFileName(category) + ": " + result->error().message);
          ctx.ShowError(result->error().message);
        } else {
          ShowWorking(**result);
          // From here on Upload is allowed; it returns at once while this flag is unset.
          loaded_ = true;
          for (QPushButton* b : {Button22, Button23, Button24}) b->setEnabled(true);
          // A category without a file on the server still counts as a successful load, so the
          // admin can start its first option from here.
          if (!working_.onServer) ctx.Inform(kXvmNoOptionFile);
        }
        Finish();
      });
}

void AdminXvmTab::SelectOption() {
  QListWidgetItem* item = ListBox2->currentItem();
  // A click can also take the selection away, and then the form keeps its content.
  if (item == nullptr || !item->isSelected()) return;
  // Choices made for the previous option must go first, or applying this one would transfer them
  // under it.
  ForgetPictures();
  // The option is found again by its shown name. Its position is kept because ApplyChanges and
  // DeleteOption need to know where it is in the text.
  selectedFirst_ = FindXvmOption(working_.lines, item->text().toStdString());
  if (selectedFirst_) ShowForm(XvmOptionFormAt(working_.lines, *selectedFirst_));
}

// Prepares the form for a new option. Edit52 to Edit55, the config set and the second replacement,
// are not cleared and carry over into the next option.
void AdminXvmTab::CleanInput() {
  RadioGroup6->SetItemIndex(-1);
  ListBox2->clearSelection();
  ListBox2->setCurrentItem(nullptr);
  // Without this, ApplyChanges would plan a change of the old option instead of a new entry.
  selectedFirst_.reset();
  Edit51->clear();
  Edit49->clear();
  Edit50->clear();
  for (std::size_t v = 0; v < Labels.size(); ++v) {
    Labels[v]->clear();
    Replacements[v]->clear();
  }
  ForgetPictures();
}

void AdminXvmTab::ChoosePicture(int n) {
  if (n < 1 || n > 2 || !choosePicture) return;
  const auto path = choosePicture();
  if (!path) return;
  // The name is checked before anything is changed, so a refused file leaves the earlier choice
  // and its preview in place.
  if (auto problem = CheckXvmPictureName(path->filename().string())) {
    windows_.ctx.Inform(*problem);
    return;
  }
  ClickLabel* box = n == 1 ? Image4 : Image5;
  QPixmap picture(ToQt(path->string()));
  // The whole picture is fitted into the box without distortion: 260x200 is shown as 130x100. Only
  // the preview is scaled; the choice below keeps the path of the chosen file.
  box->setPixmap(picture.isNull() ? QPixmap() : picture.scaled(kPictureBox, Qt::KeepAspectRatio));
  pictures_[static_cast<std::size_t>(n - 1)] = XvmPictureChoice{*path, XvmPictureMark::Upload};
}

void AdminXvmTab::RemovePicture(int n) {
  if (n < 1 || n > 2) return;
  // Only marks the picture; the mark is handed on at the next ApplyChanges. It is set even when
  // the box is empty, because selecting an option does not show the pictures it has on the server.
  pictures_[static_cast<std::size_t>(n - 1)].mark = XvmPictureMark::Delete;
  (n == 1 ? Image4 : Image5)->clear();
}

void AdminXvmTab::ApplyChanges() {
  AppContext& ctx = windows_.ctx;
  // The plan is made on the side, so when it fails the working text, the form and the picture
  // choices all stay as they were.
  auto plan = PlanXvmApply(working_.lines, selectedFirst_, Form(), pictures_);
  if (!plan.ok()) {
    ctx.Inform(plan.error().message);
    Finish();
    return;
  }
  working_.lines = plan->lines;
  // The plan already holds its own list of transfers. Emptying the choices keeps a second apply
  // from sending the same pictures again.
  pictures_ = {};
  const std::string done = plan->added ? kXvmOptionAdded : kXvmOptionSaved;
  // A pure text change ends here and needs no connection.
  if (plan->pictures.empty()) {
    ctx.Inform(done);
    Finish();
    return;
  }
  // An empty list means success. A failed connection adds its own entry, so the second callback
  // has just one condition to test.
  auto failures = std::make_shared<std::vector<std::string>>();
  RunAdminWork(
      host_, "adminxvm",
      [this, transfers = plan->pictures, failures] {
        if (!ConnectServer(windows_.ctx)) {
          failures->push_back("No connection to the server: the pictures were not transferred.");
          return;
        }
        *failures = TransferXvmPictures(windows_.ctx, transfers);
      },
      [this, done, failures] {
        AppContext& ctx = windows_.ctx;
        if (failures->empty()) {
          ctx.Inform(done);
        } else {
          // The new text is already in working_ at this point, so the message has to separate the
          // applied option from its failed pictures.
          std::string text = "The option was changed in the working text, but pictures failed:";
          for (const auto& f : *failures) text += "\n" + f;
          ctx.ShowError(text);
        }
        Finish();
      });
}

// The work gets a copy of working_, so the worker does not read the text that the page owns.
void AdminXvmTab::Upload() {
  if (!loaded_) return;
  auto result = std::make_shared<Result<XvmWorkingFile>>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminxvm",
      [this, file = working_, result] {
        if (ConnectServer(windows_.ctx)) *result = UploadXvmOptionFile(windows_.ctx, file);
      },
      [this, result] {
        AppContext& ctx = windows_.ctx;
        if (result->ok()) {
          // The working text stays as the admin left it; only the server's state is new.
          working_.loadedFromServer = (*result)->loadedFromServer;
          working_.onServer = (*result)->onServer;
          // Takes over the encoding of the returned lines but not their text.
          working_.lines.set_encoding((*result)->lines.encoding());
          ctx.Inform(kXvmUploaded);
        } else {
          ctx.log.AddLogLine("ERROR: Upload " + XvmOptionFileName(working_.category) + ": " + result->error().message);
          ctx.ShowError(result->error().message);
        }
        Finish();
      });
}

// Changes the working text only; the server keeps the option until the next Upload.
void AdminXvmTab::DeleteOption() {
  if (!selectedFirst_) return;
  if (Status s = DeleteXvmOption(working_.lines, *selectedFirst_); !s.ok()) {
    windows_.ctx.ShowError(s.error().message);
    Finish();
    return;
  }
  // ShowWorking assigns its argument to working_, so it gets a separate copy. The call rebuilds
  // the list and also drops the selection, whose lines are gone.
  XvmWorkingFile file = working_;
  ShowWorking(file);
  Finish();
}

// Removes the option files on the server, not just the one of the chosen category, and therefore
// asks first.
void AdminXvmTab::DeleteAll() {
  AppContext& ctx = windows_.ctx;
  if (!ctx.Confirm(kXvmDeleteAllQuestion)) {
    Finish();
    return;
  }
  auto result = std::make_shared<Status>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminxvm",
      [this, result] {
        if (ConnectServer(windows_.ctx)) *result = DeleteAllXvmOptionFiles(windows_.ctx);
      },
      [this, result] {
        AppContext& c = windows_.ctx;
        if (!result->ok()) {
          c.log.AddLogLine("ERROR: Delete XVM option files: " + result->error().message);
          c.ShowError(result->error().message);
          Finish();
          return;
        }
        c.Inform(kXvmDeletedAll);
        // The queued call lets this callback return before Load starts the next work, and Finish
        // is then left to that load. Without a category Load would return at once and never reach
        // Finish, so the other branch calls it here.
        if (ComboBox4->currentIndex() >= 0) {
          // The page's list follows the server at once.
          QMetaObject::invokeMethod(
              this, [this] { Load(); }, Qt::QueuedConnection);
        } else {
          Finish();
        }
      });
}

// The window opens at once with the preset lines, and the server's list replaces them when it
// arrives.
void AdminXvmTab::EditCategories() {
  TForm7& form = *windows_.Form7;
  // The category window is made after the admin window: it is bound on first use.
  if (!categoryWindowBound_) {
    // A second connection would save the list twice for each click, which is why the flag is kept.
    connect(form.Button1, &QPushButton::clicked, this, &AdminXvmTab::SaveCategories);
    categoryWindowBound_ = true;
  }
  form.ShowPreset();
  // Over the admin window, which it belongs to.
  const QRect over = window()->frameGeometry();
  // Centres the window: for a centre of 800, 450 and a size of 400x300 its corner goes to 600,
  // 300.
  form.move(over.center() - QPoint(form.width() / 2, form.height() / 2));
  form.show();
  form.raise();
  form.activateWindow();
  auto result = std::make_shared<Result<std::optional<LineList>>>(MakeError("No connection to the server."));
  RunAdminWork(
      host_, "adminxvm",
      [this, result] {
        if (ConnectServer(windows_.ctx)) *result = LoadXvmCategoryList(windows_.ctx);
      },
      [this, result] {
        if (!result->ok()) {
          windows_.ctx.ShowError(result->error().message);
        } else if (result->value()) {
          // Reached only if the server has a list. Otherwise, as after a failed load, the preset
          // lines stay.
          windows_.Form7->ShowLines(*result->value());
        }
        Finish();
      });
}

void AdminXvmTab::SaveCategories() {
  TForm7& form = *windows_.Form7;
  auto result = std::make_shared<Result<LineList>>(MakeError("No connection to the server."));
  // Keeps the admin from editing or pressing the button again during the save. The second callback
  // enables the window again for either outcome.
  form.setEnabled(false);
  RunAdminWork(
      host_, "adminxvm",
      [this, lines = form.Lines(), encoding = form.LoadedEncoding(), result] {
        if (ConnectServer(windows_.ctx)) *result = SaveXvmCategoryList(windows_.ctx, lines, encoding);
      },
      [this, result] {
        TForm7& f = *windows_.Form7;
        f.setEnabled(true);
        if (result->ok()) {
          // Shows the list that the save returned, so the window holds that state when it is next
          // used. After a failure it stays open with the admin's lines, ready for another try.
          f.ShowLines(**result);
          windows_.ctx.Inform(kXvmCategoriesUploaded);
          f.close();
        } else {
          windows_.ctx.log.AddLogLine(std::string("ERROR: Upload ") + kXvmCategoryFile + ": " +
                                      result->error().message);
          windows_.ctx.ShowError(result->error().message);
        }
        Finish();
      });
}

}  // namespace pallax::ui
