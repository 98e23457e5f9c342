/*
 * Turns the arguments of the report and vote commands into requests, then runs each request in a
 * Session and maps the outcome to an exit code. Parsing comes first and opens no Session, so a
 * usage error or an unreadable input file ends the command before any is made. The command
 * functions then prepare the Session, hand its context to SendSupportReport or SendVote together
 * with a small host object, and leave through Finish on every path. The hosts are how that sending
 * code reaches the console: they print through the Session's front end and, for a report, bring
 * back the yes or no.
 */
#include "cli/community_commands.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "cli/session.h"
#include "community/feedback_vote.h"
#include "community/support_report.h"
#include "core/paths.h"

namespace pallax::cli {

const char* const kReportSynopsis = "--name NAME --category N [--description FILE]";
const char* const kReportSummary = "send a support report to the server's admin";
// The category numbers here are typed by hand, while ParseAndRunReport takes its upper limit from
// kSupportCategories. A change to that table needs the same change in this text.
const char* const kReportHelp =
    "usage: pallax-cli report --name NAME --category N [--description FILE]\n"
    "  Builds the support report (the game's python.log, the category, the text of\n"
    "  FILE, the installed mods, the game's mod folders, the option files) in the\n"
    "  data folder as python.log, prints it and asks whether to send it: every user\n"
    "  of the server can read it. Yes uploads it as NAME.log, then adds NAME to\n"
    "  pythoncat.txt. N counts from 1 as the support window lists the categories:\n"
    "    1 WoT doesnt start               6 Problem with Pallax.exe\n"
    "    2 Problem by Battle Loading      7 Problem with Options of Mods\n"
    "    3 Problem During Battle          8 Other\n"
    "    4 Problem at Battle end (Back to Hangar)\n"
    "    5 Problem in Hangar              9 I dont know\n"
    "  The question is answered by --yes, --no or on a terminal (No by default).\n"
    "  Exit 1 when nothing was sent (no game log, a refused name, No, a failure).\n";

const char* const kVoteSynopsis = "[WISH...] [--name NAME] [--text FILE]";
const char* const kVoteSummary = "the feedback vote (\"Say it\"): one to three wishes";
const char* const kVoteHelp =
    "usage: pallax-cli vote\n"
    "       pallax-cli vote WISH... [--name NAME] [--text FILE]\n"
    "  Without a WISH: lists the nine wishes and says whether this installation has\n"
    "  voted. With one to three WISH numbers (1-9 as listed): sends them, the lines of\n"
    "  FILE and NAME (without one a made-up AnonymUser name) to the server as\n"
    "  NAME.fed, where every user of the server can read it. An installation votes\n"
    "  once, as in the windows: after a vote they no longer offer it, and vote\n"
    "  refuses. Exit 1 when nothing was sent.\n";

namespace {

// The vote window's calls on the console: only the made-up name is worth saying.
class ConsoleVoteHost : public VoteHost {
 public:
  explicit ConsoleVoteHost(ConsoleFrontEnd& fe) : fe_(fe) {}
  void ShowName(const std::string& name) override {
    fe_.Flush();
    std::printf("Name: %s\n", ConsoleText(name).c_str());
  }

 private:
  // Borrowed from the Session, so a host must not outlive it. CommandVote declares the host after
  // the Session, which destroys the host first.
  ConsoleFrontEnd& fe_;
};

// Without a request this only lists the wishes and the voting state; with one it sends the vote.
// Both need PrepareLocal to succeed first, but the profile is applied only for a real vote, and
// the listing asks for the data folder just to read it.
int CommandVote(const GlobalOptions& options, std::optional<VoteRequest> request) {
  Session s(options);
  const auto use = request ? Session::DataDirUse::kChanges : Session::DataDirUse::kReads;
  if (!s.PrepareLocal(use, /*quietLog=*/!request) || (request && !s.ApplyProfile())) return Finish(s, kExitFailed);
  const bool offered = ShouldOfferVote(s.ctx.state.DataDir);
  if (!request) {
    for (std::size_t i = 0; i < kVoteWishTexts.size(); ++i) std::printf("  %zu %s\n", i + 1, kVoteWishTexts[i]);
    std::printf("%s\n", offered ? "This installation has not voted yet." : "This installation has voted.");
    return Finish(s, kExitOk);
  }
  if (!offered) {
    s.fe.ShowError("this installation has voted already");
    return Finish(s, kExitFailed);
  }
  ConsoleVoteHost host(s.fe);
  // The request is known to be set here because the listing branch has returned. It is moved from,
  // so it must not be read after this call.
  const Status sent = SendVote(s.ctx, host, std::move(*request));
  return Finish(s, sent.ok() ? kExitOk : kExitFailed);
}

// The support window's questions on the console. There is no file choice: a
// game folder without python.log sends nothing.
class ConsoleSupportHost : public SupportHost {
 public:
  ConsoleSupportHost(ConsoleFrontEnd& fe, Answer answer) : fe_(fe), answer_(answer) {}

  // Prints the whole report before looking at the answer, so --yes and --no show it too. Returns
  // true only for --yes or a typed yes; a missing terminal, end of input or any other text counts
  // as No.
  bool ConfirmReportUpload(const std::string& question, const LineList& report) override {
    fe_.Flush();
    std::fputs("----- report -----\n", stdout);
    for (const std::string& line : report) std::fprintf(stdout, "%s\n", ConsoleText(line).c_str());
    std::fputs("----- end of report -----\n", stdout);
    std::string oneLine;
    // Puts the question on one line for the prompt: "a\r\nb" becomes "a b".
    for (char c : question) {
      if (c == '\r') continue;
      oneLine += c == '\n' ? ' ' : c;
    }
    switch (answer_) {
      case Answer::Yes:
        std::fprintf(stdout, "%s [y/N] y (--yes)\n", ConsoleText(oneLine).c_str());
        std::fflush(stdout);
        return true;
      case Answer::No:
        std::fprintf(stdout, "%s [y/N] n (--no)\n", ConsoleText(oneLine).c_str());
        std::fflush(stdout);
        return false;
      case Answer::Ask:
        break;
    }
    std::fflush(stdout);
    // Input from a pipe or file is never read as an answer; without a terminal only --yes can send
    // the report.
    if (!isatty(STDIN_FILENO)) {
      std::fprintf(stderr, "error: the report needs an answer and there is no terminal (use --yes or --no)\n");
      return false;
    }
    // The prompt goes to stderr, so it stays visible when stdout, which carries the report, is
    // redirected. The flush above keeps the report ahead of it on a terminal.
    std::fprintf(stderr, "%s [y/N] ", ConsoleText(oneLine).c_str());
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    // The match is exact: "Yes", "YES" or "y" followed by a space all mean No.
    return line == "y" || line == "Y" || line == "yes";
  }

  std::optional<std::filesystem::path> ChooseGameLog() override {
    fe_.Flush();
    std::fprintf(stderr, "error: the game folder holds no python.log; nothing was sent\n");
    return std::nullopt;
  }

 private:
  ConsoleFrontEnd& fe_;
  Answer answer_;
};

int CommandReport(const GlobalOptions& options, const SupportRequest& request) {
  Session s(options);
  // The three steps run in this order and the first failure skips the rest.
  if (!s.PrepareLocal(Session::DataDirUse::kReads) || !s.ApplyProfile() || !s.LoadSettings())
    return Finish(s, kExitFailed);
  s.LoadLocalCatalogue();
  s.fe.FollowLog();
  ConsoleSupportHost host(s.fe, options.answer);
  const Status sent = SendSupportReport(s.ctx, host, request);
  if (!sent.ok()) {
    s.fe.Flush();
    // Only a cancelled report gets this line; other failures add no message here, and both kinds
    // exit with kExitFailed.
    if (sent.error().code == kSupportCancelled) std::fprintf(stderr, "Nothing was sent.\n");
    return Finish(s, kExitFailed);
  }
  s.fe.Flush();
  std::printf("Sent the report as %s.log\n", ConsoleText(request.senderName).c_str());
  return Finish(s, kExitOk);
}

}  // namespace

// Options may come in any order, and a repeated one replaces the earlier value. Name and category
// are checked before the description file is read, so a usage error wins over an unreadable file.
int ParseAndRunReport(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  std::optional<std::string> name;
  std::optional<int> category;
  std::optional<std::filesystem::path> description;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--name" && a != "--category" && a != "--description") return usage("unknown argument " + a);
    if (i + 1 >= args.size()) return usage(a + " needs a value");
    // The next argument is taken as the value whatever it looks like: "--name --category" gives
    // the name "--category".
    const std::string& value = args[++i];
    if (a == "--name") {
      name = value;
    } else if (a == "--category") {
      // At most two digits are let through, so std::stoi can neither throw nor overflow. Anything
      // else, such as "-1" or "123", becomes 0 and fails the range check below; "07" is accepted
      // as 7.
      const bool digits =
          !value.empty() && value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos;
      const int n = digits ? std::stoi(value) : 0;
      if (n < 1 || n > static_cast<int>(kSupportCategories.size())) {
        return usage("--category takes a number from 1 to " + std::to_string(kSupportCategories.size()));
      }
      // Stored counting from 0: a typed 9 becomes 8.
      category = n - 1;
    } else {
      description = std::filesystem::path(value);
    }
  }
  if (!name) return usage("--name is required");
  if (!category) return usage("--category is required");

  SupportRequest request;
  request.senderName = *name;
  request.category = *category;
  if (description) {
    if (Status s = LoadConsoleInput(*description, request.description); !s.ok()) {
      std::fprintf(stderr, "error: %s\n", ConsoleText(s.error().message).c_str());
      return kExitFailed;
    }
  }
  return CommandReport(options, request);
}

// No arguments at all means the listing. Options without a wish, such as "--name X" alone, are a
// usage error instead.
int ParseAndRunVote(const GlobalOptions& options, const std::vector<std::string>& args, const CommandUsage& usage) {
  if (args.empty()) return CommandVote(options, std::nullopt);
  VoteRequest request;
  int wishes = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--name" || a == "--text") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--name") {
        // The text file is read as soon as it is met, so a failed read ends the command with
        // kExitFailed before later arguments are checked.
        request.name = value;
      } else if (Status st = LoadConsoleInput(std::filesystem::path(value), request.text); !st.ok()) {
        std::fprintf(stderr, "error: %s\n", ConsoleText(st.error().message).c_str());
        return kExitFailed;
      }
      continue;
    }
    // One character from 1 to 9, so "0", "10" and "03" are refused. The range is fixed here, while
    // the listing follows the size of kVoteWishTexts; the two must stay in step.
    const bool digit = a.size() == 1 && a[0] >= '1' && a[0] <= '9';
    if (!digit) return usage("a WISH is a number from 1 to 9, not " + a);
    // Wish "3" ticks index 2, the entry the listing prints as 3.
    const auto wish = static_cast<std::size_t>(a[0] - '1');
    // Refusing repeats keeps the wishes count equal to the number of ticked entries, which the
    // limit below relies on.
    if (request.ticked[wish]) return usage("wish " + a + " is given twice");
    request.ticked[wish] = true;
    ++wishes;
  }
  if (wishes == 0) return usage("no WISH given");
  if (wishes > kMaxVoteWishes) return usage("at most three wishes (MAX 3 !)");
  return CommandVote(options, std::move(request));
}

}  // namespace pallax::cli
