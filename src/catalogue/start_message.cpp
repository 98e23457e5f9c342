/*
 * Downloads the server's message text and optional picture into DataDir, strips the control lines
 * off the end of the text and hands the rest to the host. Those lines decide ServerBlocked and
 * CloseWithChat, which are written inside RunOnUiThread.
 */
#include "catalogue/start_message.h"

#include <system_error>

#include "catalogue/mirror.h"
#include "remote/server.h"
#include "remote/server_files.h"

namespace pallax {

Status ShowStartMessage(AppContext& ctx, CatalogueHost& host) {
  auto& st = ctx.state;
  // The flags belong to the user-interface thread; the windows run this on a worker.
  host.RunOnUiThread([&] { st.ServerBlocked = false; });
  Result<bool> present = ServerFilePresent(ctx.mainConn, kStartMessageFile);
  if (!present.ok()) return present.error();
  if (!present.value()) {
    host.RunOnUiThread([&] { st.CloseWithChat = false; });
    return {};
  }

  const fs::path text = st.DataDir / kStartMessageFile;
  const fs::path picture = st.DataDir / kStartMessagePictureFile;
  if (auto s = DownloadFile(ctx.mainConn, kStartMessageFile, text); !s.ok()) return s;
  // A picture left from an earlier run would otherwise pass the exists check below and appear with
  // a message that has none.
  if (auto s = DeleteFileIfExists(picture); !s.ok()) return s;
  Result<bool> picturePresent = ServerFilePresent(ctx.mainConn, kStartMessagePictureFile);
  if (!picturePresent.ok()) return picturePresent.error();
  if (picturePresent.value()) {
    if (auto s = DownloadFile(ctx.mainConn, kStartMessagePictureFile, picture); !s.ok()) return s;
  } else {
    host.HideStartMessagePicture();
  }

  LineList lines;
  if (auto s = lines.Load(text); !s.ok()) return s;
  auto& v = lines.lines();
  bool blocked = false;
  // With the lines Hello, BLOCK, page, the page is opened and dropped, then BLOCK sets blocked and
  // is dropped, leaving Hello.
  if (!v.empty() && v.back() == "ALLOW") {
    v.pop_back();
  } else if (!v.empty()) {
    host.NavigateChatPage(v.back());
    v.pop_back();
    // The flag line now ends the list.
    blocked = !v.empty() && v.back() == "BLOCK";
    if (!v.empty()) v.pop_back();
  }
  bool hideLog = false;
  // hideLog is read right after this call, so the lambda must have finished by then. In admin mode
  // a block sets ServerBlocked alone.
  host.RunOnUiThread([&] {
    st.ServerBlocked = blocked;
    st.CloseWithChat = blocked && !st.AdminMode;
    hideLog = blocked && !st.AdminMode;
  });
  if (hideLog) ctx.Ui().HideLogWindow();

  std::error_code ec;
  std::optional<fs::path> shown;
  if (fs::exists(picture, ec)) shown = picture;
  host.ShowStartMessage(shown, lines);
  return {};
}

}  // namespace pallax
