#include "packaging/DesktopIdentity.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vantrel {

void applyDesktopIdentity()
{
    // Drawn here at the sizes window managers ask for, rather than left to Qt's SVG icon plugin:
    // the renderer is a library the program links, so a package that installs the program
    // installs what draws its icon.
    QSvgRenderer renderer(QStringLiteral(":/icons/" VANTREL_APP_ID ".svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral(VANTREL_APP_ID));
}

} // namespace vantrel
