// Choosing a language: the press functions with a recording host against a
// real FTP server, in the order the windows see their effects.
#include "i18n/language_choice.h"

#include <gtest/gtest.h>

#include "i18n/language_files.h"
#include "language_test_env.h"

namespace pallax::test {
namespace {

using Events = std::vector<std::string>;

// The recording host notes each window effect as one string in call order, so one comparison of
// events() checks both what happened and the sequence: window off, names shown, window on, result
// reported.
TEST(PressDownloadAllLanguages, DisablesTheSettingsWindowUntilTheListIsShown) {
  LanguageEnv env;
  env.server.WriteFile("Langcat.txt", Lines({"Polski", "Deutsch"}));
  env.server.WriteFile("Polski.lang", Lines({"//InstallButton", "Zainstaluj"}));
  env.server.WriteFile("Deutsch.lang", Lines({"//InstallButton", "Installieren"}));
  PressDownloadAllLanguages(env.ctx, env.host);
  // Langcat.txt names Polski first, but a run that succeeds hands the names over sorted, hence
  // Deutsch,Polski here.
  EXPECT_EQ(env.host.events(), (Events{"settings:off", "entries:Deutsch,Polski", "settings:on", "downloaded:ok"}));
  EXPECT_TRUE(env.prompter.shown().empty());
  // The transfer bar is reset at the end.
  ASSERT_FALSE(env.ui.transferPositions().empty());
  // back() is undefined on an empty vector, which is why the check before it is an ASSERT that
  // ends the test.
  EXPECT_EQ(env.ui.transferPositions().back(), 0);
}

// A failed run must still switch the settings window on again, or the user could not press
// anything there afterwards.
TEST(PressDownloadAllLanguages, SaysWhatFailedAndKeepsTheNamesSoFar) {
  struct Case {
    const char* name;
    std::optional<std::string> list;
    Events events;
    std::vector<std::string> informs, errors;
  };
  // In the second row Polski.lang arrives and Deutsch.lang is not on the server. The entries event
  // then holds both names in list order, the failed one included. Without a list there is no
  // entries event, and the user gets an information instead of an error.
  const Case cases[] = {
      {"no list", std::nullopt, {"settings:off", "settings:on", "downloaded:failed"}, {kNoLanguageFile}, {}},
      {"a missing language file",
       Lines({"Polski", "Deutsch"}),
       {"settings:off", "entries:Polski,Deutsch", "settings:on", "downloaded:failed"},
       {},
       {"Download of Deutsch.lang failed: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageEnv env;
    if (c.list) env.server.WriteFile("Langcat.txt", *c.list);
    env.server.WriteFile("Polski.lang", Lines({"//InstallButton", "Zainstaluj"}));
    PressDownloadAllLanguages(env.ctx, env.host);
    EXPECT_EQ(env.host.events(), c.events);
    EXPECT_EQ(env.prompter.informs(), c.informs);
    const auto errors = env.prompter.errors();
    // The loop below indexes c.errors by positions in errors, so unequal sizes have to end the
    // test first.
    ASSERT_EQ(errors.size(), c.errors.size());
    // rfind(text, 0) tries position 0 only, so the result 0 means "starts with". The text after
    // the colon depends on the transfer error and is not compared.
    for (std::size_t k = 0; k < errors.size(); ++k) EXPECT_EQ(errors[k].rfind(c.errors[k], 0), 0u) << errors[k];
  }
}

TEST(PressApplyLanguage, AppliesTheFileToTheMessagesAndTheWindows) {
  LanguageEnv env;
  env.host.categoryCount = 2;
  // A language file alternates a key line and its text line: five pairs here, which gives the ten
  // lines counted below.
  env.server.WriteFile("Deutsch.lang",
                       Lines({"//InstallButton", "Installieren", "//MainCat2", "Huellen", "//NotFound", "fehlt!",
                              "//FirstCaptionofProgressbar", "Datenbank aktuell", "//XVM_CAT1_OPT1", "Zoom"}));
  PressApplyLanguage(env.ctx, env.host, "Deutsch", LanguageApplyOrigin::Chosen);

  EXPECT_EQ(env.host.events(), (Events{"settings:off", "text", "settings:on", "applied:Deutsch:ok"}));
  ASSERT_EQ(env.host.shown.size(), 1u);
  const InterfaceText& text = env.host.shown[0];
  EXPECT_EQ(text.controls, (std::vector<ControlText>{{"TMainForm", "Button3", TextSlot::Caption, "Installieren"}}));
  // The host reports two categories, and the file has a text for number 2 only. //MainCat2
  // therefore fills index 1, while index 0 stays an empty string.
  EXPECT_EQ(text.categories, (std::vector<std::string>{"", "Huellen"}));
  EXPECT_EQ(env.ctx.state.MessageText(kMsgNotFound), "fehlt!");
  EXPECT_EQ(env.ctx.state.UpToDateText, "Datenbank aktuell");
  // The lines stay for the XVM settings window.
  EXPECT_EQ(env.ctx.state.LanguageLines.size(), 10u);
  EXPECT_EQ(ReadXvmCaptions(env.ctx.state.LanguageLines), (std::vector<XvmCaption>{{1, "Zoom"}}));
  EXPECT_TRUE(env.prompter.shown().empty());
}

TEST(PressApplyLanguage, AFailedDownloadChangesNoTextAndSaysWhy) {
  LanguageEnv env;
  // Old lines are put in first, so that the last check can tell lines left alone from lines
  // cleared or replaced.
  env.ctx.state.LanguageLines = LineList{"//InstallButton", "vorher"};
  const auto messages = env.ctx.state.MessageTexts;
  PressApplyLanguage(env.ctx, env.host, "Klingon", LanguageApplyOrigin::Chosen);
  // On a failure the categories from the server are shown where a success would show the interface
  // text.
  EXPECT_EQ(env.host.events(), (Events{"settings:off", "server-categories", "settings:on", "applied:Klingon:failed"}));
  ASSERT_EQ(env.prompter.errors().size(), 1u);
  EXPECT_EQ(env.prompter.errors()[0].rfind("Download of Klingon.lang failed: ", 0), 0u) << env.prompter.errors()[0];
  EXPECT_EQ(env.ctx.state.MessageTexts, messages);
  EXPECT_EQ(env.ctx.state.LanguageLines, (LineList{"//InstallButton", "vorher"}));
}

TEST(PressApplyLanguage, AHostileStoredNameIsRefusedWithALogLine) {
  LanguageEnv env;
  // The server does hold a file under this path, so the failure comes from the name rule and not
  // from a missing file.
  env.server.WriteFile("../evil.lang", Lines({"//InstallButton", "evil"}));
  PressApplyLanguage(env.ctx, env.host, "../evil", LanguageApplyOrigin::Startup);
  EXPECT_EQ(env.host.events(), (Events{"settings:off", "server-categories", "settings:on", "applied:../evil:failed"}));
  EXPECT_TRUE(env.ctx.log.Contains("WARNING! Language name skipped (not a plain file name): ../evil"));
  EXPECT_TRUE(env.ctx.state.LanguageLines.empty());
  // Language/../evil.lang would resolve to this place, one level above the Language folder.
  EXPECT_FALSE(fs::exists(env.ctx.state.DataDir / "evil.lang"));
}

// English needs no language file, so no row switches the settings window off or downloads
// anything. Choosing it saves the settings, and only a successful save leads to the restart
// message and the closing of the main window.
TEST(PressApplyLanguage, EnglishSavesTheSettingsAndEndsTheProgram) {
  struct Case {
    const char* name;
    LanguageApplyOrigin origin;
    bool saved;
    Events events;
    std::vector<std::string> informs;
    bool closed;
  };
  const Case cases[] = {
      {"chosen, saved", LanguageApplyOrigin::Chosen, true, {"save", "applied:English:ok"}, {kRestartPallax}, true},
      // A settings file that could not be written keeps the program open: the
      // next start would not be English.
      {"chosen, not saved", LanguageApplyOrigin::Chosen, false, {"save", "applied:English:failed"}, {}, false},
      {"at start-up nothing happens", LanguageApplyOrigin::Startup, true, {"applied:English:ok"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageEnv env;
    env.host.saveResult = c.saved;
    PressApplyLanguage(env.ctx, env.host, kEnglish, c.origin);
    EXPECT_EQ(env.host.events(), c.events);
    EXPECT_EQ(env.prompter.informs(), c.informs);
    // The close request is recorded by the UI and not by the language host, so it does not appear
    // in events() and is checked on its own.
    EXPECT_EQ(env.ui.Has("main:close"), c.closed);
  }
}

TEST(PressApplyLanguage, NothingChosenAppliesNothing) {
  LanguageEnv env;
  PressApplyLanguage(env.ctx, env.host, "", LanguageApplyOrigin::Startup);
  // The two colons enclose the empty name. With no settings:off before it, the call ended before
  // any download was started.
  EXPECT_EQ(env.host.events(), (Events{"applied::failed"}));
  EXPECT_TRUE(env.prompter.shown().empty());
}

}  // namespace
}  // namespace pallax::test
