// A Qt plugin that a test loads into the real program (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=tessarine-locator) so that a script outside it can
// press the program's controls with real input events where they sit on the
// screen: every 200 ms it writes the shown windows and the shown widgets that
// carry a text (buttons, labels) with their place on the screen, one per
// line, to the file TESSARINE_LOCATOR_OUT names:
//   window<TAB>title<TAB>x<TAB>y<TAB>width<TAB>height
//   widget<TAB>text<TAB>centre x<TAB>centre y<TAB>1 when enabled, else 0
// It reads the program's widgets and never changes them.
#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace {

QString oneLine(QString text) {
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

class Locator : public QObject {
public:
    explicit Locator(QString out) : out_(std::move(out)) {
        timer_.setInterval(200);
        connect(&timer_, &QTimer::timeout, this, &Locator::write);
        timer_.start();
    }

private:
    void write() {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        QString lines;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            const QRect frame = window->frameGeometry();
            lines += QStringLiteral("window\t%1\t%2\t%3\t%4\t%5\n")
                         .arg(oneLine(window->windowTitle()))
                         .arg(frame.x())
                         .arg(frame.y())
                         .arg(frame.width())
                         .arg(frame.height());
        }
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!widget->isVisible() || !widget->visibleRegion().contains(widget->rect().center())) continue;
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text().isEmpty() ? button->accessibleName() : button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else
                text = widget->accessibleName();
            if (text.isEmpty()) continue;
            const QPoint centre = widget->mapToGlobal(widget->rect().center());
            lines += QStringLiteral("widget\t%1\t%2\t%3\t%4\n")
                         .arg(oneLine(text))
                         .arg(centre.x())
                         .arg(centre.y())
                         .arg(widget->isEnabled() ? 1 : 0);
        }
        QSaveFile file(out_);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(lines.toUtf8());
        file.commit();
    }

    QString out_;
    QTimer timer_;
};

}  // namespace

class LocatorPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WidgetLocator.json")
public:
    QObject* create(const QString& key, const QString&) override {
        const QString out = qEnvironmentVariable("TESSARINE_LOCATOR_OUT");
        if (key.compare(QLatin1String("tessarine-locator"), Qt::CaseInsensitive) != 0 || out.isEmpty())
            return nullptr;
        return new Locator(out);
    }
};

#include "WidgetLocator.moc"
