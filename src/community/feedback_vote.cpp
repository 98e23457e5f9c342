#include "community/feedback_vote.h"

#include <random>
#include <system_error>

#include "core/encoding.h"
#include "remote/server_write.h"
#include "session/app_context.h"
#include "session/connections.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

int DrawNumber() {
  std::random_device seed;
  std::mt19937 generator(seed());
  return std::uniform_int_distribution<int>(0, 99998)(generator);
}

// Whether a code point at the start of s is one a file name cannot hold.
bool IsForbiddenByte(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool ShouldOfferVote(const fs::path& dataDir) {
  std::error_code ec;
  return !fs::exists(dataDir / kVoteMarkerName, ec);
}

LineList BuildVoteFile(const VoteRequest& request) {
  LineList out = request.text;
  out.Add("----- FINISH USER TEXT -----");
  out.Add("USERNAME: " + request.name);
  out.Add("VOTED for: ");
  for (std::size_t i = 0; i < request.ticked.size(); ++i) {
    if (request.ticked[i]) out.Add(std::to_string(i + 1));
  }
  return out;
}

std::string VoteFileStem(std::string_view name) {
  const std::string valid = ValidUtf8(name);
  std::string stem;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    // The C1 controls U+0080..U+009F are two bytes in UTF-8.
    if (c == 0xc2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9f) {
      ++i;
      continue;
    }
    if (!IsForbiddenByte(c)) stem += valid[i];
  }
  return stem;
}

Status SendVote(AppContext& ctx, VoteHost& host, VoteRequest request, const std::function<int()>& randomNumber) {
  auto number = [&] { return std::to_string(randomNumber ? randomNumber() : DrawNumber()); };
  if (request.name.empty()) {
    request.name = "AnonymUser" + number();
    host.ShowName(request.name);
  }
  int ticks = 0;
  for (bool t : request.ticked) ticks += t ? 1 : 0;
  if (ticks > kMaxVoteWishes) {
    ctx.Inform("MAX 3 !");
    return MakeError("MAX 3 !", kVoteTooMany);
  }
  if (ticks == 0) {
    ctx.Inform("MIN 1 !");
    return MakeError("MIN 1 !", kVoteNone);
  }

  host.SetSendEnabled(false);
  const LineList vote = BuildVoteFile(request);
  std::string stem = VoteFileStem(request.name);
  // A name made only of characters a file name cannot hold still gets a file of its own.
  if (stem.empty()) stem = "AnonymUser" + number();

  Status sent =
      ConnectServer(ctx) ? Status::Ok() : Status(MakeError("No connection to the server.", kVoteNotConnected));
  const fs::path uploadCopy = ctx.state.DataDir / "Uservoting.upload.txt";
  if (sent.ok()) sent = WriteServerLines(ctx.mainConn, vote, stem + ".fed", uploadCopy);
  std::error_code ec;
  fs::remove(uploadCopy, ec);
  // The marker ends the offers, so it is written only once the server holds the vote.
  if (sent.ok()) sent = vote.Save(ctx.state.DataDir / kVoteMarkerName);
  if (!sent.ok()) {
    ctx.log.AddLogLine("ERROR: " + stem + ".fed: " + sent.error().message);
    ctx.Inform("Exception Error: 1_Quest");
    host.SetSendEnabled(true);
    return sent;
  }
  ctx.Inform("Thank YOU");
  host.CloseVoteWindow();
  return Status::Ok();
}

}  // namespace pallax
