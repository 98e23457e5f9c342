// The password prompt window (TForm2) as the start-up sees it.
//
// The window has no OK button: it is accepted the moment its entry equals the
// expected text, and its "X" button gives up. The window itself (Qt) and the
// tests implement PasswordPrompt; the start-up only says what to ask.
#pragma once

#include <string>

namespace pallax {

// Design texts of the prompt window and the texts the admin gate gives it.
inline constexpr const char* kPasswordPromptTitle = "This Pallax Server is Password protected";
inline constexpr const char* kPasswordPromptLabel = "Server Password: ";
inline constexpr const char* kAdminPromptTitle = "Admin MODE !!!";
inline constexpr const char* kAdminPromptLabel = "ADMIN Password required !";
inline constexpr const char* kMainServerPromptLabel = "MAIN SERVER PASSWORD";

struct PasswordRequest {
  std::string title = kPasswordPromptTitle;  // window title
  std::string label = kPasswordPromptLabel;  // Label1
  std::string expected;                      // accepted when the entry equals it exactly
  // The entry field starts hidden; three clicks on the label reveal it.
  bool entryHidden = false;
  // Minimise the main window before the prompt shows (it stays minimised
  // until the user restores it).
  bool minimiseMainWindow = false;
};

enum class PasswordOutcome { Accepted, Cancelled };

class PasswordPrompt {
 public:
  virtual ~PasswordPrompt() = default;
  // Shows the prompt and waits (processing window messages) until the entry
  // equals request.expected (Accepted) or the "X" button was clicked (Cancelled).
  virtual PasswordOutcome Ask(const PasswordRequest& request) = 0;
};

}  // namespace pallax
