/*
 * Compares each point's name with the environment variable at every call; unset matches none.
 */
#include "core/stop_point.h"

#ifndef NDEBUG
#include <csignal>
#include <cstdlib>

namespace pallax {

void StopPoint(std::string_view name) {
  const char* wanted = std::getenv(kStopAtVariable);
  if (wanted != nullptr && name == wanted) std::raise(SIGKILL);
}

}  // namespace pallax
#endif
