// Draws the program's icon (the documentation logo: a dark blue book with a
// light page and three lines of text) as PNG files of the sizes the desktop
// icon theme wants. Usage: make_icons OUT_DIR SIZE...
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icons OUT_DIR SIZE...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "make_icons: size %s out of range\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 48.0, size / 48.0); // the logo's own 48-unit square
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x06, 0x2c, 0x72));
        p.drawRoundedRect(QRectF(4, 6, 40, 36), 4, 4);
        p.setBrush(QColor(0xf0, 0xf5, 0xfb));
        p.drawRect(QRectF(9, 12, 13, 24));
        p.setBrush(QColor(0x99, 0xaa, 0xbb));
        p.drawRect(QRectF(25, 12, 14, 3));
        p.drawRect(QRectF(25, 19, 14, 3));
        p.drawRect(QRectF(25, 26, 10, 3));
        p.end();
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = dir + QStringLiteral("/orkan-vx.png");
        if (!QDir().mkpath(dir) || !image.save(file + QStringLiteral(".new"), "PNG")
            || (QFile::exists(file) && !QFile::remove(file)) || !QFile::rename(file + QStringLiteral(".new"), file)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
