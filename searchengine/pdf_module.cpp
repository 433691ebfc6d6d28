/*
 * libqvx_se_pdf.so: the text of page documents, through Qt PDF.
 *
 * A module of its own, loaded by the engine on the first page document it
 * indexes, so that programs linking the engine (qpk, the viewer's tools) do
 * not load Qt's PDF and GUI libraries at start. One C function: the text
 * goes back through `deliver` (field 0 the Title property, field 1 the text of
 * every page, pages ended by line feeds); the module keeps no memory of the
 * caller's.
 */
#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>

#include <cstddef>
#include <exception>
#include <mutex>
#include <string>

extern "C" __attribute__((visibility("default"))) int
qvx_se_pdf_text(const char *data, std::size_t size,
                void (*deliver)(void *context, int field, const char *text, std::size_t length), void *context)
{
    if (!data || !deliver)
        return 0;
    try {
        /* The PDF engine underneath is not re-entrant; one document at a time. */
        static std::mutex engine;
        std::lock_guard lock(engine);

        QByteArray bytes = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly))
            return 0;
        QPdfDocument doc;
        doc.load(&buffer);
        if (doc.status() != QPdfDocument::Status::Ready || doc.error() != QPdfDocument::Error::None)
            return 0;
        std::string title = doc.metaData(QPdfDocument::MetaDataField::Title).toString().toStdString();
        std::string body;
        for (int page = 0; page < doc.pageCount(); ++page) {
            body += doc.getAllText(page).text().toStdString();
            body.push_back('\n');
        }
        doc.close();
        deliver(context, 0, title.data(), title.size());
        deliver(context, 1, body.data(), body.size());
        return 1;
    } catch (const std::exception &) {
        return 0;
    }
}
