/*
 * Checks how the error classes build one message from file, line and cause while keeping the parts
 * readable as fields, and how text echoed from the input is made printable and short. Some errors
 * are built directly; others are raised by a RecordStream, which supplies its own name and current
 * line.
 */
#include "io/input_error.h"

#include <gtest/gtest.h>

#include <sstream>

#include "io/records.h"

namespace kelbrix {
namespace {

TEST(RunError, MessageNamesFileLineAndCauseThatItKeepsAsFields) {
  const InputError at_line(InputPlace{"run.in", 7}, "expected an integer, found 'x'");
  EXPECT_STREQ(at_line.what(), "run.in line 7: expected an integer, found 'x'");
  EXPECT_EQ(at_line.file(), "run.in");
  EXPECT_EQ(at_line.line(), 7);
  EXPECT_EQ(at_line.cause(), "expected an integer, found 'x'");

  // Without a line number the file name is followed directly by a colon, and without a file the
  // message is the cause alone.
  EXPECT_STREQ(InputError("water.data", "cannot open the data file").what(), "water.data: cannot open the data file");
  EXPECT_STREQ(InputError("no input script name was given").what(), "no input script name was given");

  const OutputError output("datetime.out", "cannot write the run report file");
  EXPECT_STREQ(output.what(), "datetime.out: cannot write the run report file");
  EXPECT_EQ(output.line(), 0);
}

TEST(RunError, UnsupportedCommandIsAnInputErrorWithItsCommand) {
  try {
    // Handlers for InputError also receive this type. The text "is not supported" is added to the
    // message only, so command() returns the bare command.
    throw UnsupportedCommand(InputPlace{"in.propene", 12}, "bond_style hybrid");
  } catch (const InputError& error) {
    EXPECT_STREQ(error.what(), "in.propene line 12: bond_style hybrid is not supported");
    const auto* unsupported = dynamic_cast<const UnsupportedCommand*>(&error);
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->command(), "bond_style hybrid");
    EXPECT_EQ(unsupported->line(), 12);
  }
}

TEST(RunError, EchoedTextIsEscapedAndCut) {
  EXPECT_EQ(printable("plain text", 40), "plain text");
  // A tab gets its short escape; the other control characters here, the newline included, become
  // two hex digits.
  EXPECT_EQ(printable("a\tb\x1b[31mc\x7f\n", 40), "a\\tb\\x1b[31mc\\x7f\\x0a");
  // The limit counts the characters kept, and the note gives the full length.
  EXPECT_EQ(printable("abcdefgh", 3), "abc... (8 characters)");
  // A cut never ends inside a UTF-8 sequence ("\xc3\xa9" is one character).
  EXPECT_EQ(printable("ab\xc3\xa9z", 3), "ab... (5 characters)");
  EXPECT_EQ(quoted_token("x\ry"), "'x\\x0dy'");

  // A token of 100,000 characters on one data line gives a message of one line.
  std::istringstream in("1.0 " + std::string(100000, '7') + "x\n");
  records::RecordStream stream(in, "data.lmp");
  double a = 0.0, b = 0.0;
  try {
    stream.read_list({records::ListItem::real(a), records::ListItem::real(b)});
    FAIL() << "no InputError";
  } catch (const InputError& error) {
    // The token is 100,000 sevens plus the x, hence 100001; only its first 40 characters are
    // shown.
    EXPECT_EQ(error.cause(), "expected a real number, found '" + std::string(40, '7') + "... (100001 characters)'");
  }
  // File names and command texts are escaped as well as causes.
  EXPECT_STREQ(InputError(InputPlace{"in\x1b.lmp", 2}, "cause").what(), "in\\x1b.lmp line 2: cause");
  EXPECT_STREQ(UnsupportedCommand(InputPlace{"in.x", 3}, "bond_style \x07").what(),
               "in.x line 3: bond_style \\x07 is not supported");
}

// The record readers fill the fields from the stream they read.
TEST(RunError, RecordStreamErrorsCarryTheirPlace) {
  std::istringstream in("1\n\n2 abc\n");
  records::RecordStream stream(in, "data.lmp");
  std::int32_t i = 0;
  stream.read_list({records::ListItem::integer(i)});
  try {
    stream.read_list({records::ListItem::integer(i), records::ListItem::integer(i)});
    FAIL() << "no InputError";
  } catch (const InputError& error) {
    EXPECT_EQ(error.file(), "data.lmp");
    // The blank second line is counted.
    EXPECT_EQ(error.line(), 3);
    EXPECT_EQ(error.cause(), "expected an integer, found 'abc'");
  }
}

}  // namespace
}  // namespace kelbrix
