#pragma once

#include "records/records.h"

namespace tidora {

// Appends an action; a failed one marks the result failed and partial and
// adds "<name>: <message>" (or "<name> başarısız oldu.") to its warnings.
void recordAction(CleanResult& result, ActionResult action);

}  // namespace tidora
