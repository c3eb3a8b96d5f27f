// Compiled by the must-use checks, never linked: dropping a Result or a Status
// must not compile, and a discard that says so must.
#include "common/error.h"

namespace tidora {

Status remove();
Result<int> count();

void dropped() {
#ifdef TIDORA_DROP_STATUS
    remove();
#endif
#ifdef TIDORA_DROP_RESULT
    count();
#endif
    // Meant: nothing to do about a failure here.
    (void)remove();
    (void)count();
}

}  // namespace tidora
