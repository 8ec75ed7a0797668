#pragma once
// The composer's "Templates" page: our built-in templates and the user's own
// as a grid of live thumbnails (the set's first shot drawn with each
// template), a detail panel for the selected one, and the actions on them:
// use for the whole set, open in the template editor, duplicate, rename,
// export and import an exchange file, delete (two presses). The selection
// is the composer's (`librarySelection`), so it outlives the page; the rest
// of the state lives as long as the page. Refusals and confirmations are
// the window's toasts. GUI thread only.
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "stillbrook/templates/TemplateLibrary.h"

class QScrollArea;
class QVBoxLayout;

namespace quillmere {

class ComposerState;
class NewTemplateCard;
class Pill;
class Segments;
class TemplateActions;
class TemplateCard;
class TemplateDetail;
class ThumbBox;

class TemplateLibraryPage : public QWidget {
    Q_OBJECT
public:
    // Outside steps that tests and the snapshot mode replace: the open panel
    // (the chosen file; none when cancelled), the save panel (given the
    // proposed file name) and showing a written file in the file manager.
    using OpenPicker = std::function<std::optional<std::filesystem::path>(const QString& message)>;
    using SavePicker = std::function<std::optional<std::filesystem::path>(const QString& proposedName)>;
    using Reveal = std::function<void(const std::filesystem::path&)>;

    static constexpr int detailWidth = 248;
    static inline const QString importMessage =
        QStringLiteral("A .tesstemplate file. Tessarine checks it before adding it.");

    explicit TemplateLibraryPage(ComposerState& composer, QWidget* parent = nullptr);
    ~TemplateLibraryPage() override;

    ComposerState& composer() const { return composer_; }
    stillbrook::TemplateLibrary& library() { return library_; }

    // ---- Page state ----
    // "all", "ours" or "mine".
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    const std::vector<stillbrook::UserTemplate>& mine() const { return mine_; }
    const std::optional<std::string>& confirmDelete() const { return confirmDelete_; }
    const QString& renaming() const { return renaming_; }
    // Typing in the name field: changes nothing else.
    void setRenaming(const QString& text);
    // The library selection, else the set's template, else "bold".
    std::string selected() const;
    // The own template of `mine` with that id.
    const stillbrook::UserTemplate* own(const std::string& id) const;

    // The file dialog's name filters for exchange files and plain JSON.
    static QString fileType();
    // "today", "d MMM" in the user's locale, or empty for text that is no
    // ISO 8601 internet time.
    static QString when(const std::string& iso);

    // ---- Actions ----
    // A card click: selects the template, disarms delete, loads its name.
    void select(const std::string& id);
    // An arrow (or Home, End) on the card `id`: the keys go to the card
    // beside, above or below it (the first or last), which is selected.
    void arrowFrom(const std::string& id, int key);
    // What the page does to the templates: use, edit, make, copy, rename,
    // export, delete and import them, and leave.
    TemplateActions& actions() { return *actions_; }
    // Why the editor cannot open in this build; none when it can.
    static std::optional<QString> editorMissing();

    // ---- Views (tests, snapshots) ----
    bool showsOurs() const;
    bool showsMine() const;
    QString oursTitle() const;
    QString mineTitle() const;
    TemplateCard* card(const std::string& id) const;
    const std::vector<TemplateCard*>& cards() const;
    NewTemplateCard* newCard() const { return newCard_; }
    TemplateDetail* detail() const { return detail_; }
    Segments* filterControl() const { return segments_; }
    Pill* importPill() const { return importPill_; }
    Pill* newPill() const { return newPill_; }
    // Plans the thumbnails of the cards inside the visible part of the grid.
    void planVisible();
    // The thumbnail of a card's template; none without a set, shots, the
    // required size or a plan.
    std::shared_ptr<ThumbBox> thumbFor(const stillbrook::ComposerTemplate& tpl) const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TemplateActions;

    void reload();
    void refresh();
    void rebuildGrid();
    // Gives the keys to the card `keysTo_` names, made anew by the grid,
    // before the part that had them goes.
    void giveKeysToCard(QWidget* focused);
    QWidget* section(const QString& title, const std::vector<QWidget*>& cells);
    void schedulePlan();

    ComposerState& composer_;
    QString filter_ = QStringLiteral("all");
    std::vector<stillbrook::UserTemplate> mine_;
    std::optional<std::string> confirmDelete_;
    QString renaming_;
    stillbrook::TemplateLibrary library_;

    // What the grid was last built from; a change rebuilds it.
    struct GridInputs {
        QString filter;
        std::vector<stillbrook::UserTemplate> mine;
        std::optional<stillbrook::ShotSet> set;
        std::string locale;
        bool operator==(const GridInputs&) const = default;
    };
    std::optional<GridInputs> built_;
    // The card that takes the keys at the next refresh, when they are on
    // the page (empty: the new template's card): the copy just made, or the
    // neighbour of the template just deleted.
    std::optional<std::string> keysTo_;
    // The selection the name field was last filled for.
    std::optional<std::string> filledFor_;

    Segments* segments_ = nullptr;
    Pill* importPill_ = nullptr;
    Pill* newPill_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QVBoxLayout* gridColumn_ = nullptr;
    TemplateDetail* detail_ = nullptr;
    NewTemplateCard* newCard_ = nullptr;
    std::map<std::string, TemplateCard*> cards_;
    std::vector<TemplateCard*> cardOrder_;
    QString oursTitle_;
    QString mineTitle_;
    bool planPending_ = false;
    std::unique_ptr<TemplateActions> actions_;
};

}  // namespace quillmere
