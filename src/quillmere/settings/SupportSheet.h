#pragma once
// The sheet that writes to the maker: a problem report or feedback, with or
// without the diagnostics text, opened as a draft in the user's own mail
// program (nothing is sent by Tessarine) or copied whole to the clipboard.
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillmere/settings/MailLink.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/support/SupportMail.h"

class QPlainTextEdit;
class QScrollArea;

namespace quillmere {

class Feedback;
class Handover;
class SettingsModel;
class SheetsModel;

// What only the snapshot mode sets: a sample message and an open preview.
struct SupportSheetHooks {
    static std::optional<QString>& sample();
    static bool& showDiagnostics();
};

class SupportSheet : public GlassPanel {
    Q_OBJECT
public:
    SupportSheet(SheetsModel& sheets, SettingsModel& settings, Feedback& feedback, Handover& handover,
                 stillbrook::SupportMail::Kind kind, QWidget* parent = nullptr);

    // The most user-perceived characters the message keeps.
    static constexpr int maxMessage = 4000;

    stillbrook::SupportMail::Draft draft() const;
    void copy();
    void mail();
    void close();

    QPlainTextEdit* editor() const { return editor_; }
    VedorSwitch* includeSwitch() const { return include_; }
    QAbstractButton* showButton() const { return show_; }
    QWidget* preview() const { return preview_; }
    QString diagnostics() const { return diagnostics_; }
    void setIncludeDiagnostics(bool on);
    void setShowDiagnostics(bool on);

    // How a mail link is opened (MailLink::open: the desktop's mail program,
    // answering whether it took the link, and later whether one that was
    // still opening failed after all); tests replace it.
    using Opener =
        std::function<void(const QUrl&, QObject* context, std::function<void(MailLink::Answer)> answered,
                           std::function<void()> failedLater)>;
    static Opener& opener();
    // A mail link is being opened; its answer has not come yet.
    bool mailing() const { return mailing_; }

private:
    void refresh();

    SheetsModel& sheets_;
    SettingsModel& settings_;
    Feedback& feedback_;
    Handover& handover_;
    stillbrook::SupportMail::Kind kind_;
    QString diagnostics_;
    bool includeDiagnostics_ = true;
    bool showDiagnostics_ = false;
    bool mailing_ = false;
    QPlainTextEdit* editor_ = nullptr;
    VedorSwitch* include_ = nullptr;
    PressButton* show_ = nullptr;
    QWidget* preview_ = nullptr;
};

}  // namespace quillmere
