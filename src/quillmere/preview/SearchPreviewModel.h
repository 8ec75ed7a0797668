#pragma once
// The state behind the composer's search-result preview page: the phrases the
// app's last checks found per storefront, the chosen storefront and phrase, the
// built result around the user's app, the pictures it shows (loaded nearest
// rows first, off the GUI thread) and the page's display switches. One model
// per page; it never writes to the database.
#include <QImage>
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/preview/PreviewComposer.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/preview/PreviewChoices.h"
#include "stillbrook/preview/PreviewFacts.h"
#include "stillbrook/preview/SearchPreview.h"
#include "stillbrook/preview/ShotTone.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

// Start values read once when a model is made; the snapshot mode sets them.
namespace PreviewHooks {
inline std::optional<std::string> country;
inline std::optional<int> phraseIndex;
inline bool dark = false;
inline bool storeNow = false;
inline bool adSlot = true;
inline bool squint = false;
inline bool wall = false;
}  // namespace PreviewHooks

// One picture the screens draw: a loaded store picture (null until loaded) or
// the live render of a new-set shot (null when the shot cannot be rendered).
struct ShotPictureSource {
    enum class Kind { image, box };
    Kind kind = Kind::image;
    PreviewImage image;
    std::shared_ptr<PreviewBox> box;

    static ShotPictureSource ofImage(PreviewImage image) { return {Kind::image, std::move(image), nullptr}; }
    static ShotPictureSource ofBox(std::shared_ptr<PreviewBox> box) {
        return {Kind::box, nullptr, std::move(box)};
    }
};

class SearchPreviewModel : public QObject {
    Q_OBJECT
public:
    using PhraseRow = stillbrook::PhraseRow;
    struct Judgement {
        stillbrook::StandsOut::Level level = stillbrook::StandsOut::Level::unknown;
        std::string sentence;
    };

    // `board`: the app's App Store board, none when it could not be read.
    // `carries`: the caption tagger's phrase test, used by `facts`.
    SearchPreviewModel(PreviewComposer& state, std::optional<stillbrook::Board> board,
                       std::shared_ptr<stillbrook::SearchPreviewSource> source, bool snapshotMode,
                       stillbrook::PreviewFacts::PhraseTest carries, QObject* parent = nullptr);
    // Reads the board once (a failure leaves none) and picks the source.
    static std::unique_ptr<SearchPreviewModel> make(PreviewComposer& state,
                                                    const std::shared_ptr<stillbrook::Wrenlow>& wrenlow,
                                                    bool snapshotMode,
                                                    stillbrook::PreviewFacts::PhraseTest carries,
                                                    QObject* parent = nullptr);
    ~SearchPreviewModel() override;

    PreviewComposer& state() const { return state_; }
    const std::optional<stillbrook::Board>& board() const { return board_; }

    const std::string& country() const { return country_; }
    std::optional<std::int64_t> keywordId() const { return keywordId_; }
    // The switches change what the screens draw, never the result.
    struct Switches {
        bool dark = false;
        // The store's screenshots now, or the composer's new set.
        bool storeNow = false;
        bool adSlot = false;
        bool squint = false;
        // The results wall in place of the phone.
        bool wall = false;
    };
    const Switches& switches() const { return switches_; }
    // Sets one switch (`&Switches::dark` ...); a change is announced.
    void setSwitch(bool Switches::*which, bool on);

    const std::optional<stillbrook::SearchPreviewResult>& result() const { return result_; }
    const std::map<std::string, PreviewImage>& images() const { return images_; }
    PreviewImage image(const std::optional<std::string>& address) const;

    // Load tasks started and not yet ended in this process.
    static int running() { return running_; }

    // Ends the running load and starts one for the current phrase; clears the
    // result when there is no phrase or no store id.
    void load();
    std::vector<PhraseRow> phrases(const std::string& country) const;
    std::optional<PhraseRow> current() const;
    std::optional<int> rank(const std::string& country) const;
    bool checked(const std::string& country) const;
    void select(const std::string& country);
    void selectKeyword(std::int64_t keywordId);

    std::optional<std::string> locale() const;
    std::string displayLocale() const;
    const stillbrook::ListingRow* listing() const;
    stillbrook::PreviewApp me() const;
    std::vector<ShotPictureSource> myShots(const stillbrook::PreviewApp* app) const;
    std::vector<ShotPictureSource> shots(const stillbrook::PreviewApp* app) const;
    std::shared_ptr<PreviewBox> newSetBox(int index, int px) const;
    Judgement standsOut();
    std::optional<stillbrook::PreviewFacts> facts() const;

Q_SIGNALS:
    // Any published value changed: the screens redraw.
    void changed();

private:
    void deliver(std::uint64_t generation, stillbrook::SearchPreviewResult result);
    void loadImages(std::uint64_t generation, const stillbrook::SearchPreviewResult& result);
    void store(const std::string& address, QImage image);
    // Asks again for the raw screens whose thumbnails were still being made.
    void retryScreens();
    std::optional<stillbrook::ShotTone> tone(const std::string& address);

    PreviewComposer& state_;
    std::shared_ptr<stillbrook::SearchPreviewSource> source_;
    std::optional<stillbrook::Board> board_;
    bool snapshotMode_;
    stillbrook::PreviewFacts::PhraseTest carries_;

    std::string country_;
    std::optional<std::int64_t> keywordId_;
    Switches switches_;
    std::optional<stillbrook::SearchPreviewResult> result_;
    std::map<std::string, PreviewImage> images_;
    // Raw screen addresses of the result whose thumbnails were not made yet.
    std::set<std::string> waitingScreens_;
    std::map<std::string, stillbrook::ShotTone> tones_;

    std::stop_source stop_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    static inline int running_ = 0;
};

// A picture as the core's tone and blur read it.
stillbrook::RGBAPixels rgbaPixels(const QImage& image);
QImage fromRGBA(const stillbrook::RGBAPixels& pixels);

}  // namespace quillmere
