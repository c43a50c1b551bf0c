#pragma once
// The practice's set-up: how many doctors it has, the percentage of the shared expenses they
// bear alike, and their names.
#include <cstdint>
#include <string>

#include "model/numbered_list.h"

namespace partshare {

inline constexpr int kMostDoctors = 9;

struct PracticeSettings {
  std::int16_t DoctorCount = 0;
  double EqualSharePercent = 0;
  NumberedList<std::string> DoctorNames;
};

}  // namespace partshare
