/*
 * html2pdf [--font FAMILY] IN.htm OUT.pdf: lays the HTML page IN out with
 * Qt's rich-text engine, A4 with 2 cm margins and the page number at the
 * foot of every page, and writes it as the PDF document OUT. The document's
 * title property is the page's <title>, which must not be empty: the search
 * engine titles the document by it.
 *
 * Images and style sheets are looked up beside IN. "page-break-before:
 * always" starts a new page. OUT is written under a temporary name beside it
 * and renamed at the end, so a failed run leaves no half document.
 *
 * Runs without a display (the offscreen platform is chosen when none is
 * set). Exit status: 0 written, 1 failed, 2 usage.
 */
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage(std::FILE *out, int status)
{
    std::fprintf(out,
                 "usage: html2pdf [--font FAMILY] IN.htm OUT.pdf\n"
                 "Writes the HTML page IN as the paged PDF document OUT (A4), titled by\n"
                 "the page's <title>. FAMILY is the default font (\"WenQuanYi Micro Hei\").\n");
    return status;
}

int fail(const char *what, const QString &path)
{
    std::fprintf(stderr, "html2pdf: %s: %s\n", what, qPrintable(path));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(stdout, 0);
        if (std::strcmp(argv[i], "--font") == 0) {
            if (++i == argc)
                return usage(stderr, 2);
            family = QString::fromLocal8Bit(argv[i]);
            continue;
        }
        files << QString::fromLocal8Bit(argv[i]);
    }
    if (files.size() != 2)
        return usage(stderr, 2);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString in = files[0], out = files[1];
    QFile source(in);
    if (!source.open(QIODevice::ReadOnly))
        return fail("cannot read", in);
    const QString html = QString::fromUtf8(source.readAll());

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(in).absolutePath() + QLatin1Char('/')));
    doc.setDefaultFont(QFont(family, 10));
    doc.setHtml(html);
    const QString title = doc.metaInformation(QTextDocument::DocumentTitle).trimmed();
    if (title.isEmpty())
        return fail("the page has no <title>", in);

    const QString temp = out + QStringLiteral(".new");
    QFile::remove(temp);
    {
        QPdfWriter writer(temp);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Orkan-VX html2pdf"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        /* An unpaginated document is broken into pages of the writer's size,
         * with 2 cm margins and the page number at the foot. */
        doc.print(&writer);
    }
    QFileInfo written(temp);
    if (!written.exists() || written.size() == 0) {
        QFile::remove(temp);
        return fail("cannot write", out);
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(out).constData()) != 0) {
        QFile::remove(temp);
        return fail("cannot rename the new document to", out);
    }
    return 0;
}
