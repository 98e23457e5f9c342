// Named points where a test may stop the whole process, to see what the next
// start makes of the moment.
//
// In builds with assertions (NDEBUG not defined) StopPoint(name) kills the
// process with SIGKILL, as a crash or "kill -9" would, when the environment
// variable PALLAX_STOP_AT equals name. In other builds it does nothing and
// the variable is never read. Any thread.
#pragma once

#include <string_view>

namespace pallax {

inline constexpr const char* kStopAtVariable = "PALLAX_STOP_AT";

#ifdef NDEBUG
inline constexpr bool kStopPointsBuilt = false;
inline void StopPoint(std::string_view /*name*/) {}
#else
inline constexpr bool kStopPointsBuilt = true;
void StopPoint(std::string_view name);
#endif

}  // namespace pallax
