#include <iostream>

#include "run/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  epochsieve::SetUpStandardStreams();
  return epochsieve::RunMain(epochsieve::CommandLineArguments(argc, argv), std::cin, std::cout,
                             std::cerr);
}
