// Loaded into an unchanged vantrel with LD_PRELOAD, so that a test can see what a user sees
// without the program reading a command line or an environment of its own. Once the event loop
// runs and a window is shown, it prints the window's title, the desktop entry the application
// names and whether the window's icon looks like the SVG named by VANTREL_PROBE_ICON, then
// ends the program: exit status 0 when the icon matches, 1 otherwise.
#include <QApplication>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int iconSize = 64;
constexpr int attempts = 200; // 50 ms apart: 10 s for the window to appear

void finish(int status)
{
    std::fflush(stdout);
    QCoreApplication::exit(status);
}

QImage expectedIcon(const QString& path)
{
    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Pixels whose colour differs by more than a rounding error, or -1 when the sizes differ.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 16 || std::abs(qGreen(p) - qGreen(q)) > 16
                || std::abs(qBlue(p) - qBlue(q)) > 16 || std::abs(qAlpha(p) - qAlpha(q)) > 16)
                ++count;
        }
    return count;
}

void probe(int attemptsLeft)
{
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            window = widget;
    if (!window) {
        if (attemptsLeft == 0) {
            std::printf("no window shown\n");
            finish(1);
        } else {
            QTimer::singleShot(50, qApp, [attemptsLeft] { probe(attemptsLeft - 1); });
        }
        return;
    }

    std::printf("title: %s\n", qPrintable(window->windowTitle()));
    std::printf("desktop entry: %s\n", qPrintable(QGuiApplication::desktopFileName()));
    const QIcon icon = window->windowIcon();
    const QString svg = QString::fromLocal8Bit(qgetenv("VANTREL_PROBE_ICON"));
    const QImage expected = expectedIcon(svg);
    if (icon.isNull()) {
        std::printf("icon: none\n");
        finish(1);
    } else if (expected.isNull()) {
        std::printf("icon: cannot draw %s\n", qPrintable(svg));
        finish(1);
    } else {
        const QImage shown
            = icon.pixmap(iconSize, iconSize).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int differing = differingPixels(shown, expected);
        if (differing == 0) {
            std::printf("icon: %s\n", qPrintable(svg));
            finish(0);
        } else {
            std::printf("icon: %d of %d pixels differ from %s\n", differing, iconSize * iconSize, qPrintable(svg));
            finish(1);
        }
    }
}

void start()
{
    QTimer::singleShot(0, qApp, [] { probe(attempts); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
