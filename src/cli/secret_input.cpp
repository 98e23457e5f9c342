/*
 * Secrets are read one line at a time through std::cin, so successive calls take successive lines.
 * Ask compares what Read returns, and Read leaves the terminal's echo to ReadLine, which switches
 * it off and back on around the input. Prompts and errors go to standard error, which keeps them
 * out of redirected output.
 */
#include "cli/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace pallax::cli {

namespace {

// A line from standard input; echo off while it is typed on a terminal.
bool ReadLine(std::string& out, bool quiet) {
  termios old{};
  const bool tty = isatty(STDIN_FILENO);
  if (tty && quiet) {
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, out));
  if (tty && quiet) {
    // Reached after a failed read too; otherwise the terminal would stay without echo after the
    // program ends.
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputs("\n", stderr);
  }
  // A line piped in with CRLF endings would otherwise never match: "abc\r" becomes "abc".
  if (ok && !out.empty() && out.back() == '\r') out.pop_back();
  return ok;
}

}  // namespace

std::optional<std::string> SecretInput::Read(const std::string& label) {
  std::string line;
  if (fromStdin_) {
    if (isatty(STDIN_FILENO)) std::fprintf(stderr, "%s: ", label.c_str());
    if (ReadLine(line, isatty(STDIN_FILENO))) return line;
    std::fprintf(stderr, "error: standard input has no line for the %s\n", label.c_str());
    return std::nullopt;
  }
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "error: the %s is asked on a terminal, and there is none (use --password-stdin)\n",
                 label.c_str());
    return std::nullopt;
  }
  std::fprintf(stderr, "%s: ", label.c_str());
  if (!ReadLine(line, true)) return std::nullopt;
  return line;
}

PasswordOutcome SecretInput::Ask(const PasswordRequest& request) {
  std::fflush(stdout);
  // On standard input a second try would use up the line meant for the next secret.
  const int tries = fromStdin_ ? 1 : 3;
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::optional<std::string> typed = Read(request.title + " - " + request.label);
    if (!typed) return PasswordOutcome::Cancelled;
    if (*typed == request.expected) return PasswordOutcome::Accepted;
    std::fprintf(stderr, "wrong password\n");
  }
  return PasswordOutcome::Cancelled;
}

}  // namespace pallax::cli
