/*
 * classify_address_input: whether the address box holds a package address, a
 * URL, words to search for, or nothing.
 */
#include "address_input.h"

#include <QRegularExpression>

AddressInput classify_address_input(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {AddressInput::kEmpty, QString()};
    // The checks run in order, so a "qvfs:" text is kept as it is before any other rule can change
    // it.
    if (t.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive))
        return {AddressInput::kPackageAddress, t};
    // No colon may come before ".qpk:/": "help.qpk:/a.htm" becomes "qvfs:help.qpk:/a.htm", while
    // "c:\help.qpk:/a.htm" ends up as words.
    static const QRegularExpression package_path(QStringLiteral("^[^:]+\\.qpk:/"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (package_path.match(t).hasMatch())
        return {AddressInput::kPackageAddress, QStringLiteral("qvfs:") + t};
    static const QRegularExpression scheme(QStringLiteral("^(https?|ftp|file|mailto|about|data):"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(t).hasMatch())
        return {AddressInput::kUrl, t};
    static const QRegularExpression www(QStringLiteral("^www\\.[^\\s]+$"), QRegularExpression::CaseInsensitiveOption);
    if (www.match(t).hasMatch())
        return {AddressInput::kUrl, QStringLiteral("http://") + t};
    return {AddressInput::kWords, t};
}
