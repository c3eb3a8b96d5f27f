#include "records/clean_result.h"

#include <string>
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

void recordStop(CleanResult& result, const StoppedWork& stopped) {
    if (!stopped.leftSomething()) return;
    std::string left;
    if (stopped.targetsInterrupted > 0) {
        left = std::to_string(stopped.targetsInterrupted) + " hedef yarıda kaldı";
        if (stopped.filesNotMoved > 0) {
            left += " (" + std::to_string(stopped.filesNotMoved) + " dosya taşınmadan yerinde kaldı)";
        }
    }
    if (stopped.targetsNotStarted > 0) {
        if (!left.empty()) left += ", ";
        left += std::to_string(stopped.targetsNotStarted) + " hedef işlenmedi";
    }
    result.ok = false;
    result.partial = true;
    result.warnings.push_back("Temizlik kullanıcı isteğiyle durduruldu; " + left + ".");
}

}  // namespace tidora
