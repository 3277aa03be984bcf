// Keeps the messages a conversion shows, for the test to look at.
#pragma once

#include <vector>

#include "conversion/convert_file.h"

namespace lorvex::test {

class RecordedMessages final : public ConversionMessages {
 public:
  void ShowPlainMessage(ConversionMessage message) override { shown.push_back(message); }
  std::vector<ConversionMessage> shown;
};

}  // namespace lorvex::test
