/*
 * Timing program of bench/render/run (not a test).
 *
 *   bench_render make FILE PAGES    writes a documentation-like PDF of PAGES
 *                                   pages (text, headings, code, a table)
 *   bench_render pages FILE         prints the page count
 *   bench_render render FILE PAGE OUT.ppm
 *                                   opens FILE as the renderer does (read
 *                                   whole, loaded from memory), draws page
 *                                   PAGE (from 1) at 100 dpi on white and
 *                                   writes it as a binary PPM: the work of
 *                                   `pdftoppm -r 100 -f PAGE -l PAGE`
 *                                   (Qt GUI and PDF only, as pdftoppm loads
 *                                   only its own libraries)
 */
#include "render_page.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Draws PAGES A4 pages at 72 dpi, so one painter unit is one point on a 595 x 842 page. Each page
// gets a heading, 34 body lines, a grey code box, an 8 by 4 table and its number. Returns 0, or 1
// when painting can't begin or end.
int make(const char *file, int pages)
{
    QPdfWriter writer(QString::fromLocal8Bit(file));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return 1;
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPixelSize(20);
    heading.setBold(true);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(10);
    QFont code(QStringLiteral("DejaVu Sans Mono"));
    code.setPixelSize(9);
    const QString words = QStringLiteral(
        "The package file holds a small file system: a tree of pages, style sheets, images and page documents, "
        "with a metadata file beside each topic. ");
    for (int page = 1; page <= pages; ++page) {
        // The writer's first page already exists once painting begins, so a new page is opened
        // only before pages 2 and on.
        if (page > 1)
            writer.newPage();
        painter.setFont(heading);
        painter.drawText(56, 70, QStringLiteral("%1. Section on page %1").arg(page));
        painter.setFont(body);
        int y = 100;
        // Body lines run 13 units apart from y 100, leaving y at 100 + 34 * 13 = 542, where the
        // code box starts.
        for (int line = 0; line < 34; ++line, y += 13)
            painter.drawText(56, y, words.mid((line * 7 + page) % 40, 95));
        painter.setFont(code);
        painter.fillRect(QRectF(56, y, 480, 120), QColor(0xf0, 0xf0, 0xf0));
        for (int line = 0; line < 9; ++line)
            painter.drawText(62, y + 14 + 12 * line,
                             QStringLiteral("qvx_fs_file *file = qvx_fs_open_file(pkg, \"/topic/%1.htm\", %2);")
                                 .arg(page)
                                 .arg(line));
        // The table starts 20 units below the 120-unit code box.
        y += 140;
        painter.setPen(QPen(Qt::black, 0.5));
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 4; ++col) {
                QRectF cell(56 + col * 120, y + row * 18, 120, 18);
                painter.drawRect(cell);
                painter.setFont(body);
                painter.drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignVCenter,
                                 QStringLiteral("cell %1.%2").arg(row).arg(col));
            }
        painter.setFont(body);
        painter.drawText(280, 810, QString::number(page));
    }
    return painter.end() ? 0 : 1;
}

// Reads the whole file into `bytes` and loads the document from a buffer over them. The caller
// owns all three, so the bytes and buffer live as long as the document. False when the file can't
// be opened or the document isn't Ready.
bool open(const char *file, QByteArray &bytes, QBuffer &buffer, QPdfDocument &document)
{
    QFile in(QString::fromLocal8Bit(file));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    bytes = in.readAll();
    buffer.setBuffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready;
}

int render(const char *file, int page, const char *out)
{
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    if (!open(file, bytes, buffer, document) || page < 1 || page > document.pageCount())
        return 1;
    // PAGE counts from 1 here, but QPdfDocument counts from 0.
    QSizeF points = document.pagePointSize(page - 1);
    // Points are 1/72 inch, so 100 dpi scales by 100/72. An A4 page of 595 x 842 points gives 826
    // x 1169 pixels.
    QSize size(qRound(points.width() * 100 / 72), qRound(points.height() * 100 / 72));
    // RGB888 holds 3 bytes per pixel, as a P6 body needs.
    QImage image = pgx_render_page(document, page - 1, size, 0).convertToFormat(QImage::Format_RGB888);
    FILE *f = std::fopen(out, "wb");
    if (!f || image.isNull())
        return 1;
    // The header is the magic, width, height and sample maximum, followed by the raw rows top to
    // bottom.
    std::fprintf(f, "P6\n%d %d\n255\n", image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::fwrite(image.constScanLine(y), 1, static_cast<std::size_t>(image.width()) * 3, f);
    // A failed close counts as failure, since the buffered rows are flushed then.
    return std::fclose(f) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The subcommand is chosen by its name and the argument count. Too few arguments end at the
    // usage line with exit 2. A non-numeric PAGE becomes 0, which render rejects.
    if (argc >= 4 && !std::strcmp(argv[1], "make")) {
        QGuiApplication app(argc, argv);
        return make(argv[2], std::atoi(argv[3]));
    }
    if (argc >= 3 && !std::strcmp(argv[1], "pages")) {
        QByteArray bytes;
        QBuffer buffer;
        QPdfDocument document;
        if (!open(argv[2], bytes, buffer, document))
            return 1;
        std::printf("%d\n", document.pageCount());
        return 0;
    }
    if (argc >= 5 && !std::strcmp(argv[1], "render"))
        return render(argv[2], std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: bench_render make FILE PAGES | pages FILE | render FILE PAGE OUT\n");
    return 2;
}
