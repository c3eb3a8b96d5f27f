#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "records/records.h"

// Minimum ages the user sets per rule category. Its rules:
//   1. A category's minimum raises each of its rules' own minimum age to at
//      least that many days; a rule whose own minimum is longer keeps it.
//   2. Only the catalog's four categories take one; each at most once.
//   3. 0 days is no minimum of the user's, and is not stored.
//   4. A rule that cannot spare younger files (the Recycle Bin, a command
//      that empties a tool's whole cache) is withheld while its category's
//      minimum is above its own: never cleaned younger than the user said.
namespace tidora {

inline constexpr std::array<std::string_view, 4> kMinimumAgeCategories = {"Sistem", "Tarayıcı", "Uygulama",
                                                                           "Geliştirici"};

// The entry as it is stored, or the Turkish reason it cannot be one.
Result<CategoryMinimumAge> validCategoryMinimumAge(const CategoryMinimumAge& entry);
// The whole list (rule 2 included), without the 0-day entries.
Result<std::vector<CategoryMinimumAge>> validCategoryMinimumAges(const std::vector<CategoryMinimumAge>& entries);

// The rules with their minimum ages raised (rule 1), less those of rule 4.
std::vector<CleanRule> withCategoryMinimumAges(std::vector<CleanRule> rules,
                                               const std::vector<CategoryMinimumAge>& minimums);

}  // namespace tidora
