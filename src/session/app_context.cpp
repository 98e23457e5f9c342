#include "session/app_context.h"

#include "pallax/build_settings.h"
#include "session/connections.h"

namespace pallax {

FtpParams BuiltinServerParams() {
  FtpParams p;
  p.host = build::kServerHost;
  p.port = build::kServerPort;
  p.user = build::kServerUser;
  p.password = build::kServerPassword;
  p.directory = build::kServerDir;
  return p;
}

AppContext::AppContext() {
  state.ServerDir = build::kServerDir;
  mainConn.SetParams(BuiltinServerParams());
  donationConn.SetParams(BuiltinServerParams());
  WireMainConnection(*this);
}

void AppContext::RequestStop() {
  stopping_ = true;
  for (FtpConnection* conn : {&mainConn, &pictureConn, &databaseConn, &donationConn}) conn->Abort();
}

}  // namespace pallax
