#pragma once

#include "cleaner/app.h"
#include "cleaner/dispatcher.h"

namespace tidora {

// Registers every bound operation of app under its own name.
void registerOperations(Dispatcher& dispatcher, App& app);

}  // namespace tidora
