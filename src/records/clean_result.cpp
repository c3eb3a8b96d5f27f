#include "records/clean_result.h"

#include <utility>

namespace tidora {

void recordAction(CleanResult& result, ActionResult action) {
    if (!action.ok) {
        result.ok = false;
        result.partial = true;
        result.warnings.push_back(action.name + (action.message.empty() ? " başarısız oldu." : ": " + action.message));
    }
    result.actions.push_back(std::move(action));
}

}  // namespace tidora
