/*
 * The tool bar's icons: embedded symbolic pictures drawn in the colours of
 * the current look. The definitions of command_icons.h.
 */
#include "command_icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

/* The icons are compiled into the library; the linker keeps them only
 * when they are asked for. */
static void init_icon_resources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(command_icons);
        return true;
    }();
    (void)done;
}

namespace qvx::shell {

namespace {

QPixmap tinted(const QString &path, const QColor &color)
{
    QImage image(path);
    if (image.isNull())
        return QPixmap();
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

QIcon command_icon(int command, const QColor &normal, const QColor &hot)
{
    init_icon_resources();
    QIcon icon;
    for (int size : {16, 32, 64}) {
        const QString path = QStringLiteral(":/qvx/icons/%1-%2.png").arg(command).arg(size);
        if (!QFile::exists(path))
            continue;
        icon.addPixmap(tinted(path, normal), QIcon::Normal);
        icon.addPixmap(tinted(path, hot), QIcon::Active);
        QColor gray = normal;
        gray.setAlpha(90);
        icon.addPixmap(tinted(path, gray), QIcon::Disabled);
    }
    return icon;
}

} // namespace qvx::shell
