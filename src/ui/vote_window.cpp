/*
 * Shows the same wishes in three languages, with a name and a free text, and sends what was ticked
 * as a vote. The three lists sit in a stack that shows one at a time; KeepTicksInStep() copies
 * each tick to the other two, so a change of language loses nothing and Request() needs to read
 * just one list. Send() passes the request to SendVote along with host_, through which the name
 * can be set, the send button switched and the window closed.
 */
#include "ui/vote_window.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>
#include <random>

#include "ui/main_window.h"
#include "ui/window_placement.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

// One language's texts, decoded as UTF-8 where they are shown. The array has kVoteWishCount places
// for each language; a row with fewer texts would still compile and leave null pointers at its
// end.
struct LanguageTexts {
  const char* headingFirst;
  const char* headingSecond;
  const char* button;
  std::array<const char*, kVoteWishCount> wishes;
};

// Per language: the heading's two lines, the send button, the nine wishes
// (the same wish at the same position in every language).
const LanguageTexts kLanguages[] = {
    {"Select 1 - 3 Wishes / Improvements ", "For the next Pallax Updates", "OK, send Feedback", kVoteWishTexts},
    {"W\u00e4hle 1 - 3 W\u00fcnsche",
     " f\u00fcr die n\u00e4chsten Pallax Updates",
     "OK, Feedback senden",
     {"Mehr Sprachen", "Bessere Beschreibungen einzelner Mods", "Mehr Mods", "Mehr Mod Einstellungen",
      "Mehr XVM Konfigurationen", "Mehr XVM Einstellungen", "Vorteile f\u00fcr Pallax Unterst\u00fctzer (Spenden)",
      "Neues Design", "Anderes (Schreibe in die TextBox)"}},
    {"Selecteer 1 - 3 Verbeteringen",
     "Wensen voor de volgende Pallax-updates.",
     "OK, feedback nu versturen",
     {"meerdere talen", "Betere beschrijving van Mods", "Meer mods", "Meer Mod-instellingen", "Meer XVM Configs",
      "Meer XVM instellingen", "Voordelen voor Pallax Supporter (Donateur)", "Nieuw ontwerp",
      "Anders   (in tekstvak schrijven)"}},
};

int DrawNumber() {
  std::random_device seed;
  std::mt19937 generator(seed());
  return std::uniform_int_distribution<int>(0, 99998)(generator);
}

// A small flag for a language picture: three stripes, or a cross.
QPixmap Flag(TForm15::Language language) {
  // A new pixmap has undefined content, so each case covers all of it: the striped flags use three
  // bands of 8 rows for the height of 24.
  QPixmap pixmap(36, 24);
  QPainter p(&pixmap);
  switch (language) {
    case TForm15::English:
      p.fillRect(pixmap.rect(), QColor(1, 33, 105));
      // White goes first, 6 pixels wide, and red 4 wide on top, which leaves a white edge of 1
      // pixel on each side: rows 9 to 14 are white, then 10 to 13 turn red.
      p.fillRect(QRect(0, 9, 36, 6), Qt::white);
      p.fillRect(QRect(15, 0, 6, 24), Qt::white);
      p.fillRect(QRect(0, 10, 36, 4), QColor(200, 16, 46));
      p.fillRect(QRect(16, 0, 4, 24), QColor(200, 16, 46));
      break;
    case TForm15::German:
      p.fillRect(QRect(0, 0, 36, 8), Qt::black);
      p.fillRect(QRect(0, 8, 36, 8), QColor(221, 0, 0));
      p.fillRect(QRect(0, 16, 36, 8), QColor(255, 206, 0));
      break;
    case TForm15::Dutch:
      p.fillRect(QRect(0, 0, 36, 8), QColor(174, 28, 40));
      p.fillRect(QRect(0, 8, 36, 8), Qt::white);
      p.fillRect(QRect(0, 16, 36, 8), QColor(33, 70, 139));
      break;
  }
  p.setPen(QColor(140, 140, 140));
  // With a pen of 1 pixel, drawRect reaches one pixel past the given width and height, so an
  // outline inside 36 by 24 needs a rectangle of 35 by 23.
  p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return pixmap;
}

}  // namespace

// ---- QtVoteHost -------------------------------------------------------------

void QtVoteHost::ShowName(const std::string& name) { form_.Edit1->setText(QString::fromStdString(name)); }
void QtVoteHost::SetSendEnabled(bool enabled) { form_.Button1->setEnabled(enabled); }
void QtVoteHost::CloseVoteWindow() { form_.close(); }

// ---- TForm15 ----------------------------------------------------------------

TForm15::TForm15(WindowSet& windows, std::function<int()> randomNumber, QWidget* parent)
    : QWidget(parent, Qt::Window), windows_(windows), randomNumber_(std::move(randomNumber)) {
  // This has to be settled before Edit1 is built, which takes its starting name from the function:
  // a drawn 42 gives AnonymUsername42.
  if (!randomNumber_) randomNumber_ = DrawNumber;
  setObjectName("TForm15");
  setWindowTitle("Say it");
  resize(420, 520);

  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignCenter);
  QFont big = Label1->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.2);
  Label1->setFont(big);
  v->addWidget(Label1);

  Lists = new QStackedWidget(this);
  Lists->setObjectName("Lists");
  QListWidget** lists[] = {&CheckListBox1, &CheckListBox2, &CheckListBox3};
  for (int i = 0; i < 3; ++i) {
    auto* list = new QListWidget(Lists);
    list->setObjectName(QString("CheckListBox%1").arg(i + 1));
    for (const char* wish : kLanguages[i].wishes) {
      auto* item = new QListWidgetItem(QString::fromUtf8(wish), list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    // Connected only after the items are filled in, since setCheckState() emits itemChanged and
    // KeepTicksInStep() would then read list pointers that are not set yet.
    connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) { KeepTicksInStep(list, item); });
    Lists->addWidget(list);
    *lists[i] = list;
  }
  v->addWidget(Lists, 1);

  Edit1 = new QLineEdit(QString("AnonymUsername%1").arg(randomNumber_()), this);
  Edit1->setObjectName("Edit1");
  v->addWidget(Edit1);
  Memo1 = new QPlainTextEdit(kVoteTextPreset, this);
  Memo1->setObjectName("Memo1");
  Memo1->setMaximumHeight(110);
  v->addWidget(Memo1);
  Button1 = new QPushButton(this);
  Button1->setObjectName("Button1");
  v->addWidget(Button1);

  auto* pictures = new QHBoxLayout;
  pictures->addStretch(1);
  ClickLabel** images[] = {&Image1, &Image2, &Image3};
  const char* hints[] = {"English", "Deutsch", "Nederlands"};
  for (int i = 0; i < 3; ++i) {
    auto* image = new ClickLabel(this);
    image->setObjectName(QString("Image%1").arg(i + 1));
    image->setPixmap(Flag(static_cast<Language>(i)));
    image->setToolTip(hints[i]);
    image->setCursor(Qt::PointingHandCursor);
    connect(image, &ClickLabel::clicked, this, [this, i] { SetLanguage(static_cast<Language>(i)); });
    pictures->addWidget(image);
    *images[i] = image;
  }
  pictures->addStretch(1);
  v->addLayout(pictures);

  connect(Button1, &QPushButton::clicked, this, [this] { (void)Send(); });
  // Comes last because it writes to Label1, Lists and Button1; the label and the button have no
  // text until then.
  SetLanguage(English);
}

void TForm15::showEvent(QShowEvent* e) {
  if (!placed_) {
    placed_ = true;
    CentreOverParent(*this);
  }
  QWidget::showEvent(e);
}

void TForm15::SetLanguage(Language language) {
  // The language's value is an index into kLanguages and into the pages of Lists, so the enum, the
  // table and the order in which the constructor adds lists and pictures must agree.
  const LanguageTexts& texts = kLanguages[language];
  Lists->setCurrentIndex(language);
  Label1->setText(QString::fromUtf8(texts.headingFirst) + "\n" + QString::fromUtf8(texts.headingSecond));
  Button1->setText(QString::fromUtf8(texts.button));
}

void TForm15::KeepTicksInStep(QListWidget* source, QListWidgetItem* item) {
  // Setting a twin's state makes its own list emit itemChanged, which brings control back here;
  // the flag stops that second call at once.
  if (syncing_) return;
  syncing_ = true;
  // The row stands for the wish in all languages: a tick in row 2 of one list goes to row 2 of the
  // others.
  const int row = source->row(item);
  for (QListWidget* list : {CheckListBox1, CheckListBox2, CheckListBox3}) {
    if (list == source) continue;
    if (QListWidgetItem* twin = list->item(row)) twin->setCheckState(item->checkState());
  }
  syncing_ = false;
}

VoteRequest TForm15::Request() const {
  VoteRequest request;
  // An emptied text box has no lines.
  const QString text = Memo1->toPlainText();
  if (!text.isEmpty()) {
    for (const QString& line : text.split('\n')) request.text.Add(line.toStdString());
  }
  request.name = Edit1->text().toStdString();
  for (std::size_t i = 0; i < kVoteWishCount; ++i) {
    // One list is enough, as the ticks are the same in all three whatever language is showing.
    request.ticked[i] = CheckListBox1->item(static_cast<int>(i))->checkState() == Qt::Checked;
  }
  return request;
}

Status TForm15::Send() {
  // The request is a copy of the fields taken before SendVote runs, so a name set through host_
  // during the sending appears in Edit1 but not in this request.
  Status sent = SendVote(windows_.ctx, host_, Request(), randomNumber_);
  emit sendFinished(sent.ok());
  return sent;
}

}  // namespace pallax::ui
