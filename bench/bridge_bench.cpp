// Round trips of GetDashboard through the page bridge over loopback, natively
// against the fake system (a standard profile, an empty history): what a page
// call costs beyond the operation itself.
//
//   tidora_bridge_bench [calls]     prints min, median and max in milliseconds
#define CPPHTTPLIB_TCP_NODELAY true  // as browsers do
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/bridge_server.h"
#include "os/fake/fake_os.h"
#include "service/app_service.h"
#include "service/bound_operations.h"

int main(int argc, char** argv) {
    using namespace tidora;
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    os::FakeOs os;
    os.createStandardProfile();
    const Logger log(os, [](std::string_view) {});
    App app(os, log);
    Dispatcher dispatcher;
    registerOperations(dispatcher, app);
    app.startup();

    bridge::BridgeServer server(4);
    const auto port = server.bindLoopback();
    if (!port) return std::fprintf(stderr, "%s\n", port.error().text().c_str()), 1;
    bridge::Bridge bridge(*port, {}, dispatcher, os, os, bridge::CaptionButtons::Page);
    server.serve(bridge);

    const std::string origin = "http://127.0.0.1:" + std::to_string(*port);
    httplib::Client client("127.0.0.1", *port);
    client.set_keep_alive(true);
    const auto session = client.Post("/session", {{"Origin", origin}},
                                     R"({"nonce":")" + bridge.issueNonce().value() + "\"}", "application/json");
    if (!session || session->status != 200) return std::fprintf(stderr, "no session\n"), 1;
    const std::string secret = parseJson(session->body).value()["secret"].get<std::string>();
    const httplib::Headers headers{{"Origin", origin}, {"X-Zenvora-Session", secret}};

    std::vector<double> ms;
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = client.Post("/api/GetDashboard", headers, "[]", "application/json");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!reply || reply->body.find("\"result\"") == std::string::npos) return std::fprintf(stderr, "failed\n"), 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("GetDashboard through the bridge, %d calls: min %.3f ms, median %.3f ms, max %.3f ms\n", calls,
                ms.front(), ms[ms.size() / 2], ms.back());
    server.stop();
    app.shutdown();
    return 0;
}
