// The states (pattern position, text position) a match has already proved
// hopeless, so that no matcher tries one twice: every match then takes time
// polynomial in the pattern and the text, whatever their stars. One table
// per thread, reused from match to match without clearing or allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvex::rules {

class MatchMemo {
 public:
  // One match: rows pattern positions, columns text positions.
  class Scope {
   public:
    Scope(std::size_t rows, std::size_t columns);
    ~Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // Handed down the search, so that no step looks up the thread's table.
    MatchMemo& Memo() const { return memo_; }

   private:
    MatchMemo& memo_;
  };

  static MatchMemo& Current();

  bool Failed(std::size_t row, std::size_t column) const {
    return stamps_[row * columns_ + column] == generation_;
  }
  void SetFailed(std::size_t row, std::size_t column) {
    stamps_[row * columns_ + column] = generation_;
  }

 private:
  std::vector<std::uint32_t> stamps_;
  std::size_t columns_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace lorvex::rules
