// The list a run's messages are kept in: what it holds across its pieces, and
// that a list moved from is empty and can be used again.

#include "stats/piece_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace stats {
namespace {

using List = PieceList<std::string, 4>;

List Counted(int n) {
  List list;
  for (int i = 0; i < n; ++i) list.emplace_back(std::to_string(i));
  return list;
}

// Sizes on both sides of a piece's end: every item where it was put, in order.
TEST(PieceList, HoldsItsItemsAcrossPieces) {
  for (int n : {0, 1, 3, 4, 5, 8, 9, 33}) {
    SCOPED_TRACE(n);
    List list = Counted(n);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(list.empty(), n == 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], std::to_string(i));
    if (n > 0) {
      EXPECT_EQ(list.back(), std::to_string(n - 1));
    }
    int next = 0;
    for (const std::string& item : list) EXPECT_EQ(item, std::to_string(next++));
    EXPECT_EQ(next, n);
    EXPECT_EQ(std::ranges::count_if(list, [](const std::string& s) { return s.size() == 1; }),
              std::min(n, 10));

    const List copy = list;  // a copy of its own
    list = List{"x"};
    EXPECT_EQ(copy.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "x");
  }
}

// Moved from, a list is empty and takes new items; cleared, likewise.
TEST(PieceList, MovedFromOrClearedItStartsAgain) {
  List list = Counted(6);
  List taken = std::move(list);
  EXPECT_EQ(taken.size(), 6u);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): what a move leaves
  list.emplace_back("again");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "again");

  taken = std::move(list);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move)
  taken.clear();
  EXPECT_TRUE(taken.empty());
  taken.emplace_back("new");
  EXPECT_EQ(taken.back(), "new");
}

}  // namespace
}  // namespace stats
