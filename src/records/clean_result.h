#pragma once

#include <cstdint>

#include "records/records.h"

namespace tidora {

// Appends an action; a failed one marks the result failed and partial and
// adds "<name>: <message>" (or "<name> başarısız oldu.") to its warnings.
void recordAction(CleanResult& result, ActionResult action);

// What a clean stopped by its user left undone: targets stopped halfway
// (and the files they had taken for the quarantine and left in place), and
// targets never started.
struct StoppedWork {
    std::int64_t targetsInterrupted = 0;
    std::int64_t filesNotMoved = 0;
    std::int64_t targetsNotStarted = 0;

    bool leftSomething() const { return targetsInterrupted > 0 || targetsNotStarted > 0; }
};

// Marks a clean that stopped with work left as not done: ok false, partial,
// and a last warning that says what was left, such as "Temizlik kullanıcı
// isteğiyle durduruldu; 1 hedef yarıda kaldı (40 dosya taşınmadan yerinde
// kaldı), 3 hedef işlenmedi.". A stop that left nothing changes nothing.
void recordStop(CleanResult& result, const StoppedWork& stopped);

}  // namespace tidora
