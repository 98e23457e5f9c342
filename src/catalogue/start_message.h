// The server's start message ("startmessage.txt" with an optional picture
// "startmessage.jpg"): message lines followed by "ALLOW", or by "BLOCK" and
// the address of a page for the chat window.
#pragma once

#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

// Fetches and shows the start message over the main connection and decides
// ServerBlocked and CloseWithChat. A missing or empty message file shows
// nothing. Fails on a transfer or file error (the start-up shows it).
// User-interface thread (start-up step 7).
Status ShowStartMessage(AppContext& ctx, CatalogueHost& host);

}  // namespace pallax
