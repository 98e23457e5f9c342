// The server's smaller files the admin window edits: the start message
// (startmessage.txt and its picture), the donor list Donation.txt, the change
// log ServerLog.log, and the picture archive MAP.zip.
//
// Start message format: the message lines, then "ALLOW"; or the message
// lines, "BLOCK" and the page line (the http or https address of the page a
// blocked user is shown). Readers take the lines from the end.
//
// Editing a whole text file: LoadServerText reads the server's copy fresh and
// remembers its bytes; SaveServerText writes new lines only for a file that
// was loaded, and first compares the server's current copy with the loaded
// one: when another admin or the upload pipeline changed it since, the
// caller's question decides (No keeps the server's copy). Every write goes
// through the safe server write (remote/server_write.h).
//
// MAP.zip is unpacked by every user's program: before it is uploaded it is
// checked with the users' own archive check (entries below IMG\ only) and
// every file must be a picture; anything else refuses it.
//
// Threads: everything here uses the main connection (connected when needed)
// on the calling thread, a worker in the window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

inline constexpr const char* kDonationFile = "Donation.txt";
inline constexpr const char* kPictureArchiveFile = "MAP.zip";
inline constexpr const char* kStartMessageAdminCopy = "startmessageadmin.txt";
inline constexpr const char* kStartPictureAdminCopy = "startmessageadmin.jpg";
inline constexpr const char* kStartAllowFlag = "ALLOW";
inline constexpr const char* kStartBlockFlag = "BLOCK";
inline constexpr const char* kNoMessageOnServerText = "NO MESSAGE ON SERVER! ";
inline constexpr const char* kStartAllowedYesText = "Start of Pallax allowed: YES";
inline constexpr const char* kStartAllowedNoText = "Start of Pallax allowed: !!! NO !!!";
inline constexpr const char* kMapPresentText = "STATUS: MAP.zip exists on Server - ";
inline constexpr const char* kMapMissingText = "STATUS: MAP.zip NOT FOUND (Service Disabled) ! - ";

enum ServerTextErrorCode {
  kServerTextNotLoaded = 180,  // "Save" before a successful "Load"
  kServerTextChanged,          // the server's copy changed since the load and the admin said No
  kServerTextRefused,          // the content is refused (a page line, an archive entry)
  kServerTextMissing,          // the file is not on the server
  kServerTextFailed,           // a transfer or local file failed
};

// The start message as lines: message, then the flag (and for BLOCK the page).
// A BLOCK message needs an http:// or https:// page address without blanks or
// control characters; message lines may hold no control characters.
Result<LineList> ComposeStartMessage(const std::vector<std::string>& message, bool block, const std::string& page);

struct StartMessage {
  bool present = false;               // the file is on the server and not empty
  std::vector<std::string> message;   // the lines before the flag
  bool blocked = false;               // the flag is not "ALLOW"
  std::string page;                   // a blocked message's last line
  // Memo9 as the status shows it: every line but the last (for a blocked
  // message the flag stays with the message).
  std::vector<std::string> statusLines;
};

// Reads the lines from the end as the users' programs do.
StartMessage ParseStartMessage(const LineList& lines);

// A whole server text file as loaded.
struct ServerText {
  std::string file;
  bool loaded = false;   // a Load succeeded
  bool present = false;  // the server held the file
  LineList lines;        // empty when it was missing
};

// Downloads `file` fresh into localCopy (a missing file: present false, no lines).
Result<ServerText> LoadServerText(AppContext& ctx, const std::string& file, const std::filesystem::path& localCopy);

// Writes lines as `loaded.file` (in the loaded copy's encoding). Refused with
// kServerTextNotLoaded when loaded.loaded is false. When the server's copy
// is no longer the loaded one, asks changedQuestion (nullptr: No) and fails
// with kServerTextChanged on No. Returns what the server holds afterwards.
Result<ServerText> SaveServerText(AppContext& ctx, const ServerText& loaded, const LineList& lines,
                                  const std::filesystem::path& localCopy,
                                  const std::function<bool(const std::string& question)>& askChanged);

// The question asked when the server's copy changed since the load.
std::string ServerTextChangedQuestion(const std::string& file);

// Deletes a server file; kServerTextMissing when it is not there (nothing to delete).
Status DeleteServerFile(AppContext& ctx, const std::string& file);
// Whether a server file is present (size above 0).
Result<bool> ServerFileShown(AppContext& ctx, const std::string& file);

// Checks zip as a picture archive for the users (see above); the message names the entry and the rule.
Status CheckPictureArchive(const std::filesystem::path& zip);
// Checks and uploads zip as MAP.zip.
Status UploadPictureArchive(AppContext& ctx, const std::filesystem::path& zip);
// Uploads a start message picture (a JPEG file) as startmessage.jpg.
Status UploadStartPicture(AppContext& ctx, const std::filesystem::path& jpeg);

}  // namespace pallax
