// The edit field in which the user confirms or replaces a file name:
//
//   <prompt>________.<ext>
//        ("<default>" if no file specified)
//
// Up to eight characters of code 33 to 255 are taken; Backspace takes one
// back; Enter returns the typed name cut at its first "." with "." and the
// extension added, or the default unchanged when nothing is left; Esc asks
// "Abort program?" and ends the run on Y.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"

namespace quillo {

std::string PromptFileName(Console& console, std::string_view prompt, std::string_view extension,
                           std::string_view default_name);

// 1 for yes (Y or y), 0 for no (N or n); every other key is dropped.
int ConfirmYesNo(Console& console);

}  // namespace quillo
