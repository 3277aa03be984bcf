// What became of one file: the run decides it once, as one record, and each
// output (text lines, JSON records) renders that record in its own form.
// Nothing here decides or tells anything.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/stream_conversion.h"
#include "files/replace.h"
#include "rules/repository_rules.h"

namespace lorvex::cli {

struct FileResult {
  enum class Fate {
    // The rules leave it alone (`rule.why`); under --info it was read all
    // the same, and `report` tells what it holds.
    LeftAlone,
    // Rules that could not be read might have left it alone: it fails
    // untouched.
    RulesUnreadable,
    // Not looked at, because git normalizes what it stores (`normalizedBy`).
    StoredNormalized,
    // Read for --check or --info: `report` is what a conversion would do.
    Inspected,
    // A conversion wrote nothing to the file, or the filter passed its
    // input on: `report` tells why (unchanged, binary, data after the end).
    Kept,
    // Converted and replaced; `failure`, when set, is why the replacement
    // did not happen after all.
    Replaced,
    // Could not be read or converted: `failure`.
    Failed,
  };

  std::string path;
  Fate fate = Fate::Failed;
  rules::FileRule rule;
  TextReport report;
  // The first bytes, whose signature names the kind of a binary file.
  std::string head;
  rules::Origin normalizedBy;
  // What went wrong; with Kept, the removal of the temporary file.
  replace::Failure failure;
};

// What became of the files of a run over several, for its last line.
struct RunCounts {
  std::uint64_t converted = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t leftAlone = 0;  // by the rules, or as binary
  std::uint64_t failed = 0;
  std::uint64_t Files() const noexcept { return converted + unchanged + leftAlone + failed; }
};

}  // namespace lorvex::cli
