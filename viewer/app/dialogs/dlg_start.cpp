/*
 * CDlgStart, the splash window drawn from its picture, which goes away once
 * the event loop runs. The definitions of dlg_start.h.
 */
#include "dlg_start.h"

#include "builtin_resources.h"
#include "frame_ids.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

// Returns a null image when no blob has that name or when its bytes do not decode as PNG.
QImage builtin_picture(unsigned id)
{
    const auto bytes = qvx::res::builtin_blob("bitmap/" + std::to_string(id) + ".png");
    QImage image;
    if (bytes)
        image.loadFromData(reinterpret_cast<const uchar *>(bytes->data()), static_cast<int>(bytes->size()), "PNG");
    return image;
}

CDlgStart::CDlgStart(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("dlg_%1").arg(qvx::shell::kDlgStart));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(QStringLiteral("Orkan-VX"));
    picture_ = builtin_picture(qvx::shell::kBitmapSplash);
    // Without a picture, the window is 1x1, so it has a valid size but shows nothing.
    setFixedSize(picture_.isNull() ? QSize(1, 1) : picture_.size());
}

void CDlgStart::start(int ms)
{
    // Centres the window on the free area of the primary screen, if there is a screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // repaint paints at once, before any event loop runs. The close timer fires only from the
    // event loop, and WA_DeleteOnClose then deletes the splash.
    repaint();
    QTimer::singleShot(ms, this, &QWidget::close);
}

void CDlgStart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode overwrites the pixels with transparency instead of blending. SourceOver then
    // draws the picture with its own alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, picture_);
}
