#pragma once

#include "service/app_service.h"
#include "service/dispatcher.h"

namespace tidora {

// Registers every bound operation of app under its own name.
void registerOperations(Dispatcher& dispatcher, App& app);

}  // namespace tidora
