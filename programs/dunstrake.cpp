// The command-line program: the process arguments become one command whose
// exit code is the process's.

#include <iostream>
#include <string_view>
#include <vector>

#include "app/cli/program_entry.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return router::app::RunProgram(words, std::cout, std::cerr);
}
