#include "ScreenReaderClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTimer>

namespace testsupport {

using nlohmann::json;

ScreenReaderClient::ScreenReaderClient(const QString& program, qint64 pid) {
    auto env = QProcessEnvironment::systemEnvironment();
    // The reader leaves by _Exit as its input closes; libatspi's own caches
    // would otherwise read as leaks.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    reader_.setProcessEnvironment(env);
    reader_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader_.start(program, {QString::number(pid)});
    if (!reader_.waitForStarted(10000)) {
        error_ = "the screen reader did not start: " + reader_.errorString().toStdString();
        return;
    }
    const auto first =
        await([](const json& line) { return line.contains("ready") || line.contains("error"); }, 60000);
    if (!first)
        error_ = "the screen reader said nothing within a minute";
    else if (first->contains("error"))
        error_ = first->at("error").get<std::string>();
}

ScreenReaderClient::~ScreenReaderClient() {
    if (reader_.state() == QProcess::NotRunning) return;
    reader_.closeWriteChannel();
    if (!reader_.waitForFinished(5000)) {
        reader_.kill();
        reader_.waitForFinished(5000);
    }
}

std::optional<json> ScreenReaderClient::await(const std::function<bool(const json&)>& wanted, int ms) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below now and then, so that the time limit is kept
    // when nothing else comes.
    QTimer tick;
    tick.start(50);
    while (clock.elapsed() < ms) {
        buffer_ += reader_.readAllStandardOutput();
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            json said = json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
            if (said.is_discarded()) continue;
            if (said.contains("event")) {
                events_.push_back(std::move(said));
                continue;
            }
            if (said.contains("elsewhere")) {
                elsewhere_.push_back(std::move(said));
                continue;
            }
            if (wanted(said)) return said;
        }
        if (reader_.state() == QProcess::NotRunning) return std::nullopt;
        // This process's own bridge answers the reader's calls from this
        // loop, so the wait is for whatever comes first: the reader's next
        // line, one of its calls or the tick below. (Waiting on the reader's
        // output alone held each of its calls until that wait ran out.)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return std::nullopt;
}

bool ScreenReaderClient::sync() {
    if (!error_.empty()) return false;
    const std::string token = std::to_string(++syncs_);
    reader_.write(("sync " + token + "\n").c_str());
    return await([&](const json& line) { return line.value("sync", std::string()) == token; }, 60000)
        .has_value();
}

std::vector<json> ScreenReaderClient::takeEvents() {
    std::vector<json> out;
    out.swap(events_);
    return out;
}

std::vector<json> ScreenReaderClient::takeElsewhere() {
    std::vector<json> out;
    out.swap(elsewhere_);
    return out;
}

std::optional<json> ScreenReaderClient::applications() {
    if (!error_.empty()) return std::nullopt;
    reader_.write("apps\n");
    auto said = await([](const json& line) { return line.contains("apps"); }, 60000);
    if (!said) return std::nullopt;
    return said->at("apps");
}

std::optional<json> ScreenReaderClient::tree() {
    if (!error_.empty()) return std::nullopt;
    reader_.write("tree\n");
    auto said = await([](const json& line) { return line.contains("tree"); }, 120000);
    if (!said) return std::nullopt;
    return said->at("tree");
}

bool ScreenReaderClient::has(const json& node, const char* state) {
    const auto found = node.find("states");
    if (found == node.end()) return false;
    for (const auto& each : *found)
        if (each == state) return true;
    return false;
}

std::vector<const json*> ScreenReaderClient::all(const json& root,
                                                 const std::function<bool(const json&)>& match) {
    std::vector<const json*> out;
    std::vector<const json*> stack{&root};
    while (!stack.empty()) {
        const json* node = stack.back();
        stack.pop_back();
        if (match(*node)) out.push_back(node);
        if (const auto children = node->find("children"); children != node->end())
            for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back(&*it);
    }
    return out;
}

}  // namespace testsupport
