// The picture of a player's first days: the characters owned at each day's end, in all and by the
// way they came (cards, 500-token purchases, the daily reward, the gift, secret missions,
// legendary videos), summed over the players. A 1200 x 600 PNG.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/lifetime.h"

namespace rotunda::sim {

// `byDay` as SumByDay gives it; `players` owned one character each before day 1. False with
// `*error` saying why (no days, a file that cannot be written); `error` may be null.
bool WriteCollectionPlot(const std::vector<DayLine>& byDay, int players,
                         const std::filesystem::path& png, std::string* error);

}  // namespace rotunda::sim
