#include "catalog/category_minimum_ages.h"

#include <algorithm>
#include <string>

namespace tidora {

Result<CategoryMinimumAge> validCategoryMinimumAge(const CategoryMinimumAge& entry) {
    if (std::find(kMinimumAgeCategories.begin(), kMinimumAgeCategories.end(), entry.category) ==
        kMinimumAgeCategories.end()) {
        return fail("en az yaş ayarı bilinmeyen bir kategori için verildi: " + entry.category);
    }
    if (entry.days < 0 || entry.days > kMaxCategoryMinimumAgeDays) {
        return fail("en az yaş 0 (kapalı) ile " + std::to_string(kMaxCategoryMinimumAgeDays) +
                    " gün arasında olmalı: " + std::to_string(entry.days));
    }
    return entry;
}

Result<std::vector<CategoryMinimumAge>> validCategoryMinimumAges(const std::vector<CategoryMinimumAge>& entries) {
    std::vector<CategoryMinimumAge> kept;
    std::vector<std::string> seen;
    for (const CategoryMinimumAge& entry : entries) {
        auto valid = validCategoryMinimumAge(entry);
        if (!valid) return valid.error();
        if (std::find(seen.begin(), seen.end(), entry.category) != seen.end()) {
            return fail("en az yaş ayarı bir kategori için iki kez verildi: " + entry.category);
        }
        seen.push_back(entry.category);
        if (valid->days > 0) kept.push_back(std::move(*valid));
    }
    return kept;
}

std::vector<CleanRule> withCategoryMinimumAges(std::vector<CleanRule> rules,
                                               const std::vector<CategoryMinimumAge>& minimums) {
    std::vector<CleanRule> kept;
    kept.reserve(rules.size());
    for (CleanRule& rule : rules) {
        std::int64_t hours = rule.minAgeHours;
        for (const CategoryMinimumAge& minimum : minimums) {
            if (minimum.category == rule.category) hours = std::max(hours, minimum.days * 24);
        }
        // Only a rule that deletes file by file can spare the younger files;
        // the others (Recycle Bin, a tool's own cache command) are withheld.
        if (hours > rule.minAgeHours && rule.handler != RuleHandler::Filesystem) continue;
        if (hours > rule.minAgeHours) rule.minAgeRaised = true;
        rule.minAgeHours = hours;
        kept.push_back(std::move(rule));
    }
    return kept;
}

}  // namespace tidora
