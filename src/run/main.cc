#include <iostream>

#include "run/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  return epochsieve::RunMain(epochsieve::CommandLineArguments(argc, argv), std::cout, std::cerr);
}
