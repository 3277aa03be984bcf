/*
 * Opens each match on the thread's one table by raising a generation number, which voids all older
 * stamps. A new Scope therefore ends the use of the previous one on that thread.
 */
#include "rules/match_memo.h"

#include <algorithm>

namespace lorvex::rules {

MatchMemo& MatchMemo::Current() {
  thread_local MatchMemo memo;
  return memo;
}

MatchMemo::Scope::Scope(std::size_t rows, std::size_t columns) : memo_(Current()) {
  MatchMemo& memo = memo_;
  const std::size_t cells = rows * columns;
  if (memo.stamps_.size() < cells) memo.stamps_.resize(std::max(cells, memo.stamps_.size() * 2));
  memo.columns_ = columns;
  if (++memo.generation_ == 0) {
    // After 2^32 matches the stamps wrap: start the table afresh.
    std::fill(memo.stamps_.begin(), memo.stamps_.end(), 0);
    // New and cleared cells hold 0, so generation 0 would read as failed everywhere.
    memo.generation_ = 1;
  }
}

}  // namespace lorvex::rules
