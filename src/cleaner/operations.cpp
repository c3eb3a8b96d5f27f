#include "cleaner/operations.h"

namespace tidora {

void registerOperations(Dispatcher& dispatcher, App& app) {
    dispatcher.bind<>("BeginAnalysis", [&app] { app.BeginAnalysis(); });
    dispatcher.bind<>("CancelAnalysis", [&app] { app.CancelAnalysis(); });
}

}  // namespace tidora
