/*
 * Page documents for the renderer's tests: made with QPdfWriter (needs a
 * QGuiApplication), and one written by hand with an outline and a link.
 */
#ifndef QVX_TESTS_RENDERER_PDF_MAKER_H
#define QVX_TESTS_RENDERER_PDF_MAKER_H

#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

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

/* Three Letter pages with an outline ("Start" to page 1, "End" to page 3)
 * and, on page 1, a link over the rectangle from (72, 72) to (300, 92)
 * points (from the top left) that leads to page 3. */
inline std::string outline_and_link_pdf()
{
    auto content = [](int page) { return "BT /F1 36 Tf 72 700 Td (Chapter " + std::to_string(page) + ") Tj ET"; };
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 10 0 R "
        "/Resources << /Font << /F1 13 0 R >> >> /Annots [9 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R "
        "/Resources << /Font << /F1 13 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 12 0 R "
        "/Resources << /Font << /F1 13 0 R >> >> >>",
        "<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>",
        "<< /Title (Start) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /XYZ 0 792 0] >>",
        "<< /Title (End) /Parent 6 0 R /Prev 7 0 R /Dest [5 0 R /XYZ 0 792 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 700 300 720] /Border [0 0 0] /Dest [5 0 R /XYZ 0 792 0] >>",
    };
    for (int page = 1; page <= 3; ++page) {
        std::string c = content(page);
        objects.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline bool write_file(const QString &path, const std::string &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

} // namespace qvx::test

#endif
