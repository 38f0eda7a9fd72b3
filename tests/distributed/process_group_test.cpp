// Runs under mpirun on 2 and 3 processes (tests/distributed/CMakeLists.txt):
// every process checks the result it got, so a wrong result on any rank
// fails the run, and a collective that one rank misses makes it time out.
#include "distributed/process_group.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelbrix {
namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Partials whose sum depends on the order of the additions: the first three
// give three different sums for the three ways of grouping them, then large
// values that cancel, with small ones lost or kept by rounding on the way.
double partial_of(int rank) {
  constexpr double kPartials[] = {-0.07, 0.007, 1.0, 1e16, 3.0, -1e16, 0.1};
  return kPartials[rank % 7] * (1.0 + rank / 7);
}

double serial_sum(int count, double (*value)(int)) {
  double sum = value(0);
  for (int rank = 1; rank < count; ++rank) sum += value(rank);
  return sum;
}

TEST(ProcessGroup, OrderedSumHasTheBitsOfTheSerialSumInRankOrder) {
  const ProcessGroup group = ProcessGroup::world();
  const double sum = group.ordered_sum(partial_of(group.rank()));
  EXPECT_EQ(bits(sum), bits(serial_sum(group.size(), partial_of)));
  if (group.size() == 3) {
    // The partials do tell any other order of the additions from rank order.
    const double p0 = partial_of(0), p1 = partial_of(1), p2 = partial_of(2);
    EXPECT_NE(bits((p0 + p2) + p1), bits(sum));
    EXPECT_NE(bits(p0 + (p1 + p2)), bits(sum));
  }
}

TEST(ProcessGroup, OrderedSumOfComponentsAddsEachInRankOrder) {
  const ProcessGroup group = ProcessGroup::world();
  const int rank = group.rank();
  const std::vector<double> partials = {partial_of(rank), partial_of(rank + 1), -0.0, rank == 0 ? -0.0 : 0.0};
  const std::vector<double> sums = group.ordered_sum(partials);
  ASSERT_EQ(sums.size(), partials.size());
  EXPECT_EQ(bits(sums[0]), bits(serial_sum(group.size(), partial_of)));
  EXPECT_EQ(bits(sums[1]), bits(serial_sum(group.size(), [](int r) { return partial_of(r + 1); })));
  EXPECT_EQ(bits(sums[2]), bits(-0.0)) << "a sum of negative zeros is negative";
  EXPECT_EQ(bits(sums[3]), bits(0.0));
  EXPECT_TRUE(group.ordered_sum(std::vector<double>{}).empty());
}

struct MaxCase {
  const char* name;
  double (*value)(int rank, int size);
  double (*expected)(int size);  // compared by bits
};

class ProcessGroupMax : public testing::TestWithParam<MaxCase> {};

TEST_P(ProcessGroupMax, IsTheSameOnEveryProcess) {
  const ProcessGroup group = ProcessGroup::world();
  const double largest = group.max(GetParam().value(group.rank(), group.size()));
  EXPECT_EQ(bits(largest), bits(GetParam().expected(group.size())));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const MaxCase kMaxCases[] = {
    {"OnTheLastRank", [](int r, int) { return r * 1.5 - 10.0; }, [](int s) { return (s - 1) * 1.5 - 10.0; }},
    {"OnRankZero", [](int r, int) { return r == 0 ? kInf : -kInf; }, [](int) { return kInf; }},
    {"NaNOnTheLastRankWins", [](int r, int s) { return r == s - 1 ? kNaN : kInf; }, [](int) { return kNaN; }},
    {"NaNOnRankZeroWins", [](int r, int) { return r == 0 ? kNaN : 1.0; }, [](int) { return kNaN; }},
    {"NegativeZeroOfRankZeroKept", [](int r, int) { return r == 0 ? -0.0 : 0.0; }, [](int) { return -0.0; }},
    {"PositiveZeroOfRankZeroKept", [](int r, int) { return r == 0 ? 0.0 : -0.0; }, [](int) { return 0.0; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProcessGroupMax, testing::ValuesIn(kMaxCases),
                         [](const testing::TestParamInfo<MaxCase>& info) { return std::string(info.param.name); });

TEST(ProcessGroup, BroadcastGivesRankZerosTextToEveryProcess) {
  const ProcessGroup group = ProcessGroup::world();
  // Zero bytes inside, and long enough to pass any eager-send limit.
  std::string text = std::string("pair_coeff\0 * *", 15) + std::string(1 << 20, 'x');
  const std::string sent = group.rank() == 0 ? text : "other rank " + std::to_string(group.rank());
  EXPECT_EQ(group.broadcast(sent), text);
  EXPECT_EQ(group.broadcast(group.rank() == 0 ? std::string() : std::string("not empty")), "");
  const std::byte raw[] = {std::byte{0xff}, std::byte{0}, std::byte{0x7f}};
  const std::vector<std::byte> bytes = group.broadcast(group.rank() == 0 ? std::span<const std::byte>(raw)
                                                                         : std::span<const std::byte>());
  EXPECT_EQ(bytes, std::vector<std::byte>(std::begin(raw), std::end(raw)));
}

struct AgreementCase {
  const char* name;
  std::set<int> (*failing)(int size);  // the ranks that meet bad input
  int (*reporter)(int size);           // the rank whose message every process gets; -1: no failure
};

std::set<int> ranks_from(int first, int size) {
  std::set<int> ranks;
  for (int rank = first; rank < size; ++rank) ranks.insert(rank);
  return ranks;
}

class FailureAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(FailureAgreement, EveryProcessLearnsTheFailureOfTheLowestFailingRank) {
  const ProcessGroup group = ProcessGroup::world();
  const std::set<int> failing = GetParam().failing(group.size());
  std::optional<std::string> own;
  if (failing.count(group.rank())) own = "in.run line " + std::to_string(group.rank() + 1) + ": bad atom";
  const std::optional<AgreedFailure> agreed = group.agree_on_failure(own);
  const int reporter = GetParam().reporter(group.size());
  if (reporter < 0) {
    EXPECT_FALSE(agreed.has_value());
  } else {
    ASSERT_TRUE(agreed.has_value());
    EXPECT_EQ(agreed->rank, reporter);
    EXPECT_EQ(agreed->message, "in.run line " + std::to_string(reporter + 1) + ": bad atom");
  }
  // The group goes on working after an agreement: none is left in a collective.
  EXPECT_EQ(group.ordered_sum(1.0), group.size());
}

const AgreementCase kAgreementCases[] = {
    {"NoneFails", [](int) { return std::set<int>{}; }, [](int) { return -1; }},
    {"OnlyTheLastRank", [](int s) { return std::set<int>{s - 1}; }, [](int s) { return s - 1; }},
    {"OnlyRankZero", [](int) { return std::set<int>{0}; }, [](int) { return 0; }},
    {"AllRanks", [](int s) { return ranks_from(0, s); }, [](int) { return 0; }},
    {"AllButRankZero", [](int s) { return ranks_from(1, s); }, [](int) { return 1; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailureAgreement, testing::ValuesIn(kAgreementCases),
                         [](const testing::TestParamInfo<AgreementCase>& info) {
                           return std::string(info.param.name);
                         });

// Process r sends process t a block of (r + t) % 3 values that name both
// ends and the place in the block, empty blocks included.
std::vector<double> block(int from, int to) {
  std::vector<double> values;
  for (int k = 0; k < (from + to) % 3; ++k) values.push_back(1000.0 * from + 10.0 * to + k);
  return values;
}

TEST(ProcessGroup, ExchangeDeliversEveryBlockIndexedBySender) {
  const ProcessGroup group = ProcessGroup::world();
  std::vector<std::vector<double>> outgoing;
  for (int to = 0; to < group.size(); ++to) outgoing.push_back(block(group.rank(), to));
  const std::vector<std::vector<double>> received = group.exchange(outgoing);
  ASSERT_EQ(received.size(), static_cast<std::size_t>(group.size()));
  for (int from = 0; from < group.size(); ++from) {
    EXPECT_EQ(received[static_cast<std::size_t>(from)], block(from, group.rank())) << "from " << from;
  }
}

TEST(ProcessGroup, GatherToFirstConcatenatesInRankOrder) {
  const ProcessGroup group = ProcessGroup::world();
  const std::vector<double> own = block(group.rank(), 1);
  const std::vector<double> all = group.gather_to_first(own);
  std::vector<double> expected;
  if (group.reports()) {
    for (int from = 0; from < group.size(); ++from) {
      const std::vector<double> b = block(from, 1);
      expected.insert(expected.end(), b.begin(), b.end());
    }
  }
  EXPECT_EQ(all, expected);
}

// Texts of different lengths, rank 1's empty: rank 0 gets each by its rank,
// the others nothing.
TEST(ProcessGroup, GatherTextToFirstGivesEachProcesssTextByRank) {
  const ProcessGroup group = ProcessGroup::world();
  auto text_of = [](int rank) {
    if (rank == 1) return std::string();
    return std::string(static_cast<std::size_t>(rank + 1), static_cast<char>('a' + rank)) + "\n";
  };
  const std::vector<std::string> all = group.gather_text_to_first(text_of(group.rank()));
  std::vector<std::string> expected;
  if (group.reports()) {
    for (int from = 0; from < group.size(); ++from) expected.push_back(text_of(from));
  }
  EXPECT_EQ(all, expected);
}

// Blocks of different lengths, one empty: every process gets all of them.
TEST(ProcessGroup, GatherToAllConcatenatesInRankOrderEverywhere) {
  const ProcessGroup group = ProcessGroup::world();
  const std::vector<double> own = group.rank() == 1 ? std::vector<double>{} : block(group.rank(), 1);
  std::vector<double> expected;
  for (int from = 0; from < group.size(); ++from) {
    if (from == 1) continue;
    const std::vector<double> b = block(from, 1);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(group.gather_to_all(own), expected);
}

}  // namespace
}  // namespace kelbrix

int main(int argc, char** argv) {
  const kelbrix::MpiSession session(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
