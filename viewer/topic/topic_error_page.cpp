/*
 * The tip page for a topic that cannot be loaded, chosen by language, and
 * the plain page used when the tip page cannot be served either.
 */
#include "topic_error_page.h"

#include "package_names.h"
#include "protocol_bridge.h"
#include "frame_ids.h"
#include "resource_text.h"
#include "topic_strings.h"

#include <QDir>
#include <QFileInfo>

using namespace qvx::shell;

// Chooses vx-en.qpk over vx.qpk only when `language` is kLangEnglish and that file exists in
// program_dir; any other language, or a missing English package, keeps vx.qpk. The finished
// "qvfs:" address then goes through catalogue_address.
QString missing_topic_tip_url(const QString &program_dir, unsigned language)
{
    const QDir dir(program_dir);
    QString package = dir.absoluteFilePath(QStringLiteral("vx.qpk"));
    if (language == kLangEnglish && QFileInfo::exists(dir.absoluteFilePath(QStringLiteral("vx-en.qpk"))))
        package = dir.absoluteFilePath(QStringLiteral("vx-en.qpk"));
    /* by its catalogue name where the catalogue knows the package (package_names.h) */
    return qvx::topics::catalogue_address(QStringLiteral("qvfs:") + package +
                                          QStringLiteral(":/Orkan-VX/nofiletip.htm"));
}

QByteArray missing_topic_page(const QString &package, const QString &path)
{
    const QString title = res_plain_string(kStrMissingTitle).toHtmlEscaped();
    // An empty `package` selects kStrMissingAddress with the path as its only argument; otherwise
    // kStrMissingInPackage takes package, then path. Each resource string is escaped before arg(),
    // so the only markup that survives is the inserted <code> elements around escaped values.
    const QString what = package.isEmpty() ? res_string(kStrMissingAddress)
                                                 .toHtmlEscaped()
                                                 .arg(QStringLiteral("<code>%1</code>").arg(path.toHtmlEscaped()))
                                           : res_string(kStrMissingInPackage)
                                                 .toHtmlEscaped()
                                                 .arg(QStringLiteral("<code>%1</code>").arg(package.toHtmlEscaped()),
                                                      QStringLiteral("<code>%1</code>").arg(path.toHtmlEscaped()));
    const QString advice = res_string(kStrMissingAdvice).toHtmlEscaped();
    // %1 appears twice, and arg() fills every occurrence, so the title fills both <title> and
    // <h1>.
    const QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
            "<style>body{font-family:sans-serif;margin:2em;color:#1b2a3a}"
            "h1{font-size:1.4em;color:#062c72}code{background:#f0f5fb;padding:0 .2em;word-break:break-all}</style>"
            "</head><body><h1>%1</h1><p>%2</p><p>%3</p></body></html>")
            .arg(title, what, advice);
    // UTF-8 agrees with the page's meta charset.
    return html.toUtf8();
}

QByteArray missing_topic_notice(const QString &package, const QString &path)
{
    const QString text = res_string(kStrMissingNotice)
                             .toHtmlEscaped()
                             .arg(QStringLiteral("<code>%1</code>").arg(package.toHtmlEscaped()),
                                  QStringLiteral("<code>%1</code>").arg(path.toHtmlEscaped()));
    const QString html = QStringLiteral("<div id=\"qvx-not-found\" style=\"margin:0 0 1em;padding:.6em .9em;"
                                        "border:1px solid #d9a400;background:#fff8e0;color:#3a2a00;"
                                        "font-family:sans-serif;word-break:break-all\">%1</div>")
                             .arg(text);
    // Keeps each code point below 0x80 as one byte and writes every other as a hex numeric
    // reference (U+00E9 becomes "&#xe9;"). toUcs4 yields whole code points, so a character outside
    // the BMP becomes one reference, not two surrogate halves.
    QByteArray ascii;
    for (const char32_t c : html.toUcs4()) {
        if (c < 0x80)
            ascii += char(c);
        else
            ascii += "&#x" + QByteArray::number(uint(c), 16) + ';';
    }
    return ascii;
}

void install_missing_topic_pages(ProtocolBridge &bridge, const QString &program_dir, std::function<unsigned()> language)
{
    // The lambda reads `language` each time the bridge calls it, not at install time; with an
    // empty callback it falls back to kLangSimplifiedChinese.
    bridge.set_missing_page(
        [program_dir, language = std::move(language)] {
            return missing_topic_tip_url(program_dir, language ? language() : kLangSimplifiedChinese);
        },
        &missing_topic_page, &missing_topic_notice);
}
