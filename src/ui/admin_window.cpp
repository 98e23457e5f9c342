/*
 * Assembles the admin window from its host and ten pages and decides which tabs can be seen. The
 * pages are made first and then added as tabs, and the constructor ends by applying a default gate
 * result. ApplyAdminAccess has to be called again with the real result to open the other pages.
 * Tabs are found by their title text, so ShowPage needs exactly the title given to addTab.
 */
#include "ui/admin_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "ui/admin_categories_tab.h"
#include "ui/admin_chat_log_tab.h"
#include "ui/admin_host.h"
#include "ui/admin_language_tab.h"
#include "ui/admin_message_tab.h"
#include "ui/admin_mods_tab.h"
#include "ui/admin_picture_zip_tab.h"
#include "ui/admin_profile_tab.h"
#include "ui/admin_settings_tab.h"
#include "ui/admin_voting_tab.h"
#include "ui/admin_xvm_tab.h"
#include "ui/window_set.h"

namespace pallax::ui {

// The host is made before the body runs because nine of the pages take a reference to it. It
// receives this window while the page pointers are still unset.
TForm4::TForm4(WindowSet& windows)
    : QWidget(nullptr, Qt::Window), host_(std::make_unique<QtAdminHost>(windows, *this)) {
  setObjectName("TForm4");
  setWindowTitle("Admin Form");

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setUsesScrollButtons(true);
  ServerSettingsPage = new AdminSettingsTab(windows, *host_, PageControl1);
  ModsPage = new AdminModsTab(windows, *host_, PageControl1);
  CategoriesPage = new AdminCategoriesTab(windows, *host_, PageControl1);
  ChatLogPage = new AdminChatLogTab(windows, *host_, PageControl1);
  XvmPage = new AdminXvmTab(windows, *host_, PageControl1);
  MessagePage = new AdminMessageTab(windows, *host_, PageControl1);
  LanguagePage = new AdminLanguageTab(windows, *host_, PageControl1);
  PictureZipPage = new AdminPictureZipTab(windows, *host_, PageControl1);
  VotingPage = new AdminVotingTab(windows, *host_, PageControl1);
  ProfilePage = new AdminProfileTab(windows, PageControl1);
  PageControl1->addTab(ServerSettingsPage, "SERVER Settings");
  PageControl1->addTab(ModsPage, "Mods Management");
  PageControl1->addTab(CategoriesPage, "Categorie Management");
  PageControl1->addTab(ChatLogPage, "Chat / Donation / Server Log");
  PageControl1->addTab(XvmPage, "XVM Options");
  PageControl1->addTab(MessagePage, "Server Message");
  PageControl1->addTab(LanguagePage, "Language");
  PageControl1->addTab(PictureZipPage, "Picture ZIP");
  PageControl1->addTab(VotingPage, "Voting");
  // The title comes from the constant that ApplyAdminAccess compares with. A different text here
  // would hide the page whenever the gate does not grant the full window.
  PageControl1->addTab(ProfilePage, kProfileCreationPage);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(PageControl1);

  // Until the gate has run only the profile page exists for anyone.
  ApplyAdminAccess(AdminGateResult{});
  resize(1330, 660);
}

// Defined here because the header only declares QtAdminHost, and unique_ptr needs the complete
// type to delete it.
TForm4::~TForm4() = default;

void TForm4::closeEvent(QCloseEvent* e) {
  // By default Qt only hides a closed window, so the button would otherwise still be enabled when
  // the window is shown again.
  ModsPage->Button6->setEnabled(false);
  QWidget::closeEvent(e);
}

void TForm4::ApplyAdminAccess(const AdminGateResult& gate) {
  const bool all = gate.FullAdminWindow();
  for (int i = 0; i < PageControl1->count(); ++i) {
    PageControl1->setTabVisible(i, all || PageControl1->tabText(i) == kProfileCreationPage);
  }
  // Tab 0 is hidden without full access, so the current page has to move to the profile page.
  PageControl1->setCurrentIndex(all ? 0 : PageControl1->indexOf(ProfilePage));
}

QStringList TForm4::VisiblePageTitles() const {
  QStringList titles;
  for (int i = 0; i < PageControl1->count(); ++i) {
    if (PageControl1->isTabVisible(i)) titles << PageControl1->tabText(i);
  }
  return titles;
}

// An unknown or hidden title leaves the current page as it is, but the window still comes to the
// front.
void TForm4::ShowPage(const QString& title) {
  for (int i = 0; i < PageControl1->count(); ++i) {
    if (PageControl1->tabText(i) == title && PageControl1->isTabVisible(i)) PageControl1->setCurrentIndex(i);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace pallax::ui
