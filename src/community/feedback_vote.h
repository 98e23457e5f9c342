// The feedback vote: one to three wishes out of nine, a text and a name, sent
// to the server as "<name>.fed". The local copy Uservoting.txt in DataDir marks
// that this installation has voted; it is written only after the server
// confirmed the upload, so a failed upload offers the vote again.
//
// Threads: the user-interface thread (the vote window). The main connection
// is connected here when it is not. A failure leaves no marker and whatever
// the server held under the name before.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

struct AppContext;

inline constexpr const char* kVoteMarkerName = "Uservoting.txt";
inline constexpr const char* kVoteTextPreset = "Optional: Text (Wishes, Ideas, Bugs)";
inline constexpr std::size_t kVoteWishCount = 9;
inline constexpr int kMaxVoteWishes = 3;
// The wishes in English, wish 1 first.
inline constexpr std::array<const char*, kVoteWishCount> kVoteWishTexts = {"More Languages",
                                                                           "Better Description of Mods",
                                                                           "More Mods",
                                                                           "More Mod Settings",
                                                                           "More XVM Configs",
                                                                           "More XVM Settings",
                                                                           "Advantages for Pallax Supporter (Donater)",
                                                                           "New Design",
                                                                           "Other (Write in Text Box)"};

enum VoteErrorCode {
  kVoteTooMany = 1950,  // "MAX 3 !"
  kVoteNone,            // "MIN 1 !"
  kVoteNotConnected,
};

struct VoteRequest {
  LineList text;                              // Memo1 as the user left it
  std::string name;                           // Edit1; empty gets "AnonymUser" and a number
  std::array<bool, kVoteWishCount> ticked{};  // wish 1 .. 9
};

// What sending asks of the vote window (TForm15).
class VoteHost {
 public:
  virtual ~VoteHost() = default;
  // Shows the name that was made up for an empty name field.
  virtual void ShowName(const std::string& /*name*/) {}
  virtual void SetSendEnabled(bool /*enabled*/) {}
  // Closes the vote window (after "Thank YOU").
  virtual void CloseVoteWindow() {}
};

// Whether the vote is still to be offered (no marker in dataDir).
bool ShouldOfferVote(const std::filesystem::path& dataDir);

// The vote file's lines.
LineList BuildVoteFile(const VoteRequest& request);

// The name as a server file name: characters a Windows file name cannot hold
// (path separators, < > : " | ? * and control characters) are removed.
std::string VoteFileStem(std::string_view name);

// "OK, send Feedback". randomNumber gives a whole number from 0 to 99998 for
// a made-up name (the default draws one). On success the marker is written,
// "Thank YOU" shown and the window closed; on failure "Exception Error:
// 1_Quest" is shown, the send button enabled again and the window stays.
Status SendVote(AppContext& ctx, VoteHost& host, VoteRequest request,
                const std::function<int()>& randomNumber = nullptr);

}  // namespace pallax
