#include "pdf_text.h"

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>

#include <mutex>

namespace qvx::se {

std::optional<PdfText> pdf_text(std::string_view bytes)
{
    /* The PDF engine underneath is not re-entrant; one document at a time. */
    static std::mutex engine;
    std::lock_guard lock(engine);

    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QPdfDocument doc;
    doc.load(&buffer);
    if (doc.status() != QPdfDocument::Status::Ready || doc.error() != QPdfDocument::Error::None)
        return std::nullopt;
    PdfText out;
    out.title = doc.metaData(QPdfDocument::MetaDataField::Title).toString().toStdString();
    for (int page = 0; page < doc.pageCount(); ++page) {
        out.body += doc.getAllText(page).text().toStdString();
        out.body.push_back('\n');
    }
    doc.close();
    return out;
}

} // namespace qvx::se
