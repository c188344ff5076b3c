/*
 * Hands the arguments after the program's name to the command, whose result becomes the exit
 * status.
 */
#include <string>
#include <vector>

#include "platform/process.h"
#include "quillo/quillo_command.h"

int main(int argc, char** argv) {
  quillo::StartRun();
  return quillo::RunQuilloCommand(std::vector<std::string>(argv + 1, argv + argc));
}
