/*
 * Builds the form for one tracked app, checks the edits and hands the slow work to a background
 * thread. The constructor fills the fields from its own copy of the app, and edits() later reads
 * them back as plain strings. On save, badURLField() checks those strings first and columns() then
 * turns them into the stored change. RevenueCat runs through a pair of replaceable functions, one
 * to store the project id and key and one to pull the chart; saving uses the first, reading
 * revenue uses both. Background jobs work on copied values, and their answers reach the widgets
 * through a QPointer, because the sheet can close while a job runs.
 */
#include "quillmere/setup/AppDetailsSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <variant>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

using stillbrook::AutoCheck;
using stillbrook::SQLValue;

namespace {

// How long one read of the RevenueCat chart may take.
constexpr double revenueReadSeconds = 45;

// Turns a blank optional field into no value, so "   " becomes nullopt and " com.example.app "
// becomes "com.example.app". columns() uses it for the package and the three addresses, but not
// for the brief.
std::optional<std::string> textOrNull(const std::string& text) {
    std::string trimmed = stillbrook::TextTools::trimSpaces(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Whether the trimmed text is an http or https address with a host.
bool webAddress(const std::string& text) {
    QUrl url(qs(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

// The order here is the order of the segments on the sheet. A new AutoCheck value needs an entry,
// or an app that already has it would open with a selection that matches no segment.
const std::vector<std::pair<AutoCheck, QString>>& autoCheckChoices() {
    static const std::vector<std::pair<AutoCheck, QString>> choices{
        {AutoCheck::default_, QStringLiteral("Default")}, {AutoCheck::off, QStringLiteral("Off")},
        {AutoCheck::daily, QStringLiteral("Daily")},      {AutoCheck::weekly, QStringLiteral("Weekly")},
        {AutoCheck::biweekly, QStringLiteral("2 weeks")}, {AutoCheck::monthly, QStringLiteral("Monthly")}};
    return choices;
}

// The masked key field's rounded box.
class SecretBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Vedor::abyss.alpha(0.55));
        painter.setPen(QPen(Vedor::hairlineStrong.now(), 1));
        // The pen is one pixel wide and centred on the path, so the half pixel inset keeps the
        // whole line inside the widget. A box of 200 by 32 gets a path of 199 by 31, starting at
        // 0.5, 0.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

// The form of a RevenueCat secret key, as its placeholder shows it.
const QString keyForm = qs(stillbrook::platform::localWords("sk_… (kept in your Keychain)"));

}  // namespace

// The route is built on the first call and returned by a non-const reference, so a replacement
// assigned to it is seen by later callers. A sheet that is already open keeps the copy it was
// constructed with.
AppDetailsSheet::RevenueRoute& AppDetailsSheet::defaultRevenueRoute() {
    // RevenueCat through the facade: the project id and key are stored first,
    // then the chart is read over a fresh transport on the worker thread.
    static RevenueRoute route{&SheetsModel::storeRevenueCat,
                              [](stillbrook::Wrenlow& core, std::int64_t appId) {
                                  return SheetsModel::pullRevenue(core, appId, revenueReadSeconds);
                              }};
    return route;
}

AppDetailsSheet::AppDetailsSheet(SheetsModel& sheets, SelectionState& selection, Feedback& feedback,
                                 Handover& handover, WholeReload& reload, stillbrook::TrackedApp app,
                                 RevenueRoute revenue, QWidget* parent)
    : GlassPanel(18, true, std::nullopt, parent),
      sheets_(sheets),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload),
      app_(std::move(app)),
      revenue_(std::move(revenue)) {
    setFixedWidth(720);
    setAccessibleName(QStringLiteral("App details"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(header());

    // The fields are filled once, here, from the entry as it was opened.
    brief_ = new VedorField(QStringLiteral("What the app does, for whom, what makes it different"), false,
                            std::nullopt);
    brief_->setText(qs(app_.brief));
    column->addWidget(labelled(QStringLiteral("Product brief (the AI reads this)"), brief_, this));

    QStringList codes;
    for (const auto& code : app_.markets) codes.append(qs(code));
    markets_ = new MarketList(codes);
    column->addWidget(labelled(QStringLiteral("Markets, in order"), markets_, this));

    std::vector<std::pair<QString, QString>> items;
    // The raw name of each value is the segment's key and the title is what the user sees.
    // fromUtf8 gets only a pointer and reads up to the terminating zero, so toRaw has to hand out
    // zero-terminated text.
    for (const auto& [value, title] : autoCheckChoices())
        items.emplace_back(QString::fromUtf8(stillbrook::toRaw(value).data()), title);
    autoCheck_ = new Segments(items, QString::fromUtf8(stillbrook::toRaw(app_.autoCheck).data()));
    // edits() reads the choice back through selection(), which this handler sets to the picked
    // key.
    connect(autoCheck_, &Segments::picked, autoCheck_,
            [this](const QString& value) { autoCheck_->setSelection(value, true); });
    column->addWidget(labelled(QStringLiteral("Auto-check"), autoCheck_, this));

    // An address that was never set shows as an empty field. textOrNull() maps it back to no value
    // on save, so an untouched field stays unset.
    auto urlField = [](const std::optional<std::string>& value) {
        auto* field = new VedorField(QStringLiteral("https://"), false, std::nullopt);
        field->setText(qs(value.value_or("")));
        return field;
    };
    support_ = urlField(app_.supportURL);
    privacy_ = urlField(app_.privacyURL);
    terms_ = urlField(app_.termsURL);
    auto* urls = new QHBoxLayout;
    urls->setSpacing(10);
    urls->addWidget(labelled(QStringLiteral("Support URL"), support_, this));
    urls->addWidget(labelled(QStringLiteral("Privacy policy URL"), privacy_, this));
    urls->addWidget(labelled(QStringLiteral("Terms URL"), terms_, this));
    column->addLayout(urls);

    play_ = new VedorField(QStringLiteral("com.example.app"), false, std::nullopt);
    play_->setText(qs(app_.playPackage.value_or("")));
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(labelled(QStringLiteral("Google Play package"), play_, this));
    column->addLayout(playRow);

    column->addWidget(revenueRow());
    revenueText_ = themedLabel(QString(), 11.5, QFont::Normal, Vedor::inkSoft, this);
    // Plain text keeps the label from interpreting anything in the market codes as markup.
    revenueText_->setTextFormat(Qt::PlainText);
    revenueText_->setWordWrap(true);
    revenueText_->hide();
    column->addWidget(revenueText_);
    // Has to come after revenueText_ is created, since the answer writes into that label. The
    // label stays hidden until there is a line to show.
    refreshRevenueLine();

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    QString linked = app_.ascAppId ? QStringLiteral("Linked to App Store Connect (") + qs(*app_.ascAppId) +
                                         QLatin1Char(')')
                                   : QStringLiteral("Not linked to App Store Connect");
    footer->addWidget(new ElidedLabel(linked, 11, QFont::Normal, Vedor::inkFaint, this), 1);
    auto* cancel = new Pill(QStringLiteral("Cancel"), std::nullopt, PillKind::quiet);
    // Closing drops the edits in the fields, as nothing is written before Save. A project id and
    // key that Read revenue has already stored are not taken back.
    connect(cancel, &QAbstractButton::clicked, this, [this] { sheets_.setDetailsOpen(false); });
    footer->addWidget(cancel);
    auto* saveButton = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::primary);
    connect(saveButton, &QAbstractButton::clicked, this, &AppDetailsSheet::save);
    footer->addWidget(saveButton);
    setDefaultButton(this, saveButton);
    column->addLayout(footer);
}

QWidget* AppDetailsSheet::header() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new AppIcon(app_.iconURL, qs(app_.name), 36, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(qs(app_.name), 18, QFont::Bold, Vedor::ink, row);
    name->setFont(Fonts::system(18, QFont::Bold, Fonts::Design::rounded));
    texts->addWidget(name);
    texts->addWidget(themedLabel(QStringLiteral("App details"), 11.5, QFont::Normal, Vedor::inkSoft, row));
    layout->addLayout(texts, 1);
    auto* close = new CloseButton(row);
    connect(close, &QAbstractButton::clicked, this, [this] { sheets_.setDetailsOpen(false); });
    layout->addWidget(close);
    return row;
}

QWidget* AppDetailsSheet::revenueRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    project_ = new VedorField(QString::fromUtf8("proj\u2026"), false, std::nullopt);
    project_->setText(qs(app_.revenueCatKey.value_or("")));
    // Connected after the stored id is filled in. The first question is asked explicitly at the
    // end of this method, once secret_ exists to show the answer.
    connect(project_, &VedorField::textEdited, this, [this] { refreshSecretPrompt(); });
    layout->addWidget(labelled(QStringLiteral("RevenueCat project id"), project_, this), 1, Qt::AlignBottom);

    auto* box = new SecretBox(row);
    box->setFixedHeight(32);
    auto* inBox = new QHBoxLayout(box);
    inBox->setContentsMargins(11, 0, 11, 0);
    // The key field starts empty even when a key is stored. Only the placeholder tells the user
    // that one is saved, so the secret itself is not loaded into the widget.
    secret_ = plainLineEdit(Fonts::system(13), box);
    secret_->setEchoMode(QLineEdit::Password);
    secret_->setPlaceholderText(keyForm);
    inBox->addWidget(secret_);
    layout->addWidget(labelled(QStringLiteral("RevenueCat secret key"), box, this), 1, Qt::AlignBottom);

    revenuePill_ =
        new Pill(QStringLiteral("Read revenue"), QStringLiteral("dollarsign.circle"), PillKind::quiet);
    connect(revenuePill_, &QAbstractButton::clicked, this, &AppDetailsSheet::readRevenue);
    layout->addWidget(revenuePill_, 0, Qt::AlignBottom);

    refreshSecretPrompt();
    return row;
}

// The key prompt asks the secret store off the GUI thread; the newest
// question's answer wins.
void AppDetailsSheet::refreshSecretPrompt() {
    const std::string project = project_->text().toStdString();
    // Each call takes a new number and the answer is used only if its number is still the latest.
    // If questions 4 and 5 are both under way and 4 answers last, it is dropped, so the prompt
    // matches the project id now in the field.
    const int generation = ++promptGeneration_;
    QPointer<AppDetailsSheet> self(this);
    handover_.inBackground(
        SheetsModel::revenueKeySaved(project),
        [self, generation](std::variant<std::exception_ptr, bool>& outcome) {
            if (!self || generation != self->promptGeneration_) return;
            // Index 0 of the outcome holds an exception and index 1 the answer. A failed lookup
            // counts as not saved and shows the key form without an error message.
            const bool saved = outcome.index() == 1 && std::get<1>(outcome);
            self->secret_->setPlaceholderText(
                saved ? qs(stillbrook::platform::localWords("Saved in your Keychain")) : keyForm);
        });
}

// Expects shares as fractions of one, keyed by market code. For de 0.25, fr 0.25 and us 0.5 the
// line reads "Revenue by market: US 50% · DE 25% · FR 25%. Opportunities are weighted by it." An
// empty map gives an empty string, which hides the label.
QString AppDetailsSheet::revenueLine(const std::map<std::string, double>& shares) {
    if (shares.empty()) return {};
    std::vector<std::pair<std::string, double>> sorted(shares.begin(), shares.end());
    // The map hands out its codes in alphabetical order and the stable sort keeps that order for
    // equal shares, so ties don't change places between refreshes.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // Only the eight largest shares are listed, so the percentages shown can add up to less than
    // 100. Rounding each share separately can also move the sum.
    if (sorted.size() > 8) sorted.resize(8);
    QStringList parts;
    for (const auto& [code, share] : sorted)
        parts.append(qs(code).toUpper() + QLatin1Char(' ') +
                     QString::number(static_cast<long long>(std::round(share * 100))) + QLatin1Char('%'));
    return QStringLiteral("Revenue by market: ") + parts.join(QString::fromUtf8(" \u00b7 ")) +
           QStringLiteral(". Opportunities are weighted by it.");
}

void AppDetailsSheet::refreshRevenueLine() {
    const std::int64_t appId = app_.id;
    QPointer<AppDetailsSheet> self(this);
    handover_.inBackground(SheetsModel::revenueShare(appId),
                           [self](std::variant<std::exception_ptr, std::map<std::string, double>>& outcome) {
                               if (!self) return;
                               QString line =
                                   outcome.index() == 1 ? revenueLine(std::get<1>(outcome)) : QString();
                               // A failed read gives an empty line, so it hides the label in the
                               // same way as an app without revenue data.
                               self->revenueText_->setText(line);
                               self->revenueText_->setVisible(!line.isEmpty());
                           });
}

// Takes the texts exactly as typed; trimming and the mapping of blanks to no value are left to
// columns(). It reads widgets, so it must run on the GUI thread before a job starts.
AppDetailsSheet::Edits AppDetailsSheet::edits() const {
    Edits edits;
    edits.brief = brief_->text().toStdString();
    for (const QString& code : markets_->markets()) edits.markets.push_back(code.toStdString());
    edits.autoCheck =
        stillbrook::fromRaw<AutoCheck>(autoCheck_->selection().toStdString()).value_or(AutoCheck::default_);
    edits.playPackage = play_->text().toStdString();
    edits.support = support_->text().toStdString();
    edits.privacy = privacy_->text().toStdString();
    edits.terms = terms_->text().toStdString();
    return edits;
}

stillbrook::AppChange AppDetailsSheet::columns(const Edits& edits) {
    // An app is never saved without a market: an empty list becomes the single market "us".
    // Otherwise the list is kept in the order the user gave it.
    return {.markets = edits.markets.empty() ? std::vector<std::string>{"us"} : edits.markets,
            .brief = edits.brief,
            .autoCheck = edits.autoCheck,
            .playPackage = textOrNull(edits.playPackage),
            .supportURL = textOrNull(edits.support),
            .privacyURL = textOrNull(edits.privacy),
            .termsURL = textOrNull(edits.terms)};
}

// Returns the label of the first bad address in the order support, privacy, terms, and nullopt
// when all pass. A blank field passes, because it means no address. The label goes straight into
// the message save() shows.
std::optional<std::string> AppDetailsSheet::badURLField(const Edits& edits) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"Support URL", &edits.support}, {"Privacy policy URL", &edits.privacy}, {"Terms URL", &edits.terms}};
    for (const auto& [label, value] : fields) {
        std::string trimmed = stillbrook::TextTools::trimSpaces(*value);
        if (!trimmed.empty() && !webAddress(trimmed)) return label;
    }
    return std::nullopt;
}

void AppDetailsSheet::save() {
    const Edits current = edits();
    // Runs before any job starts, so one bad address stops the whole save, including the
    // RevenueCat part.
    if (auto field = badURLField(current)) {
        feedback_.flash("The " + *field + " must be an http:// or https:// address. Nothing was saved.");
        return;
    }
    const std::int64_t appId = app_.id;
    const auto update = columns(current);
    // The job gets its own copies of the route and the texts, so it doesn't reach into the sheet
    // from the worker thread.
    const RevenueRoute revenue = revenue_;
    const std::string project = project_->text().toStdString();
    const std::string secret = secret_->text().toStdString();
    QPointer<AppDetailsSheet> self(this);
    // The revenue pointer stays null when the source was stored or the route has no store
    // function. It separates a failure there from a failure of the app's own fields, which ends
    // the job as an exception.
    struct Saved {
        std::exception_ptr revenue;
    };
    handover_.inBackground(
        [write = SheetsModel::updateApp(appId, update), appId, revenue, project,
         secret](stillbrook::Wrenlow& core) {
            // The app's fields go first. If this throws, the store step below is skipped and the
            // outcome holds the exception.
            write(core);
            Saved saved;
            if (revenue.store) {
                try {
                    revenue.store(core, appId, project, secret);
                } catch (...) {
                    // Caught here so that the job still counts as finished; letting it escape
                    // would make the answer below report that the app's fields were not written.
                    saved.revenue = std::current_exception();
                }
            }
            return saved;
        },
        [&sheets = sheets_, &feedback = feedback_, &reload = reload_,
         self](std::variant<std::exception_ptr, Saved>& outcome) {
            if (outcome.index() == 0) {
                // Nothing was written; the sheet keeps every edit.
                feedback.fail(std::get<0>(outcome));
                return;
            }
            if (auto failed = std::get<1>(outcome).revenue) {
                // The app's fields are stored; the revenue source is not,
                // and the sheet stays open to say so.
                reload.reloadAll();
                feedback.fail(failed, std::string("RevenueCat"));
                return;
            }
            // The sheet may go away from here on, so the lines below use only the captured models.
            sheets.setDetailsOpen(false);
            reload.reloadAll();
            feedback.flash("Saved");
        });
}

// Stores the project id and key as they stand in the fields, then pulls the chart, without saving
// the other edits. Both functions of the route are needed; if either is missing, the click does
// nothing.
void AppDetailsSheet::readRevenue() {
    if (!revenue_.store || !revenue_.pull) return;
    const std::int64_t appId = app_.id;
    const RevenueRoute revenue = revenue_;
    const std::string project = project_->text().toStdString();
    const std::string secret = secret_->text().toStdString();
    reading_ = true;
    revenuePill_->setTitle(QString::fromUtf8("Reading\u2026"));
    QPointer<AppDetailsSheet> self(this);
    handover_.inBackground(
        [appId, revenue, project, secret](stillbrook::Wrenlow& core) {
            try {
                revenue.store(core, appId, project, secret);
            } catch (const std::exception&) {
                // The read itself says what is missing.
            }
            // The result is the number of markets read, which the message below reports. An
            // exception from here becomes the failure shown under the name RevenueCat.
            return revenue.pull(core, appId);
        },
        [&selection = selection_, &feedback = feedback_,
         self](std::variant<std::exception_ptr, int>& outcome) {
            if (outcome.index() == 0)
                feedback.fail(std::get<0>(outcome), std::string("RevenueCat"));
            else
                feedback.flash("Read revenue for " + stillbrook::counted(std::get<1>(outcome), "market"));
            // Only the widget updates depend on the sheet still being open. The message above and
            // the reload below happen either way, so a read that finishes after closing still
            // reaches the user.
            if (self) {
                self->reading_ = false;
                self->revenuePill_->setTitle(QStringLiteral("Read revenue"));
                // Both lines are asked for again, since the read may have brought new shares and
                // the store step may have saved a key.
                self->refreshRevenueLine();
                self->refreshSecretPrompt();
            }
            // Runs after a failed read too.
            selection.reloadCurrent();
        });
}

}  // namespace quillmere
