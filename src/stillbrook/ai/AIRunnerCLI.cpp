/*
 * Runs a command-line AI tool as a child process and turns what it leaves behind into an answer
 * string or a thrown error. runCLIWith is the path through the rest: it checks the provider,
 * builds arguments and environment, spawns the tool in a throwaway folder, feeds it the prompt on
 * standard input and waits. The outcome is judged in a fixed order: cancellation, timeout, too
 * much output, then the tool's own result together with its exit status, and last the raw output.
 * While the child runs it is published in live->process, which is written under lock_.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/ProcessError.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/platform/Words.h"

namespace stillbrook {

namespace {

// The first 200 characters, trimmed of white space, then of . ! ; : and space.
std::string cleaned(const std::string& text) {
    // Callers put their own full stop after this text, so one left at the end would double: "Rate
    // limit hit." becomes "Rate limit hit". The cut comes first, so the result can be shorter than
    // 200 characters.
    return TextTools::trimChars(TextTools::trimWhitespace(AIText::prefixCharacters(text, 200)), ".!;: ");
}

// A private folder for one command-line run: mode 0700, under the user's
// runtime folder when there is one (it is private to the user), else under the
// temporary folder. Removed with everything in it when the run ends.
class WorkFolder {
public:
    WorkFolder() {
        std::vector<std::string> bases;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
            // A variable that names a missing path or a plain file is passed over, and the
            // temporary folder is then the first base.
            struct stat st {};
            if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) bases.emplace_back(runtime);
        }
        // The error_code form does not throw. One base is added here whatever happens, so the list
        // is not empty when bases.back() is used below.
        std::error_code ec;
        auto tmp = std::filesystem::temp_directory_path(ec);
        bases.push_back(ec ? std::string("/tmp") : tmp.string());
        // mkdir never follows or reuses an existing name: a clash picks a new one.
        for (const auto& base : bases) {
            // Four names are tried in each base, so with two bases up to eight mkdir calls are
            // made before giving up.
            for (int attempt = 0; attempt < 4; ++attempt) {
                std::string candidate = base + "/qm-ai-" + AIText::newUUID().substr(0, 8);
                if (::mkdir(candidate.c_str(), 0700) == 0) {
                    path_ = candidate;
                    return;
                }
            }
        }
        // Not reported here: starting the tool in it then fails with its own sentence.
        path_ = bases.back() + "/qm-ai-" + AIText::newUUID().substr(0, 8);
    }
    // Runs on a normal return and when an exception leaves the owner's scope. Errors are dropped,
    // since a destructor must not throw, and a path that was never created is no error for
    // remove_all.
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Two copies would both remove the same folder, the first while the second still needs it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What a tool left in its answer file. Only a regular file counts, opened
// without following a link and without waiting (a FIFO or a link to a device
// must not hang the run), and read up to a limit.
struct AnswerFile {
    // Unset when the file is missing, refused, unreadable or too large. An empty file gives an
    // empty string instead.
    std::optional<std::string> text;
    bool tooLarge = false;
};

AnswerFile readAnswerFile(const std::string& path, std::size_t limit) {
    AnswerFile answer;
    // O_NOFOLLOW applies to the last part of the path, O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile, and O_NOCTTY stops a terminal device from becoming the
    // controlling terminal.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return answer;
    struct stat st {};
    // Checks the open descriptor, not the path, so the file that is checked is the file that is
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return answer;
    }
    std::string text;
    std::vector<char> buffer(65536);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal can interrupt a read before any byte arrives; that is no failure, so the read
        // is tried again.
        if (n < 0 && errno == EINTR) continue;
        // A read error drops what was gathered so far, so half an answer is not taken for a whole
        // one.
        if (n < 0) {
            ::close(fd);
            return answer;
        }
        if (n == 0) break;
        // Tested before appending, so text never grows past the limit, and exactly the limit still
        // passes. With a limit of 100000 and 65536 bytes held, a read of 34464 is accepted and one
        // of 34465 sets tooLarge.
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            answer.tooLarge = true;
            ::close(fd);
            return answer;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    answer.text = std::move(text);
    return answer;
}

// Shared by the two places that can overflow: the captured output streams and Codex's answer file.
// The limit is shown in whole megabytes, rounded down by the integer division.
AIError tooMuchOutput(const std::string& provider) {
    return AIError(AIRunner::displayName(provider) + " printed more than " +
                   std::to_string(Subprocess::outputLimit / (1024 * 1024)) +
                   " MB and was stopped. Nothing was changed.");
}

}  // namespace

// Names that arguments() turns into one "features.<name>=false" setting each. The list is built
// once, on the first call, and the returned reference stays valid for the life of the program.
const std::vector<std::string>& AIRunner::codexFeaturesOff() {
    static const std::vector<std::string> list = {
        "shell_tool",
        "unified_exec",
        "browser_use",
        "browser_use_external",
        "computer_use",
        "in_app_browser",
        "apps",
        "plugins",
        "multi_agent",
        "image_generation",
        "hooks",
        "memories",
        "goals",
        "tool_suggest",
        "shell_snapshot",
        "skill_mcp_dependency_install",
        "tool_call_mcp_elicitation",
    };
    return list;
}

// Builds the arguments that follow the tool's path and throws AIError for a provider that has no
// command line here. runCLIWith calls it twice: once just for that refusal, then again with the
// real answer file.
std::vector<std::string> AIRunner::arguments(const std::string& provider,
                                             const std::optional<std::string>& model,
                                             const std::optional<std::string>& outFile,
                                             const std::vector<std::string>& images) {
    std::vector<std::string> args;
    bool hasModel = model && !model->empty();
    if (provider == "claude") {
        // The format chosen here has to match two other places: with images, runCLIWith sends the
        // line made by claudeImageInput and claudeStreamResult reads the output; without them the
        // prompt goes in as plain text and one JSON object comes back.
        if (images.empty()) {
            args = {"-p", "--output-format", "json"};
        } else {
            args = {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose"};
        }
        // These go with both formats. Flags and their values are separate entries, so their order
        // matters. The MCP configuration lists no servers.
        for (const char* a :
             {"--tools", "", "--strict-mcp-config", "--mcp-config", "{\"mcpServers\":{}}",
              "--setting-sources", "", "--disable-slash-commands", "--no-session-persistence"}) {
            args.emplace_back(a);
        }
        // Joined with "=" into one argument, so a model name that starts with a dash is still read
        // as the value.
        if (hasModel) args.push_back("--model=" + *model);
        return args;
    }
    if (provider == "codex") {
        args = {"exec",        "--skip-git-repo-check", "--sandbox",      "read-only",
                "--ephemeral", "--ignore-user-config",  "--ignore-rules", "--color",
                "never"};
        // Each name adds two arguments, for example "-c" and "features.shell_tool=false".
        for (const auto& feature : codexFeaturesOff()) {
            args.emplace_back("-c");
            args.push_back("features." + feature + "=false");
        }
        // Codex parses the part after "=" as TOML, which is why string values carry their own
        // quotes. The last entry takes the next argument as its value, so the file name must be
        // pushed straight after this loop.
        for (const char* a : {"-c", "mcp_servers={}", "-c", "web_search=\"disabled\"", "-c",
                              "history.persistence=\"none\"", "-c", "notify=[]", "--output-last-message"}) {
            args.emplace_back(a);
        }
        // The fallback serves the first call from runCLIWith, whose list is thrown away.
        args.push_back(outFile.value_or("/dev/null"));
        if (hasModel) args.push_back("--model=" + *model);
        for (const auto& image : images) {
            args.emplace_back("--image");
            args.push_back(image);
        }
        // The lone "-" makes Codex read the prompt from standard input, where runCLIWith writes
        // it.
        args.emplace_back("-");
        return args;
    }
    // runCLIWith lets this name through its provider check on purpose of this branch, so that the
    // user sees this sentence and not the one about a missing install.
    if (provider == "opencode") {
        throw AIError(platform::localWords(
            "OpenCode is no longer used: it can run commands on this Mac, and the prompts carry text from "
            "other apps' listings. Pick Claude Code, Codex or Ollama in Settings. Nothing was changed."));
    }
    // Any other name ends here, "ollama" included, because its requests go over HTTP in runOllama.
    throw AIError("Unknown AI provider " + provider);
}

// Starts from this process's environment, takes out what the tool must not see, then adds what it
// needs. The order matters: the key variables are erased before a saved key is written under the
// same name.
std::map<std::string, std::string> AIRunner::cliEnvironment(const std::string& toolPath,
                                                            const std::optional<std::string>& provider) {
    auto env = Subprocess::currentEnvironment();
    // A key inherited from the shell would otherwise reach the tool and could be used in place of
    // the sign-in or the saved key.
    for (const char* name :
         {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CODEX_API_KEY", "OPENAI_API_KEY"}) {
        env.erase(name);
    }
    // The program's own settings (database path, secrets file, fixed clock)
    // are none of the tool's business.
    for (auto it = env.begin(); it != env.end();) {
        if (it->first.starts_with("TESSARINE_") || it->first.starts_with("QUILLMERE_")) {
            // erase returns the next entry; stepping the erased iterator forward instead would be
            // undefined behaviour.
            it = env.erase(it);
        } else {
            ++it;
        }
    }
    // apiKey is a callback that may be unset. A missing or empty key adds no variable, which
    // leaves the tool to its own sign-in.
    if (provider && apiKey) {
        if (auto key = apiKey(*provider); key && !key->empty()) {
            if (*provider == "claude") env["ANTHROPIC_API_KEY"] = *key;
            if (*provider == "codex") env["CODEX_API_KEY"] = *key;
        }
    }
    env["PATH"] = locator_->environmentPATH(toolPath);
    // These three are filled in when absent and otherwise left as inherited. A variable that
    // exists but is empty counts as present.
    if (!env.count("HOME")) env["HOME"] = userHomeFolder();
    if (!env.count("USER")) env["USER"] = userAccountName();
    if (!env.count("LOGNAME")) env["LOGNAME"] = userAccountName();
    return env;
}

// Builds the standard input for a Claude Code run with images: one user message whose content is
// the prompt text followed by the images in the given order.
std::string AIRunner::claudeImageInput(const std::string& prompt, const std::vector<std::string>& images) {
    nlohmann::json content = nlohmann::json::array();
    content.push_back({{"type", "text"}, {"text", prompt}});
    for (const auto& image : images) {
        auto bytes = AIText::readFile(image);
        // An image that cannot be read is left out without an error, and the prompt still goes.
        if (!bytes) continue;
        std::string ext = TextTools::unicodeLower(std::filesystem::path(image).extension().string());
        // The type comes from the lower-cased extension, not from the contents: "a.PNG" gives
        // image/png, and every other extension gives image/jpeg.
        std::string media = ext == ".png" ? "image/png" : "image/jpeg";
        content.push_back(
            {{"type", "image"},
             {"source", {{"type", "base64"}, {"media_type", media}, {"data", AIText::base64(*bytes)}}}});
    }
    nlohmann::json message = {{"type", "user"}, {"message", {{"role", "user"}, {"content", content}}}};
    // The stream format takes one message per line, so the JSON is written without line breaks and
    // closed by one. Invalid UTF-8 is replaced, where the default handler would throw.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Searches from the last line back, because the result closes the stream after the progress
// messages. Lines that are not JSON objects of type "result" are skipped; if none fits, a default
// StreamResult comes back.
AIRunner::StreamResult AIRunner::claudeStreamResult(const std::string& output) {
    auto lines = AIText::splitLines(output);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // A failed parse becomes a discarded value, so the next line can turn away bad JSON and
        // non-objects in one test.
        auto value = JSON::parseOutside(*it).value_or(nlohmann::json::value_t::discarded);
        if (value.is_discarded() || !value.is_object()) continue;
        auto type = value.find("type");
        if (type == value.end() || !type->is_string() || type->get<std::string>() != "result") continue;
        StreamResult result;
        if (auto r = value.find("result"); r != value.end() && r->is_string())
            result.text = r->get<std::string>();
        if (auto e = value.find("is_error"); e != value.end() && e->is_boolean())
            result.isError = e->get<bool>();
        return result;
    }
    return {};
}

// Words a time limit for the timeout message. 1.4 gives "1 second", 90 gives "90 seconds" and 150
// gives "3 minutes", as 2.5 rounds up. Minutes start at 120 seconds, so the plural always fits.
std::string AIRunner::waitWords(double seconds) {
    if (seconds < 120) {
        double n = std::round(seconds);
        if (n < 2) return "1 second";
        return std::to_string(static_cast<long long>(n)) + " seconds";
    }
    return std::to_string(static_cast<long long>(std::round(seconds / 60))) + " minutes";
}

namespace {

// What the tool's own result format says, when its output has one.
struct ToolReading {
    // none means no result in the tool's own format was recognised. answer is meaningful with
    // Kind::answer, and error is set whenever kind is Kind::error, which runCLIWith relies on when
    // it dereferences it.
    enum class Kind { answer, error, none };
    Kind kind = Kind::none;
    std::string answer;
    std::optional<AIError> error;
};

// Codex's answer, from the file it was told to write (removed once read);
// none when it wrote nothing.
std::optional<std::string> takeAnswerFile(const std::string& provider, const std::string& answerFile) {
    // The file is removed before its reading is judged, so it is gone even when the size makes
    // this throw. An empty file counts as no answer.
    auto read = readAnswerFile(answerFile, Subprocess::outputLimit);
    std::error_code ec;
    std::filesystem::remove(answerFile, ec);
    if (read.tooLarge) throw tooMuchOutput(provider);
    if (read.text && !read.text->empty()) return decodeUTF8Lossy(std::move(*read.text));
    return std::nullopt;
}

// The answer or the error of the tool's own result: Codex's answer file,
// Claude Code's stream (with images) or its JSON result.
ToolReading readToolResult(const std::string& provider, const std::string& out,
                           const std::optional<std::string>& fileAnswer,
                           const std::vector<std::string>& images) {
    // Prefers the sentence plainError knows for this failure. Otherwise the detail is quoted:
    // "Overloaded." gives "Claude Code reported an error: Overloaded. Nothing was changed."
    auto claudeError = [&](const std::optional<std::string>& detail, const std::string& fallbackText) {
        if (auto sentence = AIRunner::plainError(provider, detail.value_or(fallbackText)))
            return AIError(*sentence);
        return AIError("Claude Code reported an error: " + cleaned(detail.value_or("no detail")) +
                       ". Nothing was changed.");
    };
    ToolReading reading;
    // Set for Codex alone, since no other provider is given an answer file.
    if (fileAnswer) {
        reading.kind = ToolReading::Kind::answer;
        reading.answer = *fileAnswer;
    } else if (provider == "claude" && !images.empty()) {
        auto stream = AIRunner::claudeStreamResult(out);
        if (stream.isError) {
            reading.kind = ToolReading::Kind::error;
            // Without a result text the whole output is searched for a known failure, while the
            // sentence below then says "no detail" and does not quote the stream.
            if (auto sentence = AIRunner::plainError(provider, stream.text.value_or(out))) {
                reading.error = AIError(*sentence);
            } else {
                reading.error =
                    AIError("Claude Code reported an error: " + cleaned(stream.text.value_or("no detail")) +
                            ". Nothing was changed.");
            }
        } else if (stream.text) {
            reading.kind = ToolReading::Kind::answer;
            reading.answer = *stream.text;
        }
    }
    // The normal route for a run without images. It is also a second chance for one with images
    // whose stream held no usable result, in case the tool printed a single JSON object.
    if (provider == "claude" && reading.kind == ToolReading::Kind::none) {
        auto value = JSON::parseOutside(out).value_or(nlohmann::json::value_t::discarded);
        if (!value.is_discarded() && value.is_object()) {
            auto isError = value.find("is_error");
            auto resultText = value.find("result");
            // The error flag is tested before the text, because a failed run puts its error
            // message in "result" too and it would pass for an answer.
            if (isError != value.end() && isError->is_boolean() && isError->get<bool>()) {
                reading.kind = ToolReading::Kind::error;
                std::optional<std::string> detail;
                if (resultText != value.end() && resultText->is_string())
                    detail = resultText->get<std::string>();
                reading.error = claudeError(detail, "no detail");
            } else if (resultText != value.end() && resultText->is_string()) {
                reading.kind = ToolReading::Kind::answer;
                reading.answer = resultText->get<std::string>();
            }
        }
    }
    return reading;
}

// A tool that ended with a non-zero status: its known failure, or its last
// line of errors, unless its output is its own result, which then counts.
void throwForFailedTool(const std::string& provider, int status, const std::string& out,
                        const std::string& err, const ToolReading& reading) {
    // A known failure wins even when the tool also gave an answer. If this function returns
    // normally, the reading stands and the caller goes on with it.
    if (auto sentence = AIRunner::plainError(provider, err + "\n" + out)) throw AIError(*sentence);
    // A failed tool's output counts only when it is the tool's own result;
    // anything else it printed (progress, half an answer) is no answer.
    if (out.empty() || reading.kind == ToolReading::Kind::none) {
        std::optional<std::string> lastLine;
        for (const auto& line : AIText::splitLines(err)) {
            // Keeps the last line that is not blank: "Loading", "No network." and an empty line
            // give ": No network". With nothing but blank lines and status 3 the detail is " (exit
            // 3)".
            if (!TextTools::trimWhitespace(line).empty()) lastLine = line;
        }
        std::string detail = lastLine ? ": " + cleaned(*lastLine) : " (exit " + std::to_string(status) + ")";
        throw AIError(AIRunner::displayName(provider) + " stopped with an error" + detail +
                      ". Nothing was changed.");
    }
}

}  // namespace

// Blocks until the tool ends, is stopped or times out. Returns the answer text, throws
// CancellationError for a stop and AIError with a sentence for the user otherwise. live must not
// be null.
std::string AIRunner::runCLIWith(const std::string& prompt, const std::string& provider,
                                 const std::optional<std::string>& model,
                                 const std::shared_ptr<LiveRun>& live, double timeout,
                                 const std::vector<std::string>& images, std::stop_token stop) {
    const auto& known = providers();
    if (std::find(known.begin(), known.end(), provider) == known.end() && provider != "opencode") {
        throw AIError(platform::localWords(
            displayName(provider) +
            " is not installed on this Mac. Pick Claude Code, Codex or Ollama in Settings. Nothing was "
            "changed."));
    }
    const bool isCodex = provider == "codex";
    // Refuses "opencode" (and "ollama") before any tool is looked for.
    arguments(provider, model, std::nullopt, images);

    auto tool = locator_->path(provider);
    if (!tool) {
        throw AIError(platform::localWords(
            displayName(provider) +
            " is not installed on this Mac. Settings → AI shows the install command. Nothing was changed."));
    }
    auto env = cliEnvironment(*tool, provider);

    // Serves as the child's working folder and holds Codex's answer file. It is removed when this
    // function is left, so the answer has to be in memory by then.
    WorkFolder folder;
    std::optional<std::string> answerFile;
    if (isCodex) answerFile = folder.path() + "/qm-codex-" + AIText::newUUID() + ".txt";
    auto args = arguments(provider, model, answerFile, images);

    // A stop that came while we prepared: nothing is started.
    if (stop.stop_requested()) throw CancellationError();
    std::shared_ptr<Subprocess> process;
    try {
        process = Subprocess::spawn(*tool, args, env, folder.path());
    } catch (const ProcessError& e) {
        // The caller reads a failed AI run: the same sentence as one.
        throw AIError(e.plainSentence());
    }
    {
        // The lock covers the assignment and not the run; held during run, it would block every
        // other user of lock_ until the tool ended.
        std::lock_guard guard(lock_);
        live->process = process;
    }
    // The prompt goes to the child as it is, without a copy.
    std::string imageInput;
    // input is a view and owns nothing, so imageInput is declared outside the branch to stay alive
    // until run returns.
    std::string_view input = prompt;
    if (provider == "claude" && !images.empty()) {
        imageInput = claudeImageInput(prompt, images);
        input = imageInput;
    }
    auto result = process->run(input, timeout, stop);
    {
        std::lock_guard guard(lock_);
        live->process.reset();
    }
    const std::string out = decodeUTF8Lossy(std::move(result.stdout_));
    const std::string err = decodeUTF8Lossy(std::move(result.stderr_));

    // Comes first because a stopped child can also show a bad status or cut output, and the user's
    // own stop must not be shown as a failure.
    if (stop.stop_requested() || result.stopped) throw CancellationError();
    if (result.timedOut) {
        throw AIError(displayName(provider) + " gave no answer in " + waitWords(timeout) +
                      " and was stopped. Nothing was changed.");
    }
    // Output cut at the limit could hold half a result, so it is refused before anything tries to
    // read it.
    if (result.overflowed) throw tooMuchOutput(provider);

    std::optional<std::string> fileAnswer;
    if (answerFile) fileAnswer = takeAnswerFile(provider, *answerFile);

    const ToolReading reading = readToolResult(provider, out, fileAnswer, images);
    // Before the reading's own error, so that a known failure found in the error stream gives the
    // message.
    if (result.status != 0) throwForFailedTool(provider, result.status, out, err, reading);
    if (reading.kind == ToolReading::Kind::error) throw *reading.error;
    if (reading.kind == ToolReading::Kind::answer) return reading.answer;
    // Status zero but no recognised result, for example when Codex wrote no answer file: the plain
    // output is the answer, and it may be empty.
    return out;
}

}  // namespace stillbrook
