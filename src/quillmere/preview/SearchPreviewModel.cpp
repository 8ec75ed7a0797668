/*
 * Keeps the chosen country and phrase, builds the search result for them on a worker pool and
 * collects the pictures it names. load() starts a build; deliver() and loadImages() take over on
 * the application's thread, and store() files pictures by address. The worker jobs touch no
 * member: they get copies of what they need and post their results back. A stop token drops a
 * build that a newer load() has replaced. Views learn of new state through the changed signal and
 * then read the model again.
 */
#include "quillmere/preview/SearchPreviewModel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <algorithm>

#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/WorkPool.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/preview/PreviewImages.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

// Read the core result's "slots" member (no Qt slots are declared here).
#undef slots

namespace quillmere {

using namespace stillbrook;

namespace {

constexpr const char* screenScheme = "screen://";
constexpr int newSetWidth = 240;
constexpr int picturesPerApp = 3;
// Pictures come from outside: a decoded picture larger than this is refused.
constexpr int maxPictureSide = 8192;
// For large pictures this is the tighter limit: 8192 x 8192 pixels at 4 bytes each take 256 MB, so
// such a picture passes the side check and is refused by the reader.
constexpr int maxPictureMB = 128;

// The buffer wraps bytes without copying, so bytes has to live until the read is done; the
// returned image owns its pixels. A picture that is too large or cannot be decoded gives nullopt.
std::optional<QImage> decodePicture(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(maxPictureMB);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPictureSide || size.height() > maxPictureSide))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace

// Copies line by line, as a QImage's line stride need not equal width * 4. The result is packed:
// pixel (x, y) starts at (y * width + x) * 4, in the order red, green, blue, alpha.
RGBAPixels rgbaPixels(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    RGBAPixels out;
    out.width = rgba.width();
    out.height = rgba.height();
    out.data.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(rgba.constScanLine(y), static_cast<std::size_t>(out.width) * 4,
                    out.data.begin() + static_cast<std::ptrdiff_t>(y) * out.width * 4);
    return out;
}

QImage fromRGBA(const RGBAPixels& pixels) {
    QImage image(pixels.width, pixels.height, QImage::Format_RGBA8888);
    for (int y = 0; y < pixels.height; ++y)
        std::copy_n(pixels.data.begin() + static_cast<std::ptrdiff_t>(y) * pixels.width * 4,
                    static_cast<std::size_t>(pixels.width) * 4, image.scanLine(y));
    return image;
}

SearchPreviewModel::SearchPreviewModel(PreviewComposer& state, std::optional<Board> board,
                                       std::shared_ptr<SearchPreviewSource> source, bool snapshotMode,
                                       PreviewFacts::PhraseTest carries, QObject* parent)
    : QObject(parent),
      state_(state),
      source_(std::move(source)),
      board_(std::move(board)),
      snapshotMode_(snapshotMode),
      carries_(std::move(carries)),
      switches_{PreviewHooks::dark, PreviewHooks::storeNow, PreviewHooks::adSlot, PreviewHooks::squint,
                PreviewHooks::wall} {
    // The country comes first, because the phrases to choose from depend on it. Nothing is loaded
    // here: result_ stays empty until load() is called.
    country_ = PreviewChoices::startCountry(state_.app().markets, PreviewHooks::country);
    keywordId_ = PreviewChoices::startPhrase(phrases(country_), PreviewHooks::phraseIndex);
    connect(&state_, &PreviewComposer::setChanged, this, &SearchPreviewModel::changed);
    connect(&state_, &PreviewComposer::thumbTick, this, &SearchPreviewModel::changed);
    connect(&state_, &PreviewComposer::screenThumbReady, this, &SearchPreviewModel::retryScreens);
}

std::unique_ptr<SearchPreviewModel> SearchPreviewModel::make(PreviewComposer& state,
                                                             const std::shared_ptr<Wrenlow>& wrenlow,
                                                             bool snapshotMode,
                                                             PreviewFacts::PhraseTest carries,
                                                             QObject* parent) {
    std::optional<Board> board;
    try {
        board = ComposerModel::appStoreBoard(state.app().id)(*wrenlow);
    } catch (...) {
        // Without a board the page says to check phrases first.
    }
    return std::make_unique<SearchPreviewModel>(
        state, std::move(board), ComposerModel::previewSource(wrenlow, state.app(), snapshotMode),
        snapshotMode, std::move(carries), parent);
}

// Does not wait for running jobs. They share ownership of alive_, and callbacks still queued read
// it before they use this model, so the flag has to be cleared on the thread that runs them.
SearchPreviewModel::~SearchPreviewModel() {
    *alive_ = false;
    stop_.request_stop();
}

void SearchPreviewModel::setSwitch(bool Switches::*which, bool on) {
    if (switches_.*which == on) return;
    switches_.*which = on;
    Q_EMIT changed();
}

PreviewImage SearchPreviewModel::image(const std::optional<std::string>& address) const {
    if (!address) return nullptr;
    auto it = images_.find(*address);
    return it == images_.end() ? nullptr : it->second;
}

// Cancels the build under way and starts one for the current phrase and country. Without a phrase
// row or a store id the old result is dropped; otherwise it stays until deliver() replaces it, so
// views keep something to show meanwhile.
void SearchPreviewModel::load() {
    stop_.request_stop();
    stop_ = std::stop_source();
    const std::uint64_t generation = ++generation_;
    const auto row = current();
    if (!row || !state_.app().storeId) {
        if (result_) {
            result_.reset();
            Q_EMIT changed();
        }
        return;
    }
    // Balanced by one decrement per load: in the cancelled callback, in loadImages() when nothing
    // is remote, or after the last remote picture. A new way out needs its own.
    ++running_;
    std::optional<int> rank;
    std::vector<StoreApp> top;
    std::optional<std::string> day;
    if (row->check) {
        rank = row->check->rank;
        top = row->check->topApps;
        day = row->check->day;
    }
    workPool().start([this, alive = alive_, source = source_, stop = stop_.get_token(), phrase = row->phrase,
                      country = country_, me = me(), rank, top, day, generation]() {
        auto built = SearchPreviewBuilder::build(*source, phrase, country, me, rank, top, day, stop);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, stop, generation, built = std::move(built)]() mutable {
                // A stopped token means that a newer load() or the destructor came in between, so
                // the built result is dropped. Both checks run on the application's thread, the
                // same one that delivers.
                if (!*alive || stop.stop_requested()) {
                    --running_;
                    return;
                }
                deliver(generation, std::move(built));
            },
            Qt::QueuedConnection);
    });
}

void SearchPreviewModel::deliver(std::uint64_t generation, SearchPreviewResult built) {
    result_ = std::move(built);
    waitingScreens_.clear();
    Q_EMIT changed();
    loadImages(generation, *result_);
}

// Sorts the addresses in three: already held, read at once from the composer's store, and remote,
// which one job fetches in turn. images_ is kept across results, so going back to an earlier
// phrase fetches only what is missing.
void SearchPreviewModel::loadImages(std::uint64_t, const SearchPreviewResult& result) {
    std::vector<std::string> remote;
    for (const auto& address : PreviewChoices::pictureAddresses(result)) {
        if (images_.count(address)) continue;
        if (address.starts_with(screenScheme)) {
            // A raw screen of the composer's store: read here, never by the source.
            // A thumbnail still being made is asked for again when one is ready.
            if (auto thumb = state_.screenThumb(address.substr(std::string_view(screenScheme).size())))
                store(address, std::move(*thumb));
            else
                waitingScreens_.insert(address);
            continue;
        }
        if (std::find(remote.begin(), remote.end(), address) == remote.end()) remote.push_back(address);
    }
    if (remote.empty()) {
        --running_;
        return;
    }
    workPool().start(
        [this, alive = alive_, source = source_, stop = stop_.get_token(), remote = std::move(remote)]() {
            for (const auto& address : remote) {
                if (stop.stop_requested()) break;
                std::optional<QImage> picture;
                try {
                    picture = decodePicture(source->image(address, stop));
                } catch (...) {
                    continue;  // that picture stays a placeholder
                }
                if (!picture) continue;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, alive, address, picture = std::move(*picture)]() mutable {
                        // The stop token is not asked here: a picture belongs to its address and
                        // not to a result, so one that lands after a newer load() is still of use.
                        if (*alive) store(address, std::move(picture));
                    },
                    Qt::QueuedConnection);
            }
            // Posted after the pictures, and queued calls run in order, so the count drops only
            // once they are stored. It runs after a stop too, which keeps the count balanced.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { --running_; }, Qt::QueuedConnection);
        });
}

// address is a copy, because erase() destroys the element it came from, and the entry is erased
// before store() emits changed. An address still without a thumbnail stays for the next signal.
void SearchPreviewModel::retryScreens() {
    for (auto it = waitingScreens_.begin(); it != waitingScreens_.end();) {
        const std::string address = *it;
        if (images_.count(address)) {
            it = waitingScreens_.erase(it);
            continue;
        }
        auto thumb = state_.screenThumb(address.substr(std::string_view(screenScheme).size()));
        if (!thumb) {
            ++it;
            continue;
        }
        it = waitingScreens_.erase(it);
        store(address, std::move(*thumb));
    }
}

// The first picture for an address wins and is not replaced, which lets tone() cache by address.
void SearchPreviewModel::store(const std::string& address, QImage picture) {
    if (images_.count(address)) return;
    images_.emplace(address, std::make_shared<const QImage>(std::move(picture)));
    Q_EMIT changed();
}

std::vector<SearchPreviewModel::PhraseRow> SearchPreviewModel::phrases(const std::string& country) const {
    return PreviewChoices::phraseRows(board_ ? &*board_ : nullptr, country);
}

std::optional<SearchPreviewModel::PhraseRow> SearchPreviewModel::current() const {
    if (!keywordId_) return std::nullopt;
    for (auto& row : phrases(country_))
        if (row.keywordId == *keywordId_) return row;
    return std::nullopt;
}

// An empty result can mean no row for the phrase or a row without a rank; checked() tells the two
// apart.
std::optional<int> SearchPreviewModel::rank(const std::string& country) const {
    if (!keywordId_) return std::nullopt;
    for (const auto& row : phrases(country))
        if (row.keywordId == *keywordId_) return row.rank;
    return std::nullopt;
}

bool SearchPreviewModel::checked(const std::string& country) const {
    if (!keywordId_) return false;
    const auto rows = phrases(country);
    return std::any_of(rows.begin(), rows.end(),
                       [&](const PhraseRow& r) { return r.keywordId == *keywordId_; });
}

// Keeps the phrase if the new country has it, else takes that country's first one: with phrase 7
// chosen and rows 3 and 5 there, 3 is chosen. With no rows the phrase becomes empty and load()
// drops the result.
void SearchPreviewModel::select(const std::string& country) {
    if (country == country_) return;
    country_ = country;
    if (!checked(country)) {
        const auto rows = phrases(country);
        keywordId_ = rows.empty() ? std::nullopt : std::optional<std::int64_t>(rows.front().keywordId);
    }
    Q_EMIT changed();
    load();
}

void SearchPreviewModel::selectKeyword(std::int64_t keywordId) {
    if (keywordId_ == keywordId) return;
    keywordId_ = keywordId;
    Q_EMIT changed();
    load();
}

std::optional<std::string> SearchPreviewModel::locale() const {
    const ShotSet* set = state_.set();
    if (!set) return std::nullopt;
    return PreviewChoices::setLocale(set->locales, country_);
}

std::string SearchPreviewModel::displayLocale() const {
    const ShotSet* set = state_.set();
    return PreviewChoices::displayLocale(locale(), set ? set->locales : std::vector<std::string>{},
                                         state_.app().primaryLocale);
}

const ListingRow* SearchPreviewModel::listing() const {
    return PreviewChoices::listingFor(board_ ? &*board_ : nullptr, country_);
}

// In snapshot mode the set's raw screens go in as addresses: each gets screenScheme in front,
// whose 9 characters loadImages() strips again. Shots without a screen in this language are
// skipped, so there may be fewer than three.
PreviewApp SearchPreviewModel::me() const {
    std::vector<std::string> screens;
    const ShotSet* set = state_.set();
    if (snapshotMode_ && set) {
        const std::string language = displayLocale();
        for (std::size_t i = 0; i < std::min<std::size_t>(picturesPerApp, set->shots.size()); ++i) {
            auto text = set->shots[i].texts.find(language);
            if (text != set->shots[i].texts.end() && text->second.screen)
                screens.push_back(screenScheme + *text->second.screen);
        }
    }
    return PreviewChoices::myApp(state_.app(), listing(), std::move(screens));
}

// Returns three entries in any case; a missing screenshot, or one not loaded yet, gives an empty
// picture. A picture is found only if loadImages() stored it under the same thumbAddress() result.
std::vector<ShotPictureSource> SearchPreviewModel::shots(const PreviewApp* app) const {
    std::vector<ShotPictureSource> out;
    for (int i = 0; i < picturesPerApp; ++i) {
        PreviewImage picture;
        if (app && static_cast<std::size_t>(i) < app->screenshots.size())
            picture = image(PreviewChoices::thumbAddress(app->screenshots[static_cast<std::size_t>(i)]));
        out.push_back(ShotPictureSource::ofImage(picture));
    }
    return out;
}

std::vector<ShotPictureSource> SearchPreviewModel::myShots(const PreviewApp* app) const {
    if (switches_.storeNow) return shots(app);
    std::vector<ShotPictureSource> out;
    for (int i = 0; i < picturesPerApp; ++i)
        out.push_back(ShotPictureSource::ofBox(newSetBox(i, newSetWidth)));
    return out;
}

// Null past the end of the set. Painting calls this again and again, so the connection is unique;
// otherwise one landed render would emit changed many times. Qt recognises such duplicates for
// member functions but not for lambdas, so the slot has to stay one.
std::shared_ptr<PreviewBox> SearchPreviewModel::newSetBox(int index, int px) const {
    const ShotSet* set = state_.set();
    if (!set || index < 0 || static_cast<std::size_t>(index) >= set->shots.size()) return nullptr;
    auto box = state_.box(index, displayLocale(), px);
    // A render that lands redraws the screens that show it.
    if (box)
        connect(box.get(), &PreviewBox::landed, this, &SearchPreviewModel::changed, Qt::UniqueConnection);
    return box;
}

// Only a measured tone is cached. A picture not loaded yet, or one that gives no tone, is tried
// again on the next call.
std::optional<ShotTone> SearchPreviewModel::tone(const std::string& address) {
    if (auto it = tones_.find(address); it != tones_.end()) return it->second;
    const PreviewImage picture = image(address);
    if (!picture || picture->isNull()) return std::nullopt;
    auto measured = ShotTone::of(rgbaPixels(*picture));
    if (measured) tones_.emplace(address, *measured);
    return measured;
}

// Sets the user's first picture, from the new set or the store as the switch says, against the
// first picture of each neighbour. Neighbours whose picture has not loaded are left out, so the
// judgement can change as pictures land.
SearchPreviewModel::Judgement SearchPreviewModel::standsOut() {
    if (!result_) return {};
    std::optional<ShotTone> mine;
    if (!switches_.storeNow) {
        if (auto box = newSetBox(0, newSetWidth); box && box->image())
            mine = ShotTone::of(rgbaPixels(*box->image()));
    } else {
        for (const auto& slot : result_->slots) {
            if (slot.kind != PreviewSlot::Kind::me) continue;
            if (const PreviewApp* app = result_->app(slot); app && !app->screenshots.empty())
                mine = tone(PreviewChoices::thumbAddress(app->screenshots.front()));
            break;
        }
    }
    std::vector<ShotTone> neighbours;
    for (const auto& app : result_->neighbours()) {
        if (app.screenshots.empty()) continue;
        if (auto t = tone(PreviewChoices::thumbAddress(app.screenshots.front()))) neighbours.push_back(*t);
    }
    auto [level, sentence] = StandsOut::judge(mine, neighbours);
    return {level, std::move(sentence)};
}

// texts keeps one entry per shot, empty where the language has none, so positions match the set.
// Without a phrase row, a set or the phrase test there are no facts.
std::optional<PreviewFacts> SearchPreviewModel::facts() const {
    const auto row = current();
    const ShotSet* set = state_.set();
    if (!row || !set || !carries_) return std::nullopt;
    const std::string language = displayLocale();
    std::vector<std::optional<ShotText>> texts;
    for (const auto& shot : set->shots) {
        auto it = shot.texts.find(language);
        texts.push_back(it == shot.texts.end() ? std::nullopt : std::optional<ShotText>(it->second));
    }
    const ListingRow* l = listing();
    return PreviewFacts::compute(row->phrase, l ? l->name : std::nullopt, l ? l->subtitle : std::nullopt,
                                 texts, language, locale().has_value(), carries_);
}

}  // namespace quillmere
