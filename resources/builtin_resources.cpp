/*
 * The program's own resources, compiled in. The definitions of
 * builtin_resources.h.
 */
#include "builtin_resources.h"

#include <QFile>
#include <QLocale>
#include <QString>

#include <mutex>

// The embedded files live in this library's Qt resource; a static library
// must register it explicitly (outside any namespace).
static void init_builtin_resources() { Q_INIT_RESOURCE(builtin); }

namespace qvx::res {

namespace {

// kViewer, and any value outside the switch, falls through to viewer.xml.
const char *module_file(ResourceModule module)
{
    switch (module) {
    case ResourceModule::kPageViewer:
        return ":/qvx/resources/pageview.xml";
    case ResourceModule::kPageViewerEnglish:
        return ":/qvx/resources/pageview-en.xml";
    case ResourceModule::kViewer:
        break;
    }
    return ":/qvx/resources/viewer.xml";
}

void ensure_registered()
{
    // call_once registers the resource a single time even when first reads come from several
    // threads at once.
    static std::once_flag once;
    std::call_once(once, [] { init_builtin_resources(); });
}

std::optional<QByteArray> read_resource(const QString &path)
{
    ensure_registered();
    QFile file(path);
    // A path absent from the embedded resource fails to open and gives nothing rather than empty
    // bytes.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::unique_ptr<LanguageDocument> load_module(ResourceModule module)
{
    const auto bytes = read_resource(QString::fromLatin1(module_file(module)));
    std::unique_ptr<LanguageDocument> doc;
    if (bytes)
        doc = LanguageDocument::from_bytes(
            std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    // Falls back to an empty document when the read fails or from_bytes gives null, so
    // builtin_document never dereferences null.
    return doc ? std::move(doc) : std::make_unique<LanguageDocument>();
}

} // namespace

const LanguageDocument &builtin_document(ResourceModule module)
{
    // All three modules are parsed on the first call, whichever module it asks for; function-local
    // static initialisation is thread-safe in C++.
    static const std::unique_ptr<LanguageDocument> viewer = load_module(ResourceModule::kViewer);
    static const std::unique_ptr<LanguageDocument> page_viewer = load_module(ResourceModule::kPageViewer);
    static const std::unique_ptr<LanguageDocument> english = load_module(ResourceModule::kPageViewerEnglish);
    switch (module) {
    case ResourceModule::kPageViewer:
        return *page_viewer;
    case ResourceModule::kPageViewerEnglish:
        return *english;
    case ResourceModule::kViewer:
        break;
    }
    return *viewer;
}

ResourceModule page_viewer_module()
{
    // Any language other than English, not only Chinese, selects kPageViewer.
    return QLocale().language() == QLocale::English ? ResourceModule::kPageViewerEnglish : ResourceModule::kPageViewer;
}

std::string builtin_file_text(ResourceModule module)
{
    const auto bytes = read_resource(QString::fromLatin1(module_file(module)));
    // A missing file and an empty file both give an empty string.
    return bytes ? bytes->toStdString() : std::string();
}

std::optional<std::vector<std::byte>> builtin_blob(const std::string &name)
{
    // The name is appended to the prefix as given, e.g. "bitmap/151.png" becomes
    // ":/qvx/resources/bitmap/151.png".
    const auto bytes = read_resource(QStringLiteral(":/qvx/resources/") + QString::fromStdString(name));
    if (!bytes)
        return std::nullopt;
    const auto *data = reinterpret_cast<const std::byte *>(bytes->constData());
    return std::vector<std::byte>(data, data + bytes->size());
}

} // namespace qvx::res
