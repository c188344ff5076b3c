#include <string>
#include <vector>

#include "quillo/quillo_command.h"

int main(int argc, char** argv) {
  return quillo::RunQuilloCommand(std::vector<std::string>(argv + 1, argv + argc));
}
