/*
 * Page documents for the renderer's tests made with QPdfWriter (needs a
 * QGuiApplication); those written by hand (an outline and a link) are in
 * tests/support/pdf.h.
 */
#ifndef QVX_TESTS_RENDERER_PDF_MAKER_H
#define QVX_TESTS_RENDERER_PDF_MAKER_H

#include "files.h"
#include "pdf.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace qvx::test {

/* A Letter-size document of `pages` pages; page n shows "Page n" in large
 * letters at its top and a few lines of text, and page `needle_page` (from
 * 1, 0 for none) also the word "needle". */
inline bool make_pages_pdf(const QString &path, int pages, int needle_page = 0)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        QFont big(QStringLiteral("DejaVu Sans"));
        big.setPixelSize(48);
        painter.setFont(big);
        painter.drawText(72, 120, QStringLiteral("Page %1").arg(page));
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(12);
        painter.setFont(body);
        for (int line = 0; line < 20; ++line)
            painter.drawText(72, 200 + 20 * line,
                             QStringLiteral("Line %1 of page %2 of the test document.").arg(line + 1).arg(page));
        if (page == needle_page)
            painter.drawText(72, 650, QStringLiteral("The needle is here."));
        painter.fillRect(QRectF(72, 680, 200, 40), Qt::black);
    }
    return painter.end();
}

} // namespace qvx::test

#endif
