#include "elevation/elevated_worker.h"

#include <algorithm>

#include "catalog/category_minimum_ages.h"
#include "catalog/keep_list.h"
#include "catalog/rules.h"
#include "clean/clean_run.h"
#include "elevation/elevated_messages.h"

namespace tidora {
namespace {

bool isHexToken(std::string_view token) {
    return token.size() == 2 * kElevatedPipeTokenRandomBytes && std::ranges::all_of(token, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace

Status validateElevatedCleanRequest(const std::vector<CleanRule>& rules, const CleanRequest& request) {
    bool adminWork = request.restorePoint || request.dism;
    bool normalWork = request.flushDns || request.storeCache;
    for (const CleanRule& rule : rules) (rule.requiresAdmin ? adminWork : normalWork) = true;
    if (adminWork && normalWork) {
        return fail(
            "güvenlik nedeniyle normal kullanıcı ve yönetici hedefleri aynı temizlik işleminde çalıştırılamaz; "
            "hedefleri ayrı ayrı çalıştırın");
    }
    if (!adminWork) return fail("yükseltilmiş yardımcı yalnızca açıkça yönetici yetkisi isteyen hedefleri çalıştırabilir");
    if (!request.allowElevation) return fail("yönetici yetkisi için kullanıcı izni bulunmuyor");
    if (request.quarantine) return fail("yükseltilmiş yardımcı kullanıcı-yazılabilir karantina kullanamaz");
    return {};
}

int writeElevatedFailure(os::PipeConnection& connection, const Error& error) {
    ElevatedPipeResult message;
    message.error = error.text();
    return writeElevatedJson(connection, toJson(message)) ? kWorkerRefused : kWorkerResultNotSent;
}

int runElevatedPipe(const os::Os& os, const os::Pipes& pipes, std::string_view pipeName, std::string_view token,
                    const ElevationLimits& limits, const os::RunningProcesses* processes) {
    // Before the hello nothing is reported: a refused start only exits.
    if (!isElevatedProcess(os) || !validElevatedPipeName(pipeName)) return kWorkerRefused;
    if (!isHexToken(token)) return kWorkerRefused;
    const auto connection = pipes.connectPipe(pipeName, limits.workerConnect);
    if (!connection) return kWorkerRefused;
    // The connection closes with `connection` on every way out.
    os::PipeConnection& pipe = **connection;
    // Whoever made a pipe of this name could have started us with it: only
    // this program's own process of the same user may hand work to an
    // elevated one, and a stranger gets not even the hello.
    const auto server = pipe.peerProcessId();
    if (!server || !os::runsThisProgramAsThisUser(os, *server)) return kWorkerRefused;
    if (!pipe.setDeadline(std::chrono::steady_clock::now() + limits.conversation)) return kWorkerRefused;
    if (!writeElevatedJson(pipe, toJson(ElevatedPipeHello{std::string(token)}))) return kWorkerRefused;
    const auto message = readElevatedJson<ElevatedPipeRequest>(pipe);
    if (!message) return kWorkerRefused;
    const CleanRequest& request = message->request;

    // A catalog of its own, built in this process: nothing of the parent's
    // state is trusted or shared. No plan is consumed here (the parent did)
    // and no history is written (the parent records the result).
    const auto catalog = buildRules(os);
    if (!catalog) {
        return writeElevatedFailure(pipe, failWrapped("güvenilir temizlik yolları başlatılamadı", catalog.error()).error());
    }
    // The parent's keep list can only withhold and its minimum ages can only
    // raise, so both are taken as sent.
    const auto rules = selectRulesForCleanRequest(
        withKeepList(withCategoryMinimumAges(*catalog, message->minimumAges), KeepList::build(os, message->keep)),
        request);
    if (!rules) return writeElevatedFailure(pipe, rules.error());
    if (auto valid = validateElevatedCleanRequest(*rules, request); !valid) {
        return writeElevatedFailure(pipe, valid.error());
    }
    // executeClean reports everything that goes wrong inside its result; its
    // only error, a rule selection that fails, was answered above, so the
    // exit code for a failed clean (kWorkerCleanFailed) does not arise here.
    ElevatedPipeResult result;
    result.result = executeClean(os, *rules, request, {}, processes);
    if (!writeElevatedJson(pipe, toJson(result))) return kWorkerResultNotSent;
    return kWorkerCleaned;
}

}  // namespace tidora
