/*
 * One "qvfs:" request served through the protocol handler component, the way
 * the browser session drives it. The definitions of protocol_request.h.
 */
#include "protocol_request.h"

#include "internet_protocol.h"

#include <QHash>
#include <QMimeDatabase>

using namespace qvx::com;

namespace {

/* Records what the handler reports. It lives on the stack of one request
 * and counts no references (an object its owner keeps alive, com.h). */
class RecordingSink final : public IInternetProtocolSink {
public:
    explicit RecordingSink(ProtocolResult &result) : result_(result) { }

    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        const bool known = iid == IID_IUnknown || iid == IID_IInternetProtocolSink;
        return hand_out(known ? static_cast<IInternetProtocolSink *>(this) : nullptr, object);
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT ReportProgress(ULONG status, const char *text) override
    {
        QString t = QString::fromUtf8(text ? text : "");
        result_.reports.push_back({ProtocolReport::kProgress, status, t});
        if (status == BINDSTATUS_MIMETYPEAVAILABLE)
            result_.mime_type = t;
        else if (status == BINDSTATUS_CACHEFILENAMEAVAILABLE)
            result_.cache_file = t;
        return S_OK;
    }
    HRESULT ReportData(DWORD flags, ULONG progress, ULONG progress_max) override
    {
        result_.reports.push_back(
            {ProtocolReport::kData, flags, QStringLiteral("%1/%2").arg(progress).arg(progress_max)});
        return S_OK;
    }
    HRESULT ReportResult(HRESULT hr, DWORD, const char *text) override
    {
        result_.reports.push_back(
            {ProtocolReport::kResult, static_cast<uint32_t>(hr), QString::fromUtf8(text ? text : "")});
        return S_OK;
    }

private:
    ProtocolResult &result_;
};

// Three byte-order marks are checked; any of them counts as the content naming its own encoding,
// whatever the type.
bool starts_with_bom(const QByteArray &data)
{
    return data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
}

/* True when the content names its own encoding. */
bool declares_charset(const QByteArray &type, const QByteArray &data)
{
    // The checks are case-sensitive except for HTML, where the first 1024 bytes are lowercased. A
    // style sheet counts only when "@charset" is its very first text, and XML counts only when
    // "encoding=" appears in the first 200 bytes.
    if (starts_with_bom(data))
        return true;
    if (type == "text/html" || type == "application/xhtml+xml")
        return data.left(1024).toLower().contains("charset");
    if (type == "text/css")
        return data.startsWith("@charset");
    // This is reached for any other type ending in "xml", such as "text/xml" or "image/svg+xml";
    // "application/xhtml+xml" was already handled above.
    if (type.endsWith("xml"))
        return data.left(200).contains("encoding=");
    return false;
}

bool is_text(const QByteArray &type)
{
    return type.startsWith("text/") || type == "application/javascript" || type == "application/json" ||
        type.endsWith("+xml") || type == "application/xml";
}

// Finds a type from the file name, trying the fixed table first and then QMimeDatabase, which also
// looks at the data.
QByteArray type_by_extension(const QString &path, const QByteArray &data)
{
    static const QHash<QString, QByteArray> table = {
        {"htm", "text/html"},       {"html", "text/html"},
        {"shtml", "text/html"},     {"xhtml", "application/xhtml+xml"},
        {"css", "text/css"},        {"js", "text/javascript"},
        {"mjs", "text/javascript"}, {"json", "application/json"},
        {"txt", "text/plain"},      {"xml", "text/xml"},
        {"png", "image/png"},       {"gif", "image/gif"},
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"bmp", "image/bmp"},       {"ico", "image/x-icon"},
        {"svg", "image/svg+xml"},   {"webp", "image/webp"},
        {"woff", "font/woff"},      {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},        {"otf", "font/otf"},
        {"pdf", "application/pdf"},
    };
    // For "/a/b.min.JS" the name is "b.min.JS" and the extension is "js", which gives
    // "text/javascript".
    QString name = path.section(QLatin1Char('/'), -1);
    QString ext = name.section(QLatin1Char('.'), -1).toLower();
    // Without a dot, section() returns the whole name, so a file named "css" must not match the
    // table; such names go to the database.
    if (name.contains(QLatin1Char('.'))) {
        auto it = table.constFind(ext);
        if (it != table.constEnd())
            return *it;
    }
    static QMimeDatabase db;
    return db.mimeTypeForFileNameAndData(name, data).name().toUtf8();
}

} // namespace

// Only the first Result report decides the outcome. When Start succeeded but no result was ever
// reported, the request counts as not served.
bool ProtocolResult::served() const
{
    if (failed(start_result))
        return false;
    for (const auto &r : reports)
        if (r.kind == ProtocolReport::kResult)
            return succeeded(static_cast<HRESULT>(r.code));
    return false;
}

// An empty factory, or a failed CreateInstance, returns a result whose start_result is still
// E_FAIL, so served() is false.
ProtocolResult serve_protocol_request(IClassFactory *factory, const QByteArray &url)
{
    ProtocolResult result;
    if (!factory)
        return result;
    ComPtr<IInternetProtocol> protocol;
    if (failed(factory->CreateInstance(nullptr, IID_IInternetProtocol, protocol.put())) || !protocol)
        return result;
    // The sink lives on this stack frame and writes into `result`, so the handler must not keep it
    // after Terminate.
    RecordingSink sink(result);
    result.start_result = protocol->Start(url.constData(), &sink, nullptr, 0, 0);
    if (succeeded(result.start_result)) {
        char buffer[16384];
        for (;;) {
            ULONG n = 0;
            // Bytes from the last call are kept before the loop ends. Any HRESULT other than S_OK
            // ends reading, including S_FALSE and E_PENDING, and so does a read that returns zero
            // bytes.
            HRESULT hr = protocol->Read(buffer, sizeof buffer, &n);
            if (n)
                result.data.append(buffer, static_cast<qsizetype>(n));
            if (hr != S_OK || n == 0)
                break;
        }
    }
    // Terminate runs whenever a handler was made, even when Start failed.
    protocol->Terminate(0);
    return result;
}

// With no reported type, "/x.css" whose data does not begin with "@charset" gives "text/css;
// charset=utf-8". An image type gets no charset.
QByteArray reply_content_type(const QString &path, const QString &reported, const QByteArray &data)
{
    QByteArray type = reported.isEmpty() ? type_by_extension(path, data) : reported.toUtf8();
    if (is_text(type) && !declares_charset(type, data))
        type += "; charset=utf-8";
    return type;
}

QByteArray package_busy_page(const QString &package)
{
    // Only the last '/' segment of the package is shown. It is HTML-escaped because it is inserted
    // into the page, and each empty href reloads the current address.
    const QString name = package.section(QLatin1Char('/'), -1).toHtmlEscaped();
    const QString page =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<title>资料包正忙 - Package busy</title></head><body>"
                       "<h1>资料包正忙</h1><p>另一个程序正在使用资料包“%1”。请稍后<a href=\"\">重新载入</a>本页。</p>"
                       "<h1 lang=\"en\">Package busy</h1><p lang=\"en\">Another program is using the package"
                       " “%1”. <a href=\"\">Load this page again</a> in a moment.</p>"
                       "</body></html>")
            .arg(name);
    return page.toUtf8();
}
