// How one start-up step ended.
#pragma once

namespace pallax {

enum class StepResult {
  GoOn,              // the start-up goes on
  Ended,             // the start-up ends; the main window stays open
  MainWindowClosed,  // the start-up ends; the step has closed the main window
};

}  // namespace pallax
