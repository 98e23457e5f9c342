// A new, empty server: the files a client needs to start against an empty
// server directory (pallax-cli admin init-server).
//
//   Setting_Server.txt    18 lines: headings on the even lines, the page's
//                         presets on the odd ones (NewServerSettings)
//   Modlist_Server.txt    empty
//   Categorys_Server.txt  the given categories, one a line
//   SC.txt                empty
//   ServerLog.log         empty
//
// Nothing is written when any of them exists already (of any size); each is
// written whole through the safe server write (remote/server_write.h), which
// refuses once more right before its rename should the file have appeared
// meanwhile. Setting_Server.txt goes last, so a client finds no settings, and
// does not start, before the other files are there. Any thread; the
// connection must be connected.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "remote/ftp_connection.h"

namespace pallax {

enum ServerInitErrorCode {
  kServerInitExists = 80,  // one of the files is on the server already
  kServerInitRefused,      // a category name is refused
};

struct ServerInitOptions {
  std::vector<std::string> categories;
  std::string programTitle;  // line 1: clients compare it with their own title
  std::string chatPage;      // line 17
  int columns = 2;           // line 7
};

// The files in the order they are written.
std::vector<std::string> ServerInitFiles();

// Writes the files; the local copies go to workDir. Returns the names written.
// A failure part way names what was written before it.
Result<std::vector<std::string>> InitServer(FtpConnection& conn, const std::filesystem::path& workDir,
                                            const ServerInitOptions& options);

}  // namespace pallax
