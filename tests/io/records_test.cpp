/*
 * Fixes the exact text of Fortran-style output and the rules of Fortran list-directed input. The
 * first half compares formatted numbers and fixed-width fields character by character. The second
 * half reads values into variables: a RecordStream may continue over several lines and drops the
 * rest of the last one it used, while read_list_internal and read_list_field see a single string.
 * Running out of text is an error for read_list_internal, but a returned status for the other two.
 */
#include "io/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "io/input_error.h"

namespace kelbrix::records {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(TextFields, AssignmentCompareFindTrim) {
  EXPECT_EQ(fit_field("abc", 5), "abc  ");
  EXPECT_EQ(fit_field("abcdef", 4), "abcd");
  EXPECT_EQ(fit_field("", 3), "   ");
  // Blanks at the end do not count in a comparison; leading blanks and letter case do.
  EXPECT_TRUE(fields_equal("none", "none    "));
  EXPECT_FALSE(fields_equal(" none", "none"));
  EXPECT_FALSE(fields_equal("None", "none"));
  // Positions start at 1 and 0 means not found. The blank in the pattern rules out the first
  // "cut", which is followed by a slash, so the match is the one at 13.
  EXPECT_EQ(find_position("lj/cut/coul/cut 12.5", "cut "), 13u);
  EXPECT_EQ(find_position("lj/cut", "cut "), 0u);
  EXPECT_EQ(trim_right("ab  "), "ab");
  EXPECT_EQ(trim_right("   "), "");
}

// The produced text is computed while the cases are being registered, before the tests run; the
// test body only compares strings.
struct FormatCase {
  std::string produced;
  std::string expected;
};

class FormattedOutput : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormattedOutput, MatchesEditDescriptor) { EXPECT_EQ(GetParam().produced, GetParam().expected); }

// The numbers after a value are the field width and the decimals. A result too long for its field
// becomes all asterisks: -12.5 with 13 decimals needs 17 characters and has 16. Rounding uses the
// stored binary value, and 9.995 is stored slightly below itself, so it gives 9.99. An exponent of
// three digits pushes out the letter E, as in 1.00+100, but -9.999e-100 rounds up to -1.00E-99 and
// gets it back. Text is set to the right in a wider field and loses its end in a narrower one.
INSTANTIATE_TEST_SUITE_P(
    EditDescriptors, FormattedOutput,
    ::testing::Values(
        FormatCase{format_i(123, 6), "   123"}, FormatCase{format_i(-12345, 6), "-12345"},
        FormatCase{format_i(1234567, 6), "******"}, FormatCase{format_i(-123456, 6), "******"},
        FormatCase{format_f(-441.90765381, 16, 8), "   -441.90765381"},
        FormatCase{format_f(0.5, 16, 13), " 0.5000000000000"},
        FormatCase{format_f(-0.8347, 16, 13), "-0.8347000000000"},
        FormatCase{format_f(-12.5, 16, 13), "****************"},
        FormatCase{format_f(12.3456789, 20, 13), "    12.3456789000000"},
        // No room for the zero before the point: it is left out.
        FormatCase{format_f(-0.5, 6, 4), "-.5000"}, FormatCase{format_f(0.5, 5, 4), ".5000"},
        // Rounding carries into a new digit.
        FormatCase{format_f(9.995, 6, 2), "  9.99"}, FormatCase{format_f(9.996, 6, 2), " 10.00"}, FormatCase{format_f(99.996, 5, 2), "*****"},
        FormatCase{format_f(-0.0, 6, 3), "-0.000"}, FormatCase{format_f(-0.0001, 6, 3), "-0.000"},
        FormatCase{format_f(inf, 16, 8), "        Infinity"}, FormatCase{format_f(-inf, 10, 2), " -Infinity"},
        FormatCase{format_f(std::nan(""), 10, 2), "       NaN"},
        FormatCase{format_es(12345.678, 12, 2), "    1.23E+04"}, FormatCase{format_es(0.0, 12, 2), "    0.00E+00"},
        FormatCase{format_es(-1.0e-120, 12, 2), "   -1.00-120"}, FormatCase{format_es(9.999e99, 10, 2), "  1.00+100"},
        FormatCase{format_es(1.0e-5, 10, 2), "  1.00E-05"}, FormatCase{format_es(-9.999e-100, 10, 2), " -1.00E-99"},
        FormatCase{format_es(-1.5e300, 8, 2), "********"}, FormatCase{format_es(inf, 12, 2), "    Infinity"},
        FormatCase{format_es(0.125, 10, 2), "  1.25E-01"},  // an exact tie, rounded to even
        FormatCase{format_a("abcdefghijklmnopqrstuvw", 30), blanks(7) + "abcdefghijklmnopqrstuvw"},
        FormatCase{format_a("abcdefghijkl", 10), "abcdefghij"}));

// Covers the default form of a real in a list-directed record, whose width is 24 whatever the
// value.
class ListReal : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ListReal, Writes24Characters) {
  EXPECT_EQ(GetParam().produced, GetParam().expected);
  EXPECT_EQ(GetParam().produced.size(), 24u);
}

// Zero and values from 0.1 up to below 1e15 are written in fixed form with 15 significant digits
// and five blanks behind, so the decimals shrink as the whole part grows: 123456.789 gets nine.
// Other finite values take an exponent of three digits and end at the last column. The form is
// chosen after rounding, as the case just below 0.1 shows.
INSTANTIATE_TEST_SUITE_P(
    Doubles, ListReal,
    ::testing::Values(FormatCase{list_real(1.0), blanks(3) + "1.00000000000000" + blanks(5)},
                      FormatCase{list_real(0.25), blanks(2) + "0.250000000000000" + blanks(5)},
                      FormatCase{list_real(-0.25), blanks(1) + "-0.250000000000000" + blanks(5)},
                      FormatCase{list_real(0.001), blanks(2) + "1.000000000000000E-003"},
                      FormatCase{list_real(-2.5e20), blanks(1) + "-2.500000000000000E+020"},
                      FormatCase{list_real(0.0), blanks(3) + "0.00000000000000" + blanks(5)},
                      FormatCase{list_real(123456.789), blanks(3) + "123456.789000000" + blanks(5)},
                      FormatCase{list_real(1.0e14), blanks(3) + "100000000000000." + blanks(5)},
                      // 0.09999999999999999 rounds to 0.100000000000000 at 15 digits: fixed form.
                      FormatCase{list_real(0.09999999999999999), blanks(2) + "0.100000000000000" + blanks(5)},
                      FormatCase{list_real(1.0e15), blanks(2) + "1.000000000000000E+015"},
                      FormatCase{list_real(inf), blanks(16) + "Infinity"},
                      FormatCase{list_real(std::nan("")), blanks(21) + "NaN"}));

TEST(ListRecord, TextsAndNumbers) {
  // A record opens with one blank, and an integer takes 12 characters, so the 3 follows eleven
  // blanks.
  EXPECT_EQ(ListRecord().text("year=").integer(3).str(), " year=           3");
  // Text that follows a number is set off by a blank.
  EXPECT_EQ(ListRecord().text("Input file line").integer(7).text("is not currently supported").str(),
            " Input file line           7 is not currently supported");
  // Two texts in a row are joined directly; the blank between them here belongs to the first one.
  EXPECT_EQ(ListRecord().text("ab ").text("cd").str(), " ab cd");
  EXPECT_EQ(ListRecord().integer(1).integer(-2).str(), "            1          -2");
  // The opening blank, the 24 characters of the real with their five trailing blanks, and the
  // separating blank before the text.
  EXPECT_EQ(ListRecord().real(1.0).text("x").str(), "    1.00000000000000      x");
}

// ---- List-directed input ----------------------------------------------------

TEST(ListInput, TwoIntegersWithCommaOrAcrossRecords) {
  std::istringstream comma("5, 7\n");
  RecordStream a(comma, "a.txt");
  std::int32_t i = 0, j = 0;
  // The comma and the blank after it count as one separator; otherwise j would be skipped as an
  // empty value.
  EXPECT_EQ(a.read_list({ListItem::integer(i), ListItem::integer(j)}), ReadStatus::ok);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 7);

  std::istringstream split("5\n\n   \n7 8\n9\n");
  RecordStream b(split, "b.txt");
  EXPECT_EQ(b.read_list({ListItem::integer(i), ListItem::integer(j)}), ReadStatus::ok);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 7);
  EXPECT_EQ(b.line_number(), 4);
  // The rest of the record (8) is discarded: the next statement starts at 9.
  EXPECT_EQ(b.read_list({ListItem::integer(i)}), ReadStatus::ok);
  EXPECT_EQ(i, 9);
  // The end of the input before the first value is returned as a status, not thrown.
  EXPECT_EQ(b.read_list({ListItem::integer(i)}), ReadStatus::end_of_file);
}

TEST(ListInput, TextItems) {
  std::string word = "old";
  std::istringstream in("Bond Coeffs # harmonic\n/path/name\n'two words', x\n\"it\"\"s\"\nmultiline\n");
  RecordStream s(in, "t");
  s.read_list({ListItem::text(word, 50)});
  // An unquoted word ends at a blank, and the variable is filled with blanks to the given length
  // of 50.
  EXPECT_EQ(word, fit_field("Bond", 50));
  s.read_list({ListItem::text(word, 50)});  // the slash ends the statement
  // Nothing was assigned, so the word from the previous read is still there.
  EXPECT_EQ(word, fit_field("Bond", 50));
  // Quotes keep the blank inside the value, and the x after the comma is dropped with the rest of
  // the line.
  s.read_list({ListItem::text(word, 50)});
  EXPECT_EQ(trim_right(word), "two words");
  s.read_list({ListItem::text(word, 50)});
  // A doubled quote inside a quoted text stands for one quote.
  EXPECT_EQ(trim_right(word), "it\"s");
  std::string letter;
  // Length 1 keeps the first letter, enough to tell whether a line has any text.
  s.read_list({ListItem::text(letter, 1)});
  EXPECT_EQ(letter, "m");
}

TEST(ListInput, IntegersWrittenAsReals) {
  // Starting at 9 shows that the 0 read from -0.9 was really assigned. Fractions are cut toward
  // zero, not rounded, so 2.9 gives 2.
  std::int32_t a = 9, b = 9, c = 9, d = 9;
  read_list_internal("-0.9 -20.0 2.9 1e3", {ListItem::integer(a), ListItem::integer(b), ListItem::integer(c),
                                            ListItem::integer(d)},
                     InputPlace{"ctx", 1});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, -20);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(d, 1000);
}

TEST(ListInput, RealForms) {
  double v[5] = {};
  // Covers an exponent written with D, a missing digit before or after the point, a plus sign and
  // a plain integer: 1.5D2 is 1.5 * 100 = 150.
  read_list_internal("1.5D2 -.25 3. +4e-1 7", {ListItem::real(v[0]), ListItem::real(v[1]), ListItem::real(v[2]),
                                               ListItem::real(v[3]), ListItem::real(v[4])},
                     InputPlace{"ctx", 1});
  EXPECT_EQ(v[0], 150.0);
  EXPECT_EQ(v[1], -0.25);
  EXPECT_EQ(v[2], 3.0);
  EXPECT_EQ(v[3], 0.4);
  EXPECT_EQ(v[4], 7.0);
}

TEST(ListInput, RepeatCountsEmptyValuesAndSlash) {
  double a = -1, b = -1, c = -1, d = -1;
  // A count and a star repeat a value, so 2*3.5 fills both a and b.
  read_list_internal("2*3.5, ,4", {ListItem::real(a), ListItem::real(b), ListItem::real(c), ListItem::real(d)}, InputPlace{"x", 1});
  EXPECT_EQ(a, 3.5);
  EXPECT_EQ(b, 3.5);
  EXPECT_EQ(c, -1);  // empty value between commas: unchanged
  EXPECT_EQ(d, 4.0);

  a = b = c = -1;
  // A repeat count with no value after the star skips that many items: a and b keep -1, and 8 goes
  // to c.
  read_list_internal("2* 8", {ListItem::real(a), ListItem::real(b), ListItem::real(c)}, InputPlace{"x", 1});
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, 8.0);

  a = b = -1;
  // A comma before any value makes the first item empty.
  read_list_internal(",9", {ListItem::real(a), ListItem::real(b)}, InputPlace{"x", 1});
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 9.0);

  a = b = -1;
  // The slash ends the read, so the 2 is not looked at and b keeps its value.
  read_list_internal("1 / 2", {ListItem::real(a), ListItem::real(b)}, InputPlace{"x", 1});
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, -1);
}

TEST(ListInput, CommaAtRecordEndIsOnlyASeparator) {
  std::int32_t i = 0, j = 0;
  // If the line end after the comma counted as an empty value, j would stay 0 instead of taking 7
  // from the next line.
  std::istringstream in("5,\n7\n");
  RecordStream s(in, "f");
  s.read_list({ListItem::integer(i), ListItem::integer(j)});
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 7);
}

// Runs the action and compares the whole message. Only InputError is caught here, so another
// exception type fails the test through the framework.
void expect_error(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST(ListInput, ConversionErrorsNameFileLineAndExpectation) {
  std::int32_t i = 0;
  double x = 0;
  std::istringstream in("1\n\n2 abc\n");
  RecordStream s(in, "data.lmp");
  s.read_list({ListItem::integer(i)});
  // The first item takes the 2 before the second one fails, and the line number includes the blank
  // line.
  expect_error([&] { s.read_list({ListItem::integer(i), ListItem::integer(i)}); },
               "data.lmp line 3: expected an integer, found 'abc'");
  expect_error([&] { read_list_internal("1.2.3", {ListItem::real(x)}, InputPlace{"run.in", 4}); },
               "run.in line 4: expected a real number, found '1.2.3'");
  expect_error([&] { read_list_internal("2147483648", {ListItem::integer(i)}, InputPlace{"c", 0}); },
               "c: expected an integer within 32 bits, found '2147483648'");
  // The range also applies to an integer written with an exponent.
  expect_error([&] { read_list_internal("-3e9", {ListItem::integer(i)}, InputPlace{"c", 0}); },
               "c: expected an integer within 32 bits, found '-3e9'");
  // Too large for a double: it is refused instead of becoming infinity.
  expect_error([&] { read_list_internal("1e999", {ListItem::real(x)}, InputPlace{"c", 0}); },
               "c: expected a real number, found '1e999'");
  // A single string has no following line to continue on, so a missing item is an error here.
  expect_error([&] { read_list_internal("1 ", {ListItem::integer(i), ListItem::real(x)}, InputPlace{"c", 0}); },
               "c: expected a real number, found the end of the line");
  // The negative side reaches one further than the positive, so this value is still in range.
  read_list_internal("-2147483648", {ListItem::integer(i)}, InputPlace{"c", 0});
  EXPECT_EQ(i, std::numeric_limits<std::int32_t>::min());
}

TEST(ListInput, FieldReadReportsEndWithoutError) {
  std::string a = "a", b = "b";
  // The same shortage that read_list_internal throws for is only reported here, and items filled
  // before the end keep their new values.
  EXPECT_EQ(read_list_field("Atoms", {ListItem::text(a, 10), ListItem::text(b, 10)}, InputPlace{"c", 1}),
            ReadStatus::end_of_file);
  EXPECT_EQ(trim_right(a), "Atoms");
}

TEST(RecordStream, RecordsDropTheLineEnd) {
  // Mixes a two-character line end with a last line that has none; both records come out without
  // line-end characters.
  std::istringstream in("one\r\ntwo");
  RecordStream s(in, "f");
  std::string r;
  ASSERT_TRUE(s.read_record(r));
  EXPECT_EQ(r, "one");
  ASSERT_TRUE(s.read_record(r));
  EXPECT_EQ(r, "two");
  EXPECT_FALSE(s.read_record(r));
  // The failed read at the end did not advance the line number.
  EXPECT_EQ(s.line_number(), 2);
}

}  // namespace
}  // namespace kelbrix::records
