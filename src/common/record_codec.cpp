#include "common/record_codec.h"

#include "common/case_folding.h"

namespace tidora {

std::string recordFaultPath(const RecordFault& fault) {
    std::string path;
    for (const RecordPathStep& step : fault.path) {
        if (step.key.empty()) {
            path += "[" + std::to_string(step.index) + "]";
        } else {
            if (!path.empty()) path += ".";
            path += step.key;
        }
    }
    return path;
}

std::vector<std::string> recordFaultKeys(const RecordFault& fault) {
    std::vector<std::string> keys;
    for (const RecordPathStep& step : fault.path) {
        if (!step.key.empty()) keys.push_back(step.key);
    }
    return keys;
}

bool matchesRecordKey(std::string_view given, std::string_view key, KeyCase keyCase) {
    return given == key || (keyCase == KeyCase::Folded && equalFold(given, key));
}

const Json* findRecordKey(const Json& object, std::string_view key, KeyCase keyCase) {
    if (const auto exact = object.find(key); exact != object.end()) return &*exact;
    if (keyCase == KeyCase::Exact) return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (equalFold(it.key(), key)) return &it.value();
    }
    return nullptr;
}

}  // namespace tidora
