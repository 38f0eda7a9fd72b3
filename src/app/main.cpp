#include <iostream>

#include "app/program_driver.h"

int main() {
  kelbrix::Console console{std::cin, std::cout};
  return kelbrix::run_program(console);
}
