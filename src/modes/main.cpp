#include <iostream>

#include "modes/modes_program.h"

int main(int argc, char** argv) { return kelbrix::run_modes(argc, argv, std::cout, std::cerr); }
