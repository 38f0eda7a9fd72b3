#include "app/script_prompt.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/input_error.h"

namespace kelbrix {
namespace {

const std::string prompt_record =
    " Please give us your input file name (note that for this version Pair coefficients must be explicitely "
    "given with an increasing order)\n";

struct Asked {
  std::string name;
  std::string console_output;
};

Asked ask(const std::string& typed) {
  std::istringstream in(typed);
  std::ostringstream out;
  Console console{in, out};
  Asked asked;
  asked.name = ask_script_name(console);
  asked.console_output = out.str();
  return asked;
}

TEST(ScriptPrompt, NameEndsAtTheFirstBlankUnlessQuoted) {
  const std::pair<std::string, std::string> cases[] = {
      {"  run.in  extra words\n", "run.in"},
      {"'my run.in'\n", "my run.in"},
      {"\n\nrun.in,other\n", "run.in"},
      {std::string(120, 'a') + "\n", std::string(100, 'a')},
  };
  for (const auto& [typed, name] : cases) {
    const Asked asked = ask(typed);
    EXPECT_EQ(asked.name, name) << typed;
    EXPECT_EQ(asked.console_output, prompt_record);
  }
}

TEST(ScriptPrompt, EndOfInputBeforeANameIsAnInputError) {
  try {
    ask("\n  \n");
    FAIL() << "no InputError";
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(), "the console: end of input while waiting for the input script name");
  }
}

}  // namespace
}  // namespace kelbrix
