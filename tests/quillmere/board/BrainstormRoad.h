#pragma once
// The app model over a real database whose stores are the facade tests'
// loopback fakes and whose AI tool is the fake `claude`, so brainstorms and
// checks really run; and the light and dark pictures every screen test keeps.
#include <QTest>
#include <QWidget>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "FacadeStorage.h"
#include "ModelRoad.h"
#include "quillmere/theme/Vedor.h"

namespace brainstormroad {

using namespace stillbrook;

class BrainstormRoad : public modelroad::ModelRoad {
protected:
    void SetUp() override {
        ai = facadetest::fakeClaudeRunner(dir.path(), FAKE_AI_TOOL);
        ModelRoad::SetUp();
    }
    void TearDown() override {
        quillmere::Vedor::setAppearanceOverride(std::nullopt);
        ModelRoad::TearDown();
    }

    // The fake tool answers every prompt with this JSON value.
    void answer(const nlohmann::json& value) { facadetest::fakeClaudeAnswers(state.path(), value); }
    // A brainstorm entry with its markets and no keyword.
    std::int64_t addEntry(const std::vector<std::string>& markets = {"us"}) {
        return rowsOf(*allowed(core))
            .apps.insertApp("Sleep sounds", std::nullopt, AppKind::brainstorm, markets,
                            "An app that plays rain and ocean sounds for sleep");
    }
    // Writes the widget in the light and the dark look: <name>-light.png and
    // <name>-dark.png.
    static void shoot(QWidget& widget, const std::string& name) {
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        for (bool dark : {false, true}) {
            quillmere::Vedor::setAppearanceOverride(dark);
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(quillmere::Vedor::abyss.now());
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name +
                                              (dark ? "-dark.png" : "-light.png")),
                       "PNG");
        }
        quillmere::Vedor::setAppearanceOverride(std::nullopt);
    }

    testsupport::TempDir state;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv fakeDir{"FAKEAI_DIR", state.path().c_str()};
    testsupport::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

}  // namespace brainstormroad
