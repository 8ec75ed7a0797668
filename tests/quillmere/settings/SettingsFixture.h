#pragma once
// The app model over a real temporary database (the facade tests' fakes
// stand in for the stores), and the pictures the screens are looked at in.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

#include "FacadeStorage.h"
#include "FacadeTestSupport.h"
#include "FixtureWork.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/db/StorageThread.h"

namespace settingstest {

using namespace stillbrook;

class ModelTest : public facadetest::FacadeTest {
protected:
    void SetUp() override {
        open(false);
        core.reset(facade.release());
    }
    void TearDown() override {
        models.clear();
        core.reset();
    }
    std::int64_t addApp(const std::string& name, const std::string& storeId, AppKind kind = AppKind::mine) {
        const stillbrook::StorageThread::Allowance preparing;  // the test's own preparation
        std::int64_t id = rowsOf(*core).apps.insertApp(name, storeId, kind, {"us", "de"}, "An app");
        dbOf(*core).run("UPDATE apps SET last_fetched=? WHERE id=?", {Clock::nowISO(), id});
        return id;
    }
    quillmere::AppModel& model(bool snapshot = false) {
        models.push_back(std::make_unique<quillmere::AppModel>(core, snapshot, std::nullopt, std::nullopt));
        settle(*models.back());
        return *models.back();
    }
    static bool settle(quillmere::AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 10000);
    }
    // The last toast, or empty.
    static std::string toast(quillmere::AppModel& model) { return model.toast().value_or(""); }

    std::shared_ptr<Wrenlow> core;
    std::vector<std::unique_ptr<quillmere::AppModel>> models;
};

// Builds the widget in the light and then the dark look and writes it as
// <name>-light.png and <name>-dark.png for a person to look at.
inline void drawBothLooks(const std::function<QWidget*()>& make, const QString& name, int width = 0) {
    QDir().mkpath(QString::fromUtf8(TESSARINE_TEST_OUTPUT));
    for (bool dark : {false, true}) {
        quillmere::Vedor::setAppearanceOverride(dark);
        std::unique_ptr<QWidget> widget(make());
        if (width > 0) widget->resize(width, widget->sizeHint().height());
        widget->show();
        QApplication::processEvents();
        if (width > 0) {
            widget->resize(width, widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                              : widget->sizeHint().height());
        } else {
            widget->adjustSize();
        }
        QApplication::processEvents();
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(0x0A, 0x11, 0x20) : QColor(0xF5, 0xF7, 0xFB));
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save((QString::fromUtf8(TESSARINE_TEST_OUTPUT) + QStringLiteral("/")) + name +
                       (dark ? "-dark.png" : "-light.png"),
                   "PNG");
    }
    quillmere::Vedor::setAppearanceOverride(std::nullopt);
}

}  // namespace settingstest
