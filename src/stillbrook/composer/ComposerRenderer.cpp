#include "stillbrook/composer/ComposerRenderer.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/composer/AssetSchemeHandler.h"
#include "stillbrook/composer/ComposerChecks.h"
#include "stillbrook/composer/RenderPace.h"
#include "stillbrook/composer/private/DevToolsPipe.h"
#include "stillbrook/composer/private/PageScripts.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook {

using json = nlohmann::json;
using RenderError = ComposerRenderer::RenderError;

std::string ComposerRenderer::Job::page() const {
    return ComposerEngine::page(template_, fill, size, locale);
}

void ComposerRenderer::dbg(std::string_view message) {
    if (std::getenv("TESS_DEBUG")) std::cerr << message << '\n';
}

std::int64_t ComposerRenderer::heightFor(double logicalWidth, double logicalHeight, std::int64_t pixelWidth) {
    return std::llround(logicalHeight * static_cast<double>(pixelWidth) / logicalWidth);
}

namespace {

constexpr const char* busySentence = "The page renderer stayed busy for too long; nothing was drawn.";
constexpr const char* crashSentence = "The page crashed in the renderer; nothing was drawn.";
constexpr const char* noImageSentence = "WebKit returned no image";
constexpr const char* noPdfSentence = "The page renderer returned no PDF.";

// One browser process.
struct Browser {
    std::unique_ptr<devtools::DevToolsPipe> pipe;
    long generation = 0;
};

// One tab in an in-memory browser context of its own (contexts share no
// renderer process, so views draw side by side); `generation` names the
// browser it lives in.
struct View {
    std::string context;
    std::string target;
    std::string session;
    long generation = -1;
    // The device metrics the tab was last given (width, height, scale): a
    // tab keeps them across loads, and giving the same ones again still
    // costs the browser a resize.
    std::optional<std::tuple<int, int, double>> metrics;
    // The frame whose document the next page is written into (empty: the
    // next page is navigated to), and how many pages it has held.
    std::string frame;
    int written = 0;
    // The scripts' own world in that document (0: none made yet). It lives
    // as long as the document's window, which a written page keeps.
    int world = 0;
};

// Pages one document holds before the view navigates anew, so that what a
// document gathers over its pages (isolated worlds, its cache) stays bounded.
constexpr int pagesPerDocument = 40;

// What the page now loading in one view may fetch, and how its load went.
struct Load {
    std::string url;
    std::string html;
    bool expecting = false;
    bool loaded = false;
    bool crashed = false;
    std::vector<std::string> blocked;
};

// The whole page units inside the page that hold every box of the shown
// texts (empty when they all lie outside it); none when no text is shown.
std::optional<PageMeasure::Rect> textArea(const PageMeasure& m, double lw, double lh) {
    double x0 = lw, y0 = lh, x1 = 0, y1 = 0;
    bool any = false;
    for (const auto& slot : m.slots) {
        if (slot.empty) continue;
        for (const auto& r : slot.lines.empty() ? std::vector<PageMeasure::Rect>{slot.rect} : slot.lines) {
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.maxX()), y1 = std::max(y1, r.maxY());
            any = true;
        }
    }
    if (!any) return std::nullopt;
    x0 = std::max(0.0, std::floor(x0)), y0 = std::max(0.0, std::floor(y0));
    x1 = std::min(lw, std::ceil(x1)), y1 = std::min(lh, std::ceil(y1));
    return PageMeasure::Rect{x0, y0, x1 - x0, y1 - y0};
}

// The page's private addresses at the origin that stands for them. Its
// images carry the number of the load, so that a page written into a
// document that held an earlier one fetches each image anew, as a page
// navigated to does: an image file may have changed since (the handler
// ignores the query).
std::string rewritten(std::string html, long load) {
    const std::string from = std::string(ComposerRenderer::scheme) + "://";
    const std::string to(ComposerRenderer::origin);
    const std::string query = "?load=" + std::to_string(load);
    for (std::size_t at = html.find(from); at != std::string::npos; at = html.find(from, at)) {
        html.replace(at, from.size(), to);
        at += to.size();
        if (html.compare(at, 4, "img/") != 0) continue;
        // An image's token: hex digits, a dot and its extension.
        at += 4;
        while (at < html.size() && (std::isalnum(static_cast<unsigned char>(html[at])) || html[at] == '.'))
            ++at;
        html.insert(at, query);
        at += query.size();
    }
    return html;
}

}  // namespace

struct ComposerRenderer::Impl {
    Options options;
    AssetSchemeHandler handler;

    std::mutex poolLock;
    std::condition_variable poolChanged;
    std::vector<View> idle;
    int made = 0;
    std::deque<std::uint64_t> queue;
    std::uint64_t nextTicket = 0;

    std::mutex browserLock;
    std::shared_ptr<Browser> browser;
    long generation = 0;

    std::mutex loadLock;
    std::condition_variable loadChanged;
    std::map<std::string, Load> loads;
    long pages = 0;
    std::atomic<devtools::DevToolsPipe*> events{nullptr};

    int views;

    explicit Impl(Options o)
        : options(std::move(o)), views(options.views > 0 ? options.views : viewsFor(processorsGiven())) {
        if (options.browser.empty()) options.browser = devtools::findBrowser();
    }

    // ---- browser

    std::shared_ptr<Browser> ensureBrowser() {
        std::lock_guard guard(browserLock);
        if (browser && browser->pipe->alive()) return browser;
        browser.reset();  // reaps a dead or hung browser and removes its folder
        auto b = std::make_shared<Browser>();
        devtools::LaunchOptions launch{options.browser, std::getenv("TESS_DEBUG") != nullptr};
        launch.spareProcess = false;
        b->pipe = std::make_unique<devtools::DevToolsPipe>(
            launch, [this](const std::string& m, const json& p, const std::string& s) { onEvent(m, p, s); });
        events = b->pipe.get();
        b->generation = ++generation;
        browser = b;
        return b;
    }

    std::shared_ptr<Browser> current() {
        std::lock_guard guard(browserLock);
        return browser;
    }

    void shutdown() {
        std::shared_ptr<Browser> old;
        {
            std::lock_guard guard(browserLock);
            old = std::move(browser);
            events = nullptr;
        }
        old.reset();
    }

    // ---- events (reader thread; never waits for an answer)

    void onEvent(const std::string& method, const json& params, const std::string& session) {
        if (method == "Fetch.requestPaused") return onRequest(params, session);
        if (method == "Page.loadEventFired" || method == "Inspector.targetCrashed") {
            std::lock_guard guard(loadLock);
            auto it = loads.find(session);
            if (it == loads.end()) return;
            if (method == "Inspector.targetCrashed") it->second.crashed = true;
            if (it->second.expecting) it->second.loaded = true;
            loadChanged.notify_all();
        }
    }

    void onRequest(const json& params, const std::string& session) {
        devtools::DevToolsPipe* pipe = events.load();
        if (!pipe) return;
        const std::string id = params.value("requestId", "");
        const std::string url = params.contains("request") ? params["request"].value("url", "") : "";
        if (options.hold && options.hold(url)) return;
        std::optional<AssetSchemeHandler::Answer> answer;
        {
            std::lock_guard guard(loadLock);
            auto it = loads.find(session);
            if (it != loads.end() && url == it->second.url)
                answer = AssetSchemeHandler::Answer{it->second.html, "text/html"};
        }
        if (!answer) answer = handler.answer(url);
        if (answer) {
            std::string type = answer->mimeType;
            if (type.rfind("text/", 0) == 0) type += "; charset=utf-8";
            pipe->post("Fetch.fulfillRequest",
                       {{"requestId", id},
                        {"responseCode", 200},
                        {"responseHeaders", json::array({{{"name", "Content-Type"}, {"value", type}}})},
                        {"body", devtools::base64Encode(answer->body)}},
                       session);
            return;
        }
        // A refused navigation (a refresh, a link, a frame) must leave the
        // page as it is: a blocked one would put the browser's error page in
        // its place, while an aborted one is simply not made.
        const bool navigation = params.value("resourceType", "") == "Document";
        pipe->post("Fetch.failRequest",
                   {{"requestId", id}, {"errorReason", navigation ? "Aborted" : "BlockedByClient"}}, session);
        if (url.rfind(ComposerRenderer::origin, 0) == 0)
            return;  // own origin: a missing file, not an outside load
        std::lock_guard guard(loadLock);
        if (auto it = loads.find(session); it != loads.end()) it->second.blocked.push_back(url);
        dbg("render: blocked " + url);
    }

    // ---- views

    View makeView(const std::shared_ptr<Browser>& b) {
        auto& pipe = *b->pipe;
        const double t = options.callTimeout;
        View v;
        const auto context = pipe.call("Target.createBrowserContext", {{"disposeOnDetach", true}}, "", t);
        v.context = context.value("browserContextId", "");
        pipe.call("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"browserContextId", v.context}}, "",
                  t);
        const auto target =
            pipe.call("Target.createTarget",
                      {{"url", "about:blank"}, {"browserContextId", v.context}, {"newWindow", true}}, "", t);
        v.target = target.value("targetId", "");
        const auto attached =
            pipe.call("Target.attachToTarget", {{"targetId", v.target}, {"flatten", true}}, "", t);
        v.session = attached.value("sessionId", "");
        v.generation = b->generation;
        pipe.call("Page.enable", json::object(), v.session, t);
        pipe.call("Fetch.enable",
                  {{"patterns", json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})}},
                  v.session, t);
        pipe.call("Emulation.setScriptExecutionDisabled", {{"value", true}}, v.session, t);
        pipe.call("Emulation.setDefaultBackgroundColorOverride",
                  {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}}, v.session, t);
        return v;
    }

    View acquire() {
        std::unique_lock guard(poolLock);
        const std::uint64_t ticket = nextTicket++;
        queue.push_back(ticket);
        const bool ready = poolChanged.wait_for(guard, std::chrono::duration<double>(options.viewWait), [&] {
            return queue.front() == ticket && (!idle.empty() || made < views);
        });
        if (!ready) {
            queue.erase(std::find(queue.begin(), queue.end(), ticket));
            poolChanged.notify_all();
            throw RenderError(busySentence);
        }
        queue.pop_front();
        View v;
        if (!idle.empty()) {
            v = idle.back();
            idle.pop_back();
        } else {
            ++made;
        }
        poolChanged.notify_all();
        return v;
    }

    void release(View v) {
        std::lock_guard guard(poolLock);
        idle.push_back(std::move(v));
        poolChanged.notify_all();
    }

    // The view ready on the running browser: a view of a browser that has
    // since died is made anew.
    std::shared_ptr<Browser> prepare(View& v) {
        auto b = ensureBrowser();
        if (v.generation != b->generation) {
            v = View{};
            v = makeView(b);
        }
        return b;
    }

    // ---- one page

    // The page loaded in the view. After a page that went well the next one
    // is written into the same document: a navigation makes a new document,
    // frame and compositor for every page, which costs about as much as
    // drawing it. The document comes with the view's device metrics as they
    // now are, and the page's own markup replaces all of it.
    std::string loadPage(Browser& b, View& v, const std::string& html) {
        std::string url, page;
        {
            std::lock_guard guard(loadLock);
            ++pages;
            url = std::string(ComposerRenderer::origin) + "page/" + std::to_string(pages);
            page = rewritten(html, pages);
            loads[v.session] = Load{url, page, true, false, false, {}};
        }
        // Set again once this page has loaded; a failed render leaves the
        // view to navigate.
        std::string frame = std::exchange(v.frame, {});
        if (!frame.empty() && v.written < pagesPerDocument) {
            b.pipe->call("Page.setDocumentContent", {{"frameId", frame}, {"html", page}}, v.session,
                         options.callTimeout);
            ++v.written;
        } else {
            const auto nav = b.pipe->call("Page.navigate", {{"url", url}}, v.session, options.callTimeout);
            if (auto e = nav.find("errorText");
                e != nav.end() && e->is_string() && !e->get<std::string>().empty())
                throw RenderError(e->get<std::string>());
            frame = nav.value("frameId", "");
            v.written = 1;
            v.world = 0;
        }
        std::unique_lock guard(loadLock);
        const bool ended = loadChanged.wait_for(guard, std::chrono::duration<double>(options.loadTimeout),
                                                [&] { return loads[v.session].loaded || !b.pipe->alive(); });
        loads[v.session].expecting = false;
        const bool crashed = loads[v.session].crashed;
        guard.unlock();
        if (!ended) {
            // The view is loaded anew by its next render.
            throw RenderError(fmt::format("The template took longer than {} seconds to load.",
                                          static_cast<long long>(options.loadTimeout)));
        }
        if (crashed) throw RenderError(crashSentence);
        if (!b.pipe->alive())
            b.pipe->call("Runtime.evaluate", {{"expression", "1"}}, v.session,
                         1);  // throws the death sentence
        v.frame = frame;
        return frame;
    }

    std::vector<std::string> blocked(const View& v) {
        std::lock_guard guard(loadLock);
        return loads[v.session].blocked;
    }

    // The world the renderer's scripts run in, apart from the page's own:
    // one for each document, made at its first page.
    int isolatedWorld(Browser& b, View& v, const std::string& frame) {
        if (v.world == 0) {
            const auto world =
                b.pipe->call("Page.createIsolatedWorld", {{"frameId", frame}, {"worldName", "tessarine"}},
                             v.session, options.callTimeout);
            v.world = world.value("executionContextId", 0);
        }
        return v.world;
    }

    // The script's value (returned by value), or the page's exception as the error.
    json evaluate(Browser& b, const View& v, int context, const std::string& expression) {
        const auto r = b.pipe->call("Runtime.evaluate",
                                    {{"expression", expression},
                                     {"contextId", context},
                                     {"awaitPromise", true},
                                     {"returnByValue", true}},
                                    v.session, options.callTimeout);
        if (auto e = r.find("exceptionDetails"); e != r.end()) {
            std::string text = e->value("text", "Script failed");
            if (e->contains("exception") && (*e)["exception"].contains("description"))
                text = (*e)["exception"].value("description", text);
            throw RenderError(text);
        }
        return r.contains("result") ? r["result"] : json::object();
    }

    void setViewport(Browser& b, View& v, double lw, double lh, double scale) {
        const auto wanted =
            std::make_tuple(static_cast<int>(std::ceil(lw)), static_cast<int>(std::ceil(lh)), scale);
        if (v.metrics == wanted) return;
        v.metrics.reset();
        b.pipe->call("Emulation.setDeviceMetricsOverride",
                     {{"width", std::get<0>(wanted)},
                      {"height", std::get<1>(wanted)},
                      {"deviceScaleFactor", scale},
                      {"mobile", false}},
                     v.session, options.callTimeout);
        v.metrics = wanted;
    }

    // One area of the page (in page units) as the browser's PNG bytes.
    std::optional<std::string> captureBytes(Browser& b, const View& v, double x, double y, double w,
                                            double h) {
        const auto shot =
            b.pipe->call("Page.captureScreenshot",
                         {{"format", "png"},
                          {"clip", {{"x", x}, {"y", y}, {"width", w}, {"height", h}, {"scale", 1}}},
                          {"optimizeForSpeed", true},
                          {"captureBeyondViewport", false}},
                         v.session, options.callTimeout);
        if (!shot.contains("data") || !shot["data"].is_string()) return std::nullopt;
        return devtools::base64Decode(shot["data"].get_ref<const std::string&>());
    }

    // Such bytes as an opaque bitmap; with an exact size it is stretched to
    // exactly that size.
    static std::optional<Bitmap> decoded(
        const std::optional<std::string>& bytes,
        std::optional<std::pair<std::int64_t, std::int64_t>> exact = std::nullopt) {
        if (!bytes) return std::nullopt;
        auto image = ComposerImageIO::decode(*bytes);
        if (image && exact && (image->width != exact->first || image->height != exact->second))
            return ComposerImageIO::resized(*image, exact->first, exact->second);
        return image;
    }

    // The page's canvas area as an opaque bitmap, stretched as `decoded` does.
    std::optional<Bitmap> snapshot(Browser& b, const View& v, double lw, double lh,
                                   std::optional<std::pair<std::int64_t, std::int64_t>> exact) {
        return decoded(captureBytes(b, v, 0, 0, lw, lh), exact);
    }

    // The page with its texts hidden, captured for the contrast reading: the
    // bytes and where they lie in the whole picture.
    struct Backing {
        std::optional<std::string> bytes;
        std::int64_t left = 0, top = 0, width = 0, height = 0;
        bool part = false;
    };

    // Where the page falls on whole pixels only the area that holds the text
    // boxes is captured: the picture's encoding and decoding is most of a
    // render's cost, and the pixels there are those of a whole capture. None
    // when no text is shown.
    std::optional<Backing> background(Browser& b, const View& v, const PageMeasure& m, double lw, double lh,
                                      double scale) {
        const auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-6; };
        if (whole(scale) && whole(lw * scale) && whole(lh * scale)) {
            const auto area = textArea(m, lw, lh);
            if (!area) return std::nullopt;  // no text to read a contrast for
            const auto px = [&](double units) {
                return static_cast<std::int64_t>(std::llround(units * scale));
            };
            if (area->w > 0 && area->h > 0) {
                Backing part{captureBytes(b, v, area->x, area->y, area->w, area->h),
                             px(area->x),
                             px(area->y),
                             px(lw),
                             px(lh),
                             true};
                // Its header tells whether it holds those pixels; the rows
                // are read once the view is free again.
                const auto info = part.bytes ? ComposerImageIO::infoOf(*part.bytes) : std::nullopt;
                if (info && info->width == px(area->maxX()) - px(area->x) &&
                    info->height == px(area->maxY()) - px(area->y))
                    return part;
            }
        }
        return Backing{captureBytes(b, v, 0, 0, lw, lh)};
    }

    // The contrast of the texts over the page with its texts hidden.
    static std::map<std::string, double> backgroundContrast(const PageMeasure& m, const Backing& backing) {
        const auto image = decoded(backing.bytes);
        if (!image) return {};
        if (!backing.part) return contrast(m, *image);
        return contrast(m, Backdrop{*image, backing.left, backing.top, backing.width, backing.height});
    }

    // What a render took from the browser, made into its output once the
    // view is free for the next page: decoding the pictures and reading the
    // contrast need no browser.
    struct Drawn {
        Output out;
        std::optional<std::string> picture;
        std::optional<Backing> backing;
        std::int64_t width = 0, height = 0;
        std::chrono::steady_clock::time_point taken;
    };

    Drawn drawOn(View& v, const Job& job) {
        const auto b = prepare(v);
        const auto& size = job.size;
        const std::int64_t outW = job.pixelWidth.value_or(size.width);
        const std::int64_t outH =
            job.pixelWidth ? heightFor(size.logicalWidth, size.logicalHeight, outW) : size.height;
        setViewport(*b, v, size.logicalWidth, size.logicalHeight,
                    static_cast<double>(outW) / size.logicalWidth);
        const std::string frame = loadPage(*b, v, job.page());
        dbg("render: loaded " + size.id);
        const auto& manifest = job.template_.manifest;
        const json args{{"maxLines", manifest.maxLines ? JSON::toTree(*manifest.maxLines) : json::object()},
                        {"safe", JSON::toTree(manifest.safe)},
                        {"floor", 0.7},
                        {"usesScreen", (manifest.hasSlot("screen") || manifest.hasSlot("device"))}};
        const int world = isolatedWorld(*b, v, frame);
        const json result = evaluate(*b, v, world, PageScripts::measure(args));
        Output out;
        std::optional<std::string> text;
        if (result.value("type", "") == "string" && result.contains("value") && result["value"].is_string())
            text = result["value"].get<std::string>();
        if (text) out.measure = PageMeasure::decode(*text);
        if (out.measure) {
            // Requests the renderer refused count as outside loads, also those
            // the page's markup does not show (style sheet imports, fonts).
            for (const auto& url : blocked(v))
                if (std::find(out.measure->outside.begin(), out.measure->outside.end(), url) ==
                    out.measure->outside.end())
                    out.measure->outside.push_back(url);
        }
        dbg(fmt::format("render: measured {} {}", out.measure ? "true" : "false",
                        text ? text->substr(0, 300) : "nil"));
        // The picture first, then the same page with its texts hidden for the
        // contrast reading: the page is loaded anew for its next render, so
        // the texts need not come back.
        Drawn drawn;
        drawn.width = outW;
        drawn.height = outH;
        drawn.picture = captureBytes(*b, v, 0, 0, size.logicalWidth, size.logicalHeight);
        if (!drawn.picture) throw RenderError(noImageSentence);
        if (out.measure && job.runChecks) {
            try {
                evaluate(*b, v, world, PageScripts::hideText);
            } catch (const RenderError&) {
                if (!b->pipe->alive()) throw;
            }
            drawn.backing = background(*b, v, *out.measure, size.logicalWidth, size.logicalHeight,
                                       static_cast<double>(outW) / size.logicalWidth);
        }
        drawn.out = std::move(out);
        return drawn;
    }

    Output finish(Drawn drawn, const Job& job) {
        const auto& size = job.size;
        const auto& manifest = job.template_.manifest;
        Output out = std::move(drawn.out);
        if (job.pngFile) out.png = ComposerImageIO::opaquePNGFile(*drawn.picture, drawn.width, drawn.height);
        if (!out.png) {
            auto image = decoded(drawn.picture, std::make_pair(drawn.width, drawn.height));
            if (!image) throw RenderError(noImageSentence);
            out.image = std::move(*image);
        }
        drawn.picture.reset();
        if (drawn.backing) out.contrast = backgroundContrast(*out.measure, *drawn.backing);
        std::string printed;
        for (const auto& [slot, ratio] : out.contrast)
            printed += fmt::format("{}{}={:.2f}", printed.empty() ? "" : " ", slot, ratio);
        dbg("render: contrast " + printed);
        if (job.runChecks) {
            if (!out.measure) {
                out.issues.emplace_back(ComposerIssue::Level::fail, "template",
                                        "The template could not be measured; check it renders.");
            } else {
                std::string caption = job.fill.caption;
                for (auto at = caption.find("**"); at != std::string::npos; at = caption.find("**", at))
                    caption.erase(at, 2);
                const std::map<std::string, std::string> texts{{"caption", caption},
                                                               {"subcaption", job.fill.subcaption},
                                                               {"tag", job.fill.tag},
                                                               {"figureLabel", job.fill.figureLabel}};
                out.issues =
                    ComposerChecks::evaluate(*out.measure, manifest, size, out.contrast, texts,
                                             (manifest.hasSlot("screen") || manifest.hasSlot("device")));
            }
        }
        return out;
    }

    Bitmap pageOn(View& v, const std::string& html, double lw, double lh, std::int64_t pixelWidth) {
        const auto b = prepare(v);
        const std::int64_t height = heightFor(lw, lh, pixelWidth);
        setViewport(*b, v, lw, lh, static_cast<double>(pixelWidth) / lw);
        dbg("page: load");
        const std::string frame = loadPage(*b, v, html);
        dbg("page: loaded");
        try {
            evaluate(*b, v, isolatedWorld(*b, v, frame), PageScripts::fontsReady);
        } catch (const RenderError&) {
            if (!b->pipe->alive()) throw;
        }
        dbg("page: snap");
        auto image = snapshot(*b, v, lw, lh, std::make_pair(pixelWidth, height));
        if (!image) throw RenderError(noImageSentence);
        return std::move(*image);
    }

    std::string printOn(View& v, const std::string& html, double width, double viewHeight,
                        const std::string& script, const PrintHeight& height) {
        const auto b = prepare(v);
        setViewport(*b, v, width, viewHeight, 1);
        // The page is measured and printed as the screen shows it: its own
        // print rules would lay it out otherwise than the measuring saw.
        b->pipe->call("Emulation.setEmulatedMedia", {{"media", "screen"}}, v.session, options.callTimeout);
        try {
            const std::string frame = loadPage(*b, v, html);
            const int world = isolatedWorld(*b, v, frame);
            // The sheet is the page as measured: a page's own print margins
            // would narrow it and move every line.
            evaluate(*b, v, world, PageScripts::noPrintMargins);
            const json result = evaluate(*b, v, world, script);
            std::optional<std::string> text;
            if (result.value("type", "") == "string" && result.contains("value") &&
                result["value"].is_string())
                text = result["value"].get<std::string>();
            const double h = height(text);
            constexpr double cssPerInch = 96;
            const auto printed = b->pipe->call("Page.printToPDF",
                                               {{"paperWidth", width / cssPerInch},
                                                {"paperHeight", h / cssPerInch},
                                                {"marginTop", 0},
                                                {"marginBottom", 0},
                                                {"marginLeft", 0},
                                                {"marginRight", 0},
                                                {"printBackground", true},
                                                {"preferCSSPageSize", false},
                                                {"scale", 1},
                                                {"generateTaggedPDF", false}},
                                               v.session, options.callTimeout);
            b->pipe->call("Emulation.setEmulatedMedia", {{"media", ""}}, v.session, options.callTimeout);
            if (!printed.contains("data") || !printed["data"].is_string()) throw RenderError(noPdfSentence);
            auto bytes = devtools::base64Decode(printed["data"].get_ref<const std::string&>());
            if (!bytes) throw RenderError(noPdfSentence);
            return std::move(*bytes);
        } catch (...) {
            // The view goes back to the pool as the composer expects it.
            if (b->pipe->alive()) b->pipe->post("Emulation.setEmulatedMedia", {{"media", ""}}, v.session);
            throw;
        }
    }

    // Runs the body on a view of the pool and hands the view back, also when
    // the body fails.
    template <typename Body>
    auto withView(Body&& body) {
        View v = acquire();
        try {
            auto result = body(v);
            release(std::move(v));
            return result;
        } catch (...) {
            // After a failed page (a crash, a hang) the tab's metrics are
            // given again rather than trusted, and its next page is
            // navigated to, in a new document (with a world of its own).
            v.metrics.reset();
            v.frame.clear();
            release(std::move(v));
            throw;
        }
    }
};

ComposerRenderer& ComposerRenderer::shared() {
    static ComposerRenderer renderer;
    return renderer;
}

ComposerRenderer::ComposerRenderer() : ComposerRenderer(Options{}) {}

ComposerRenderer::ComposerRenderer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

ComposerRenderer::~ComposerRenderer() {
    impl_->shutdown();
}

AssetSchemeHandler& ComposerRenderer::handler() {
    return impl_->handler;
}

ComposerRenderer::Output ComposerRenderer::render(const Job& job) {
    std::vector<ComposerImage> images;
    if (job.fill.screen) images.push_back(*job.fill.screen);
    if (job.fill.icon) images.push_back(*job.fill.icon);
    auto drawn = impl_->withView([&](View& v) {
        const auto taken = std::chrono::steady_clock::now();
        impl_->handler.registerImages(images);
        try {
            auto drawn = impl_->drawOn(v, job);
            impl_->handler.unregisterImages(images);
            drawn.taken = taken;
            return drawn;
        } catch (...) {
            impl_->handler.unregisterImages(images);
            throw;
        }
    });
    const auto taken = drawn.taken;
    Output out = impl_->finish(std::move(drawn), job);
    out.drawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - taken).count();
    RenderPace::noteDraw(out.drawSeconds);
    return out;
}

Bitmap ComposerRenderer::renderPage(const std::string& html, double logicalWidth, double logicalHeight,
                                    std::int64_t pixelWidth) {
    dbg("page: acquire");
    return impl_->withView(
        [&](View& v) { return impl_->pageOn(v, html, logicalWidth, logicalHeight, pixelWidth); });
}

std::string ComposerRenderer::printPage(const std::string& html, double width, double viewHeight,
                                        const std::string& script, const PrintHeight& height) {
    return impl_->withView(
        [&](View& v) { return impl_->printOn(v, html, width, viewHeight, script, height); });
}

void ComposerRenderer::shutdown() {
    impl_->shutdown();
}

std::optional<ComposerRenderer::BrowserState> ComposerRenderer::browserState() const {
    auto b = impl_->current();
    if (!b || !b->pipe->alive()) return std::nullopt;
    return BrowserState{b->pipe->pid(), b->pipe->profile()};
}

unsigned ComposerRenderer::processorsGiven() {
    // The processors this thread may run on (a taskset or a container's
    // share), not all the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

int ComposerRenderer::viewsFor(unsigned processors) {
    return std::clamp(static_cast<int>(processors), 2, 4);
}

int ComposerRenderer::views() const {
    return impl_->views;
}

int ComposerRenderer::made() const {
    std::lock_guard guard(impl_->poolLock);
    return impl_->made;
}

}  // namespace stillbrook
