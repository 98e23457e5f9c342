// Passwords for pallax-cli: never from the command line. Each is asked on the
// terminal without echo, or, with --password-stdin, read as the next line of
// standard input (in the order the command asks for them). Main thread only.
#pragma once

#include <optional>
#include <string>

#include "startup/password_prompt.h"

namespace pallax::cli {

class SecretInput : public PasswordPrompt {
 public:
  // fromStdin: --password-stdin was given.
  explicit SecretInput(bool fromStdin) : fromStdin_(fromStdin) {}

  // The next secret; label names it on the terminal. nullopt when there is no
  // terminal to ask on (without --password-stdin) or standard input has no
  // more lines; the reason is printed.
  std::optional<std::string> Read(const std::string& label);

  // The password prompt of the start-up and the admin gate: one line from
  // standard input, or up to three tries on the terminal.
  PasswordOutcome Ask(const PasswordRequest& request) override;

 private:
  bool fromStdin_;
};

}  // namespace pallax::cli
