#include "convert/pieces.hpp"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

#include "test_support.hpp"

namespace kalvo::testing {
namespace {

// How many pieces a file is cut into: none below the size the caller allows,
// never more than eight, at least one.
TEST(Pieces, CountFollowsSizeAndCaller) {
  const struct {
    std::size_t size;
    Pieces pieces;
    unsigned expected;
  } cases[] = {
      {Pieces::kCutFrom - 1, {8}, 1},
      {Pieces::kCutFrom, {8}, 8},
      {Pieces::kCutFrom, {1}, 1},
      {Pieces::kCutFrom, {0}, 1},
      {Pieces::kCutFrom, {64}, 8},
      {0, {3, 0}, 3},
      {5, {1, 0}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pieces_for(c.size, c.pieces), c.expected) << c.size << ' ' << c.pieces.most;
}

// The pieces' join is taken where every piece ran and the join accepts them;
// else, or where the file is not cut, the whole file is converted in one piece.
TEST(Pieces, RunJoinOrFallBackToOnePiece) {
  const struct {
    const char* name;
    Pieces pieces;
    unsigned cut_into;
    int throwing_piece;  // -1: none
    bool join_accepts;
    std::string expected;
  } cases[] = {
      {"joined", {4, 0}, 3, -1, true, "joined 3"},
      {"one piece asked", {1, 0}, 3, -1, true, "whole"},
      {"too small to cut", {4}, 3, -1, true, "whole"},
      {"cut into one", {4, 0}, 1, -1, true, "whole"},
      {"first piece throws", {4, 0}, 3, 0, true, "whole"},
      {"other piece throws", {4, 0}, 3, 2, true, "whole"},
      {"join refuses", {4, 0}, 3, -1, false, "whole"},
  };
  for (const auto& c : cases) {
    std::atomic<unsigned> ran{0};
    unsigned asked = 0;
    const std::string got = convert_in_pieces(
        100, c.pieces,
        [&](unsigned wanted) {
          asked = wanted;
          return c.cut_into;
        },
        [&](unsigned k) {
          ++ran;
          if (static_cast<int>(k) == c.throwing_piece) throw std::runtime_error("piece");
        },
        [&](unsigned count) -> std::optional<std::string> {
          if (!c.join_accepts) return std::nullopt;
          return "joined " + std::to_string(count);
        },
        [] { return std::string("whole"); });
    EXPECT_EQ(got, c.expected) << c.name;
    if (asked > 1 && c.cut_into > 1) {
      EXPECT_EQ(ran.load(), c.cut_into) << c.name;
    }
    if (c.expected == "joined 3") {
      EXPECT_EQ(asked, 4u);
    }
  }
}

}  // namespace
}  // namespace kalvo::testing
