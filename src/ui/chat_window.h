// TForm5 "Pallax Chat": the server's chat page beside a column with the admin
// status, the support and refresh pictures, the donor list and the donation
// picture.
//
// The page is shown in an embedded Qt WebEngine view when the build has it
// and its sandbox can run (never as root, never with the sandbox switched
// off, never without a display); otherwise the window shows the page's
// address with a button that opens it in the system's browser (http and
// https only). An Enter key stroke in the window is followed by a
// synthesised Ctrl+M that goes to the web view alone.
//
// An admin who opted in (AdminChat.txt) is announced as present on the
// server from opening until closing, and at the latest until the program
// ends (ProgramEnds). In blocked mode the window is the only one the user
// gets; closing it then ends the program (WindowSet wires that).
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "community/chat_presence.h"

namespace pallax::ui {

class WindowSet;
class ClickLabel;

class TForm5 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm5(WindowSet& windows, QWidget* parent = nullptr);
  ~TForm5() override;

  QLabel* Panel3;          // "Admin: OFFLINE" / "Admin: ONLINE"; a click refreshes
  ClickLabel* Image2;      // "Tech Support"
  ClickLabel* Image3;      // "Refresh Chat"
  QPlainTextEdit* Memo1;   // the donor list
  ClickLabel* Image1;      // donation
  QPushButton* Button1;    // "Reload Chat" (hidden)
  QPushButton* Button2;    // "refresh" (hidden)
  QPushButton* Button3;    // "Technical Support" (hidden)
  // The fallback page: the address and the button that opens it in the browser.
  QLabel* PageAddress;
  QPushButton* OpenInBrowser;

  // The chat page (server settings, or the built-in page).
  void SetChatPageAddress(const QString& address);
  QString ChatPageAddress() const { return chatPage_; }
  // Shows a page now (the start message's page for blocked users); a reload
  // goes back to the chat page.
  void Navigate(const QString& address);
  QString ShownAddress() const { return shownAddress_; }

  // The menu's "Chat": shows the window, reloads the page, announces an
  // opted-in admin and refreshes the status and the donor list.
  void OpenChat();
  // The blocked start: the window alone, without "Reload Chat".
  void ShowBlocked();
  // Navigates to the chat page.
  void ReloadPage();
  // Admin status and donor list from the server; errors keep the display.
  void Refresh();
  // The program ends: an announcement still standing is withdrawn.
  void ProgramEnds();

  // Whether the page is shown in the embedded web view.
  bool HasWebView() const { return webView_ != nullptr; }
  const AdminPresence& presence() const { return presence_; }

  // Opening a page in the system's browser; tests replace it.
  std::function<bool(const std::string& address)> openWebPage;

 signals:
  void closed();
  // A refresh has been applied to the status and the donor list.
  void refreshed();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void EnsurePageView();
  void ShowAddress(const QString& address);

  WindowSet& windows_;
  AdminPresence presence_;
  QString chatPage_;
  QString shownAddress_;
  QWidget* pageArea_ = nullptr;
  QWidget* fallback_ = nullptr;
  QWidget* webView_ = nullptr;
  bool pageViewChosen_ = false;
};

}  // namespace pallax::ui
