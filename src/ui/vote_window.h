// TForm15 "Say it": the feedback vote. Nine wishes in three languages (three
// check lists on top of each other whose ticks are kept in step), a name, a
// text and the send button; three pictures switch the language.
//
// Offered when the start-up applies the server settings and this
// installation has not voted yet (ShouldOfferVote). A failed sending keeps
// the window open with the send button enabled again. User-interface thread.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <functional>

#include "community/feedback_vote.h"

namespace pallax::ui {

class WindowSet;
class ClickLabel;
class TForm15;

class QtVoteHost : public VoteHost {
 public:
  explicit QtVoteHost(TForm15& form) : form_(form) {}
  void ShowName(const std::string& name) override;
  void SetSendEnabled(bool enabled) override;
  void CloseVoteWindow() override;

 private:
  TForm15& form_;
};

class TForm15 : public QWidget {
  Q_OBJECT
 public:
  // randomNumber draws the number of a made-up name (0 .. 99998); empty: a random one.
  explicit TForm15(WindowSet& windows, std::function<int()> randomNumber = nullptr, QWidget* parent = nullptr);

  enum Language { English = 0, German = 1, Dutch = 2 };

  QLabel* Label1;                // the heading
  QStackedWidget* Lists;         // the three lists, one in front
  QListWidget* CheckListBox1;    // English
  QListWidget* CheckListBox2;    // German
  QListWidget* CheckListBox3;    // Dutch
  QLineEdit* Edit1;              // name
  QPlainTextEdit* Memo1;         // text
  QPushButton* Button1;          // send
  ClickLabel* Image1;            // English
  ClickLabel* Image2;            // German
  ClickLabel* Image3;            // Dutch

  // Brings a language's list to the front with its heading and button caption.
  void SetLanguage(Language language);
  // The request the fields describe.
  VoteRequest Request() const;
  // The send button.
  Status Send();

 signals:
  // A sending ended (whatever its outcome).
  void sendFinished(bool sent);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void KeepTicksInStep(QListWidget* source, QListWidgetItem* item);
  bool placed_ = false;

  WindowSet& windows_;
  std::function<int()> randomNumber_;
  QtVoteHost host_{*this};
  bool syncing_ = false;
};

}  // namespace pallax::ui
