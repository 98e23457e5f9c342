/*
 * Checks how the server's start message is split into window text, a flag and a chat page, and how
 * its picture is kept in step with the server. The tests put startmessage.txt and, where wanted,
 * startmessage.jpg on the server, call ShowStartMessage and read the host's window, the state
 * flags and the local data folder. Blocking and closing with the chat are set anew by the call, so
 * leftovers from an earlier call must not survive.
 */
#include "catalogue/start_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue_test_env.h"

namespace pallax {
namespace {

using test::CatalogueEnv;
using test::Lines;
using test::ReadFileBytes;
using test::WriteFileBytes;
using LineTexts = std::vector<std::string>;

TEST(StartMessage, FlagLinesDecideBlockingAndTheChatPage) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: not on the server
    bool admin;
    bool shown;
    LineTexts text;
    std::optional<std::string> page;
    bool blocked;
    bool closeWithChat;
    bool logHidden;
  };
  // A last line of exactly "ALLOW" is the flag, with no page. Otherwise the last line is the page,
  // the one before it the flag, and the rest is text. So "Hello", "ALLOW " gives page "ALLOW ",
  // flag "Hello" and no text. An admin still gets ServerBlocked, but neither CloseWithChat nor the
  // hidden log.
  const Case cases[] = {
      {"no message", std::nullopt, false, false, {}, std::nullopt, false, false, false},
      {"empty message file", "", false, false, {}, std::nullopt, false, false, false},
      {"three lines and ALLOW", Lines({"Welcome", "", "  new mods  ", "ALLOW"}), false, true,
       {"Welcome", "", "  new mods  "}, std::nullopt, false, false, false},
      {"BLOCK for a user", Lines({"Maintenance", "BLOCK", "http://127.0.0.1/blocked.htm"}), false, true,
       {"Maintenance"}, "http://127.0.0.1/blocked.htm", true, true, true},
      {"BLOCK for an admin", Lines({"Maintenance", "BLOCK", "http://127.0.0.1/blocked.htm"}), true, true,
       {"Maintenance"}, "http://127.0.0.1/blocked.htm", true, false, false},
      {"another flag with a page line", Lines({"Hello", "OPEN", "http://127.0.0.1/p"}), false, true, {"Hello"},
       "http://127.0.0.1/p", false, false, false},
      {"flags are compared with letter case", Lines({"Hello", "block", "http://127.0.0.1/p"}), false, true,
       {"Hello"}, "http://127.0.0.1/p", false, false, false},
      {"ALLOW with a trailing blank is a page line", Lines({"Hello", "ALLOW "}), false, true, {}, "ALLOW ", false,
       false, false},
  };
  for (const auto& c : cases) {
    CatalogueEnv env;
    if (c.file) env.server.WriteFile("startmessage.txt", *c.file);
    env.ctx.state.AdminMode = c.admin;
    env.ctx.state.ServerBlocked = true;  // both are decided afresh
    env.ctx.state.CloseWithChat = true;

    ASSERT_TRUE(ShowStartMessage(env.ctx, env.host).ok()) << c.what;
    EXPECT_EQ(env.host.Has("start-message"), c.shown) << c.what;
    EXPECT_EQ(env.host.messageLines(), c.text) << c.what;
    // Where no page is expected, this looks for a bare "navigate:" event, which must be absent.
    EXPECT_EQ(env.host.Has("navigate:" + c.page.value_or("")), c.page.has_value()) << c.what;
    EXPECT_EQ(env.ctx.state.ServerBlocked, c.blocked) << c.what;
    EXPECT_EQ(env.ctx.state.CloseWithChat, c.closeWithChat) << c.what;
    EXPECT_EQ(env.ui.Has("log:hidden"), c.logHidden) << c.what;
  }
}

TEST(StartMessage, PictureFollowsTheServer) {
  CatalogueEnv env;
  env.server.WriteFile("startmessage.txt", Lines({"With picture", "ALLOW"}));
  env.server.WriteFile("startmessage.jpg", "JPEG-1");

  ASSERT_TRUE(ShowStartMessage(env.ctx, env.host).ok());
  const fs::path local = env.data / "startmessage.jpg";
  EXPECT_EQ(env.host.messagePicture(), std::optional<fs::path>(local));
  EXPECT_EQ(ReadFileBytes(local), "JPEG-1");
  EXPECT_FALSE(env.host.Has("hide-picture"));

  // The picture is removed from the server: the old local copy goes too and
  // the window shows text only.
  fs::remove(env.server.path("startmessage.jpg"));
  // The second call uses the same environment, so the picture stored by the first is still on disk
  // and has to be deleted.
  ASSERT_TRUE(ShowStartMessage(env.ctx, env.host).ok());
  EXPECT_FALSE(fs::exists(local));
  EXPECT_TRUE(env.host.Has("hide-picture"));
  EXPECT_EQ(env.host.messagePicture(), std::nullopt);
  EXPECT_EQ(env.host.messageLines(), LineTexts{"With picture"});

  // An empty picture file counts as missing.
  WriteFileBytes(local, "left over");
  env.server.WriteFile("startmessage.jpg", "");
  ASSERT_TRUE(ShowStartMessage(env.ctx, env.host).ok());
  EXPECT_FALSE(fs::exists(local));
  EXPECT_EQ(env.host.messagePicture(), std::nullopt);
}

}  // namespace
}  // namespace pallax
