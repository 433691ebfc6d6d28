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
        return {AddressInput::Empty, QString()};
    if (t.startsWith(QLatin1String("qvfs:"), Qt::CaseInsensitive))
        return {AddressInput::PackageAddress, t};
    static const QRegularExpression package_path(QStringLiteral("^[^:]+\\.qpk:/"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (package_path.match(t).hasMatch())
        return {AddressInput::PackageAddress, QStringLiteral("qvfs:") + t};
    static const QRegularExpression scheme(QStringLiteral("^(https?|ftp|file|mailto|about|data):"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (scheme.match(t).hasMatch())
        return {AddressInput::Url, t};
    static const QRegularExpression www(QStringLiteral("^www\\.[^\\s]+$"), QRegularExpression::CaseInsensitiveOption);
    if (www.match(t).hasMatch())
        return {AddressInput::Url, QStringLiteral("http://") + t};
    return {AddressInput::Words, t};
}
