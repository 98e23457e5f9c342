// TForm4 ("Admin Form"): the admin window. One page per subject, one class per
// page (ui/admin_*_tab.*); the pages of later subjects start as empty frames
// with their titles and are filled in their own files.
//
// Which pages are shown follows the admin gate: in admin mode all of them;
// with the built-in server's admin prompt cancelled only "Create Pallax
// Server File". Server work of a page runs on a worker with the whole window
// disabled (admin/admin_host.h), so the window never freezes.
#pragma once

#include <QTabWidget>
#include <QWidget>
#include <memory>

#include "startup/admin_gate.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;
class AdminSettingsTab;
class AdminModsTab;
class AdminCategoriesTab;
class AdminChatLogTab;
class AdminXvmTab;
class AdminMessageTab;
class AdminLanguageTab;
class AdminPictureZipTab;
class AdminVotingTab;
class AdminProfileTab;

class TForm4 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm4(WindowSet& windows);
  ~TForm4() override;

  QTabWidget* PageControl1;
  AdminSettingsTab* ServerSettingsPage;  // "SERVER Settings"
  AdminModsTab* ModsPage;                // "Mods Management"
  AdminCategoriesTab* CategoriesPage;    // "Categorie Management"
  AdminChatLogTab* ChatLogPage;          // "Chat / Donation / Server Log"
  AdminXvmTab* XvmPage;                  // "XVM Options"
  AdminMessageTab* MessagePage;          // "Server Message"
  AdminLanguageTab* LanguagePage;        // "Language"
  AdminPictureZipTab* PictureZipPage;    // "Picture ZIP"
  AdminVotingTab* VotingPage;            // "Voting"
  AdminProfileTab* ProfilePage;          // "Create Pallax Server File"

  QtAdminHost& host() { return *host_; }

  // Shows every page in admin mode, otherwise only "Create Pallax Server File".
  void ApplyAdminAccess(const AdminGateResult& gate);
  // The pages shown now, by title, in their order.
  QStringList VisiblePageTitles() const;
  // Shows the window on the page with this title.
  void ShowPage(const QString& title);

 protected:
  // Closing the window disables "Delete this Mod" until the next template load.
  void closeEvent(QCloseEvent* e) override;

 private:
  std::unique_ptr<QtAdminHost> host_;
};

}  // namespace pallax::ui
