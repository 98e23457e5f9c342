// The chat window's side of the server: the admin presence marker
// adminonline.txt and the donor list Donation.txt.
//
// An admin who placed AdminChat.txt in DataDir announces presence while the
// chat window is open: opening writes "Admin\chatadminstate.txt" ("ONLINE")
// and uploads it as adminonline.txt through the one safe server write;
// closing deletes adminonline.txt. AdminPresence remembers an announcement
// that was not withdrawn, so the end of the program withdraws it too (a
// crash still leaves the marker until the admin's next close).
//
// Threads: the user-interface thread (the chat window), with the main
// connection. Failures of the refresh are ignored (the previous display
// stays); failures of the marker upload or delete are shown and returned.
#pragma once

#include <filesystem>
#include <optional>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

struct AppContext;

inline constexpr const char* kAdminPresenceName = "adminonline.txt";
inline constexpr const char* kAdminChatOptInName = "AdminChat.txt";
inline constexpr const char* kAdminChatStateName = "chatadminstate.txt";  // in DataDir/Admin
inline constexpr const char* kDonorListName = "Donation.txt";

// Whether this run announces admin presence: admin mode and AdminChat.txt in DataDir.
bool AnnouncesAdminPresence(const AppContext& ctx);

class AdminPresence {
 public:
  // Opening the chat: uploads the marker when AnnouncesAdminPresence. Does
  // nothing (and succeeds) otherwise.
  Status Announce(AppContext& ctx);
  // Closing the chat: deletes the marker when AnnouncesAdminPresence.
  Status Withdraw(AppContext& ctx);
  // The program ends: deletes the marker when this run uploaded it and has
  // not deleted it since. Shows nothing; a failure is logged.
  void WithdrawAtEnd(AppContext& ctx);

  bool announced() const { return announced_; }

 private:
  bool announced_ = false;
};

// What a refresh found; an unset field means its step failed and the display
// keeps what it showed.
struct ChatSideState {
  std::optional<bool> adminOnline;  // adminonline.txt has a size above 0
  std::optional<LineList> donors;   // the lines of DataDir/Donation.txt
};

// Asks the server for the marker's size and downloads the donor list into
// DataDir (replacing the copy); a copy left from before is shown when the
// download fails. Never shows anything.
ChatSideState RefreshChatSide(AppContext& ctx);

}  // namespace pallax
