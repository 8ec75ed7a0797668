/*
 * Lists the detected AI providers and, when asked, runs a test of one and turns its outcome into
 * the exit status. One runner serves both steps, and the listing comes first even when a test was
 * asked for.
 */
#include <memory>
#include <ostream>

#include <fmt/format.h>

#include "quillmere/app/CommandModes.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRoute.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

// --ai-status, and --ai-test <provider> [--model <name>]: one line per provider
// (id, status, version, path, tab-separated), then the test's line.
int CommandModes::aiStatus(const StartUp& start) {
    stillbrook::AIRunner runner(std::make_shared<stillbrook::CurlTransport>(300), 2, nullptr,
                                stillbrook::AILocator::shared());
    for (const auto& status : runner.detect(true)) {
        start.out << status.provider << '\t' << stillbrook::AIRoute::statusLine(status) << '\t'
                  << status.version.value_or("") << '\t' << status.path.value_or("") << std::endl;
    }
    auto provider = optionValue(start.args, "--ai-test");
    // Without --ai-test the listing alone is the answer: status 0, whatever it says about the
    // providers.
    if (!provider) return 0;
    auto result = runner.test(*provider, optionValue(start.args, "--model"), 120);
    start.out << "test " << *provider << ": " << (result.ok ? "ok" : "failed") << " in "
              << fmt::format("{:.1f}", result.seconds) << " s: " << result.text << std::endl;
    return result.ok ? 0 : 1;
}

}  // namespace quillmere
