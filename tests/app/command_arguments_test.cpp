#include "app/command_arguments.h"

#include <gtest/gtest.h>

namespace kelbrix {
namespace {

using Action = CommandRequest::Action;

struct ArgumentCase {
  std::vector<std::string> arguments;
  Action action;
  std::optional<std::string> script_name;
  std::string problem_part;  // a part of the bad-usage message
};

TEST(CommandLine, ActionsScriptNamesAndUsageProblems) {
  const std::string longest(100, 'a');
  const ArgumentCase cases[] = {
      {{}, Action::run, std::nullopt, ""},
      {{"in.water"}, Action::run, "in.water", ""},
      {{"my run.in"}, Action::run, "my run.in", ""},  // a blank is part of the name
      {{longest}, Action::run, longest, ""},
      {{"--", "-odd.in"}, Action::run, "-odd.in", ""},
      {{"--help"}, Action::help, std::nullopt, ""},
      {{"-h", "in.water"}, Action::help, std::nullopt, ""},
      {{"--version"}, Action::version, std::nullopt, ""},
      {{"--verbose"}, Action::bad_usage, std::nullopt, "unknown option '--verbose'"},
      {{"in.water", "-x"}, Action::bad_usage, std::nullopt, "unknown option '-x'"},
      {{"-"}, Action::bad_usage, std::nullopt, "unknown option '-'"},
      {{"--help", "--bogus"}, Action::bad_usage, std::nullopt, "unknown option '--bogus'"},
      {{"a.in", "b.in"}, Action::bad_usage, std::nullopt, "extra argument 'b.in'"},
      {{""}, Action::bad_usage, std::nullopt, "the script name is empty"},
      {{"runs/in.water"}, Action::bad_usage, std::nullopt, "must be in the working directory"},
      {{longest + "a"}, Action::bad_usage, std::nullopt, "longer than 100 characters"},
  };
  for (const ArgumentCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    const CommandRequest request = read_command_line(c.arguments);
    EXPECT_EQ(request.action, c.action) << shown;
    EXPECT_EQ(request.script_name, c.script_name) << shown;
    EXPECT_NE(request.problem.find(c.problem_part), std::string::npos) << shown << ": " << request.problem;
  }
}

TEST(CommandLine, HelpNamesTheFilesTheStatusesAndThePauses) {
  const std::string& help = help_text();
  for (const char* part : {"Usage: kelbrix [SCRIPT]", "iterate_TRUST.dat", "ErrorLoger", "datetime.out",
                           "minimized_SCRIPT", "Press Enter to continue.", "Exit status:", "  0  ", "  1  ",
                           "  2  ", "--version"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace kelbrix
