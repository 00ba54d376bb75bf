#pragma once
// Fixed, plausible day data around the live clock, for judging the board's layout and themes
// without a location, content files or network.

#include "src/data/provider.h"

namespace halvoro::data {

class SampleProvider final : public DataProvider {
 public:
  // The clock, weekday and civil date are live in the device zone; `ticker_text` is the ticker.
  DisplayData get(Moment now, std::string ticker_text) override;
};

}  // namespace halvoro::data
