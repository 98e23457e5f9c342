/*
 * Prints the program's log, questions, errors and progress on the standard streams and answers its
 * prompts there. Log lines go to stdout one behind: the newest waits in openLine_, and methods
 * that print a message call Flush first so that it comes out in order. Progress bars go to stderr,
 * and progressShown_ records that one must be wiped before other text appears. Text that may come
 * from a server or a file passes through ConsoleText. Handlers run at once on the calling thread,
 * and their outcomes stay in members for the command to read afterwards. The options handler needs
 * currentMod and optionAnswers set beforehand.
 */
#include "cli/console_front_end.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "catalogue/consistency_scan.h"
#include "core/encoding.h"
#include "install/saved_config.h"
#include "maintenance/cleaning.h"
#include "maintenance/game_launch.h"
#include "session/connections.h"

namespace pallax::cli {

namespace {

// Returns false at end of input. With echo off on a terminal, the old settings are put back after
// the read whether or not it succeeded, otherwise the user's shell would go on hiding what is
// typed.
bool ReadLineFromTerminal(std::string& out, bool echo) {
  termios old{};
  const bool tty = isatty(STDIN_FILENO);
  if (tty && !echo) {
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, out));
  if (tty && !echo) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter key was not echoed either, so the line break is written here.
    std::fputs("\n", stderr);
  }
  return ok;
}

}  // namespace

// Works byte by byte on text already made valid UTF-8, so 0xc2 is always a lead byte with its
// continuation byte behind it. Bytes from 0x80 up otherwise pass unchanged, which keeps longer
// characters whole. A tab counts as a control character: "a\tb" gives "a?b", and ESC "[2J" gives
// "?[2J".
std::string ConsoleText(std::string_view raw) {
  const std::string valid = ValidUtf8(raw);
  const std::string_view text(valid);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n' || b == '\r') {
      // CR LF, CR and LF are each one line break.
      out += '\n';
      // Skips the LF of a CR LF pair, so "a\r\nb" gives one break and not two.
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (b < 0x20 || b == 0x7f) {
      out += '?';
    } else if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // Both bytes become a single '?'. A pair such as C2 A0 lies above the range and is copied.
      out += '?';  // U+0080 to U+009F, the C1 controls (CSI among them)
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A failed load is returned before the encoding is touched. Only Utf8 is switched; whatever other
// encoding Load found stays as it is.
Status LoadConsoleInput(const fs::path& file, LineList& into) {
  if (Status s = into.Load(file); !s.ok()) return s;
  // The file is the user's own text: what the program writes from it follows
  // the program's rule (the code page, or UTF-8 with mark), not the file's form.
  if (into.encoding() == TextEncoding::Utf8) into.set_encoding(TextEncoding::AnsiCodePage);
  return {};
}

ConsoleFrontEnd::ConsoleFrontEnd(AppContext& ctx, Answer answer)
    : ctx_(ctx), answer_(answer), tty_(isatty(STDERR_FILENO) && isatty(STDIN_FILENO)) {
  // The context now points at this object, so the context must outlive it. tty_ asks about stderr,
  // where the bars go, and stdin: redirecting stdout alone keeps the bars.
  ctx_.prompter = this;
  ctx_.ui = this;
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
  // The listener captures this, so it goes first. The two pointers are cleared only while they
  // still name this object, so that another front end registered since stays in place.
  ctx_.log.SetListener(nullptr);
  Flush();
  if (ctx_.prompter == this) ctx_.prompter = nullptr;
  if (ctx_.ui == this) ctx_.ui = nullptr;
}

void ConsoleFrontEnd::FollowLog() {
  // A line is printed once the next one arrives, so that a suffix appended to
  // it later ("...OK!") is printed with it.
  ctx_.log.SetListener([this](Log::Change change, std::size_t, const std::string& text) {
    // Only an appended line pushes the held one out; another change just replaces the held text.
    // "Copy..." arrives and is held, its change to "Copy...OK!" replaces it, and the next appended
    // line prints "Copy...OK!" once.
    if (change == Log::Change::Appended) {
      EndProgress();
      if (openLine_) std::fprintf(stdout, "%s\n", ConsoleText(*openLine_).c_str());
    }
    openLine_ = text;
    std::fflush(stdout);
  });
}

// The bar is wiped first, or the line would be written over its remains. Resetting openLine_ makes
// a second call print nothing more. Flushing stdout keeps the order right when stderr is written
// next.
void ConsoleFrontEnd::Flush() {
  EndProgress();
  if (openLine_) {
    std::fprintf(stdout, "%s\n", ConsoleText(*openLine_).c_str());
    openLine_.reset();
  }
  std::fflush(stdout);
}

void ConsoleFrontEnd::Inform(const std::string& text) {
  Flush();
  std::fprintf(stdout, "%s\n", ConsoleText(text).c_str());
  std::fflush(stdout);
}

void ConsoleFrontEnd::ShowError(const std::string& text) {
  Flush();
  std::fprintf(stderr, "error: %s\n", ConsoleText(text).c_str());
}

// A preset answer is printed with its question, so that captured output shows what was agreed to.
// Without one, the question needs a terminal on stdin; if none is there, the result is false and
// refused_ tells the caller that nobody really said no.
bool ConsoleFrontEnd::Confirm(const std::string& text) {
  Flush();
  switch (answer_) {
    case Answer::Yes:
      std::fprintf(stdout, "%s [y/n] y (--yes)\n", ConsoleText(text).c_str());
      return true;
    case Answer::No:
      std::fprintf(stdout, "%s [y/n] n (--no)\n", ConsoleText(text).c_str());
      return false;
    case Answer::Ask:
      break;
  }
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "error: a question needs an answer and there is no terminal: \"%s\" (use --yes or --no)\n",
                 ConsoleText(text).c_str());
    refused_ = true;
    return false;
  }
  // Asks again until the line is exactly one of the six accepted words; an empty line or "YES"
  // repeats the question. End of input counts as a refused question, which also keeps the loop
  // from running forever.
  for (;;) {
    std::fprintf(stderr, "%s [y/n] ", ConsoleText(text).c_str());
    std::string line;
    if (!ReadLineFromTerminal(line, true)) {
      refused_ = true;
      return false;
    }
    if (line == "y" || line == "Y" || line == "yes") return true;
    if (line == "n" || line == "N" || line == "no") return false;
  }
}

void ConsoleFrontEnd::ShowSettingsOnFirstPage() {
  Flush();
  std::fprintf(stderr, "Set the game folder in Settings.txt (key \"Game PATH\") or in the program's settings window.\n");
}

void ConsoleFrontEnd::SetTransferMax(std::int64_t bytes) { transferMax_ = bytes; }

// Shows nothing until SetTransferMax has given a size above zero. With 5242880 of 10485760 bytes
// the bar reads 5.0/10.0 MB.
void ConsoleFrontEnd::SetTransferPosition(std::int64_t bytes) {
  if (transferMax_ > 0) Progress("download", static_cast<double>(bytes) / 1048576.0,
                                 static_cast<double>(transferMax_) / 1048576.0, "MB");
}

void ConsoleFrontEnd::CopyProgress(const std::string& id, std::size_t done, std::size_t total) {
  if (tty_) {
    Progress("copy mod " + id, static_cast<double>(done), static_cast<double>(total), "files");
  } else if (done == total) {
    Flush();
    std::fprintf(stdout, "copied %zu of %zu files of mod %s\n", done, total, id.c_str());
  }
}

void ConsoleFrontEnd::Progress(const std::string& what, double done, double total, const char* unit) {
  if (!tty_) return;
  const int width = 30;
  // A total of zero counts as full, which avoids the division, and the cap at 1.0 keeps the bar
  // inside its width. 3 of 8 gives 0.375, times 30 is 11.25, so 11 marks are drawn.
  const double frac = total > 0 ? std::min(1.0, done / total) : 1.0;
  const int fill = static_cast<int>(frac * width);
  std::string bar(static_cast<std::size_t>(fill), '#');
  bar.resize(width, ' ');
  // The leading carriage return redraws the bar in place; the label is padded or cut to 24
  // characters so that the bar does not shift between calls.
  std::fprintf(stderr, "\r%-24.24s [%s] %.1f/%.1f %s ", what.c_str(), bar.c_str(), done, total, unit);
  std::fflush(stderr);
  progressShown_ = true;
}

// Overwrites 80 columns with blanks and returns to the line's start. Does nothing when no bar is
// shown, so piped output gets no stray carriage returns.
void ConsoleFrontEnd::EndProgress() {
  if (progressShown_) {
    std::fprintf(stderr, "\r%*s\r", 80, "");
    progressShown_ = false;
  }
}

void ConsoleFrontEnd::SetDatabaseStatus(const std::string& text, Rgb /*colour*/) {
  // The same status set again is not printed twice.
  if (text == databaseStatus_) return;
  databaseStatus_ = text;
  Flush();
  std::fprintf(stdout, "%s\n", ConsoleText(text).c_str());
}

// Always declines, so the caller gets false; updateOffered_ lets the command report the offer
// later.
bool ConsoleFrontEnd::OfferProgramUpdate(const std::string& serverVersion) {
  updateOffered_ = true;
  Flush();
  std::fprintf(stdout, "The server offers another program version: \"%s\" (this is \"%s\"); not installed.\n",
               ConsoleText(serverVersion).c_str(), kProgramTitle);
  return false;
}

void ConsoleFrontEnd::ShowStartMessage(const std::optional<std::filesystem::path>& /*picture*/,
                                       const LineList& lines) {
  Flush();
  std::fprintf(stdout, "---- Server Message ----\n");
  for (const auto& l : lines) std::fprintf(stdout, "%s\n", ConsoleText(l).c_str());
  std::fprintf(stdout, "------------------------\n");
}

void ConsoleFrontEnd::StartConsistencyScan() { (void)ScanWotDir(ctx_, *this); }

// The results of an earlier run are cleared first, so an early return leaves picturesOk_ false.
// lastScanOk_ is emptied too, or an older good scan could pass for this one's.
void ConsoleFrontEnd::StartPicturePredownload() {
  picturesStarted_ = true;
  picturesOk_ = false;
  mapFailed_ = false;
  lastScanOk_.reset();
  // A failed connection is logged and ends it, without the scan.
  if (!ConnectSecondary(ctx_, ctx_.pictureConn, 2)) return;
  // A failed transfer is logged and ends it, without the scan.
  const Status fetched = PredownloadALLpictures(ctx_, *this, ctx_.state.ServerModList);
  EndProgress();
  // An empty lastScanOk_ does not equal true, so a download that ended without a scan does not
  // count as good.
  picturesOk_ = fetched.ok() && !mapFailed_ && lastScanOk_ == true;
}

void ConsoleFrontEnd::SetProgressPosition(int position) {
  if (picturesMax_ > 0) Progress("pictures", position, picturesMax_, "mods");
}

// The scan reports through ConsistencyScanEnded, which sets the lastScanOk_ that
// StartPicturePredownload tests.
void ConsoleFrontEnd::Finished() {
  EndProgress();
  (void)ScanWotDir(ctx_, *this);
}

Status ConsoleFrontEnd::RestoreLoadedConfiguration() {
  restoreResult = RestoreConfiguration(ctx_, ctx_.state.GameDir, ctx_.state.ConfigFolder);
  return *restoreResult;
}

void ConsoleFrontEnd::ShowConfigurationLoadEnd() {
  // The qualifier is needed: the bare name would find this member, which takes no arguments.
  // PressInstallMods does the same.
  pallax::ShowConfigurationLoadEnd(ctx_, *this);
  configLoadEnded = true;
}

void ConsoleFrontEnd::OpenXvmSettings() {
  Flush();
  std::fprintf(stdout, "XVM is installed: \"pallax-cli xvm list\" shows its settings.\n");
  std::fflush(stdout);
}

void ConsoleFrontEnd::StartGame(const fs::path& /*executable*/, const fs::path& workingDir) {
  gameStartResult = StartGameAfterInstallRun(ctx_, *this, workingDir);
}

Result<std::vector<FolderAside>> ConsoleFrontEnd::SetInstalledModsAside() { return SetModFoldersAside(ctx_, *this); }

bool ConsoleFrontEnd::PressInstallMods() { return pallax::PressInstallMods(ctx_, *this); }

void ConsoleFrontEnd::ShowCleaningSettings() {
  Flush();
  std::fprintf(stderr, "Choose what to clean with the Clean... keys of Settings.txt or on the Cleaning tab of the "
                       "program's settings window.\n");
}

// Allows three attempts, typed without echo. End of input cancels at once and does not use up the
// remaining attempts. Prompts go to stderr, so redirected stdout stays free of them.
PasswordOutcome ConsoleFrontEnd::Ask(const PasswordRequest& request) {
  Flush();
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "error: %s: a password is needed and there is no terminal to ask it on\n",
                 ConsoleText(request.title).c_str());
    return PasswordOutcome::Cancelled;
  }
  std::fprintf(stderr, "%s\n", request.title.c_str());
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::fprintf(stderr, "%s", request.label.c_str());
    std::string typed;
    if (!ReadLineFromTerminal(typed, false)) return PasswordOutcome::Cancelled;
    if (typed == request.expected) return PasswordOutcome::Accepted;
    std::fprintf(stderr, "wrong password\n");
  }
  return PasswordOutcome::Cancelled;
}

// Prints the groups, then turns the answers stored for currentMod into zero-based choices and
// hands them to onOk. Without an answer onOk is not called at all, which is how the defaults stay.
void ConsoleFrontEnd::ShowOptions(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) {
  Flush();
  // Describe what the dialog would show, numbered as the dialog shows it.
  std::fprintf(stdout, "Options of mod %s:\n", currentMod.c_str());
  for (std::size_t g = 0; g < view.groups.size(); ++g) {
    const auto& group = view.groups[g];
    if (group.items.empty()) continue;
    std::fprintf(stdout, "  %zu: %s\n", g + 1, ConsoleText(group.caption).c_str());
    for (std::size_t i = 0; i < group.items.size(); ++i)
      std::fprintf(stdout, "     %zu) %s\n", i + 1, ConsoleText(group.items[i]).c_str());
  }
  auto found = optionAnswers.find(currentMod);
  if (found == optionAnswers.end()) {
    std::fprintf(stdout, "  no answer given: the package's defaults stay\n");
    return;
  }
  OptionChoices choices;
  // -1 marks a group without an answer; the check below passes over it.
  choices.fill(-1);
  const auto& answers = found->second;
  if (view.mode == OptionsDialogView::Mode::FileOptions) {
    if (!answers.fileChoice) {
      std::fprintf(stdout, "  no file option given: the package's defaults stay\n");
      return;
    }
    choices[0] = *answers.fileChoice - 1;
  } else {
    if (answers.lineChoices.empty()) {
      std::fprintf(stdout, "  no answer given: the package's defaults stay\n");
      return;
    }
    for (const auto& [group, choice] : answers.lineChoices) {
      // Shifts from the printed numbers to indexes: group 2 with choice 3 sets choices[1] to 2.
      // Groups outside the array are passed over.
      if (group >= 1 && group <= static_cast<int>(choices.size())) choices[group - 1] = choice - 1;
    }
  }
  // Everything is checked before onOk runs, so one bad answer applies none of them. Choice 3 of a
  // group with two items is index 2, not below the size 2, and marks the mod as failed.
  for (std::size_t g = 0; g < choices.size(); ++g) {
    if (choices[g] < 0) continue;
    const auto& items = view.groups[g].items;
    if (choices[g] >= static_cast<int>(items.size())) {
      std::fprintf(stderr, "error: mod %s: question %zu has no choice %d\n", currentMod.c_str(), g + 1, choices[g] + 1);
      optionFailures_.insert(currentMod);
      return;
    }
  }
  // The mod whose answers these are: a handler may ask again (file options
  // after line options) and must be charged to the same mod.
  const std::string mod = currentMod;
  if (!onOk(choices)) {
    Flush();
    std::fprintf(stderr, "error: mod %s: the chosen options could not be applied\n", mod.c_str());
    optionFailures_.insert(mod);
  }
}

void ConsoleFrontEnd::LineOptionsSkipped(const std::string& id, const std::string& why) {
  const auto found = optionAnswers.find(id);
  // Only answers to line options can be lost here; a mod with just a file choice, or no answers,
  // is not marked as failed.
  if (found == optionAnswers.end() || found->second.lineChoices.empty()) return;
  Flush();
  std::fprintf(stderr, "error: mod %s: its questions cannot be asked (%s), so the answers given cannot be applied\n",
               id.c_str(), ConsoleText(why).c_str());
  optionFailures_.insert(id);
}

}  // namespace pallax::cli
