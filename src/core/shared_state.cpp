/*
 * Builds the default message texts, which are looked up by position.
 */
#include "core/shared_state.h"

namespace pallax {

std::vector<std::string> DefaultMessageTexts() {
  // The order must match the MessageText enum: "Finished !" is at index 7, kMsgFinished.
  return {
      "Content to Download: ",
      "Source: ",
      "Developer: ",
      "Upload Date: ",
      "Uploader: ",
      "Start cleaning now ?",
      std::string("Noting selected for cleaning!!! Please select min. 1 ") + "\"" + "File Category" + "\"" + " ",
      "Finished !",
      "XVM not found... Please Install first: XVM default",
      "Please select a option: ",
      "not found!",
  };
}

}  // namespace pallax
