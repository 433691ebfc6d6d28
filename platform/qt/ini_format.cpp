/*
 * The text format of the registry files. The definitions of ini_format.h.
 */
#include "ini_format.h"

#include <QFileDevice>
#include <QIODevice>
#include <QMap>
#include <QStringList>

namespace qvx::platform::ini {

namespace {

// These prefixes mark typed values on reading; must_escape escapes a leading "@" in plain values,
// so the text "@x" is written "%40x" and is never taken for a typed value.
const QByteArray kBytesPrefix = QByteArrayLiteral("@ByteArray(");
const QByteArray kListPrefix = QByteArrayLiteral("@StringList(");

enum class Kind { kName, kValue, kBytes, kListItem };

// Spaces are escaped only at the ends because the reader trims lines and names; the name " a" is
// written "%20a".
bool must_escape(unsigned char c, Kind kind, bool at_end, bool at_start)
{
    if (c == '%' || c < 0x20 || c == 0x7F)
        return true;
    switch (kind) {
    case Kind::kName:
        return c == '=' || c == '[' || c == ']' || c == ';' || c == '#' || (c == ' ' && (at_start || at_end));
    case Kind::kValue:
        return (c == ' ' && (at_start || at_end)) || (c == '@' && at_start);
    case Kind::kBytes:
        // Bytes of 0x80 and above are escaped so the value holds only ASCII rather than bytes that
        // are not UTF-8.
        return c >= 0x80 || c == ' ' || c == ')';
    case Kind::kListItem:
        // Items are split on "," when read, so "a,b" as one item is written "a%2Cb".
        return c == ',' || c == ' ' || c == ')' || (c == '@' && at_start);
    }
    return false;
}

QByteArray escape(const QByteArray &in, Kind kind)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(in.size() + 8);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        // A "%" itself is escaped as "%25", so every "%" in written text starts an escape.
        if (must_escape(c, kind, i + 1 == in.size(), i == 0)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray unescape(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // An escape needs two characters after the "%"; in "50%" the "%" is copied as it is, as is
        // one followed by non-hex characters.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int hi = hex_value(in[i + 1]);
            const int lo = hex_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

QByteArray value_text(const QVariant &v)
{
    // Other types go through toString, so their type is not kept: an int 5 is written "5" and read
    // back as the QString "5".
    if (v.typeId() == QMetaType::QByteArray)
        return kBytesPrefix + escape(v.toByteArray(), Kind::kBytes) + ')';
    if (v.typeId() == QMetaType::QStringList) {
        QByteArrayList items;
        for (const QString &s : v.toStringList())
            items << escape(s.toUtf8(), Kind::kListItem);
        return kListPrefix + items.join(',') + ')';
    }
    return escape(v.toString().toUtf8(), Kind::kValue);
}

QVariant value_of(QByteArrayView text)
{
    if (text.startsWith(kBytesPrefix) && text.endsWith(')'))
        return unescape(text.sliced(kBytesPrefix.size(), text.size() - kBytesPrefix.size() - 1));
    // An empty list and a list of one empty item are both written "@StringList()"
    // and read back as the empty list.
    if (text.startsWith(kListPrefix) && text.endsWith(')')) {
        const QByteArrayView inner = text.sliced(kListPrefix.size(), text.size() - kListPrefix.size() - 1);
        QStringList items;
        if (!inner.isEmpty()) {
            // Splitting comes before unescaping, so an escaped "," stays inside its item.
            for (const QByteArray &item : inner.toByteArray().split(','))
                items << QString::fromUtf8(unescape(item));
        }
        return items;
    }
    return QString::fromUtf8(unescape(text));
}

/* A setting's key as QSettings keeps it: no empty parts between slashes. */
QString normalized_key(const QString &key) { return key.split(u'/', Qt::SkipEmptyParts).join(u'/'); }

} // namespace

QByteArray serialize(const QSettings::SettingsMap &map)
{
    // Group the settings by section: everything before the last "/".
    QMap<QString, QList<QPair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // For the key "Favor/URL/x" the slash is at 9, giving section "Favor/URL" and name "x"; a
        // key without a slash gives -1, an empty section, and mid(0) keeps the whole key.
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section].append({it.key().mid(slash + 1), it.value()});
    }

    QByteArray out;
    // QMap keeps its sections sorted, so the same map always serializes to the same text.
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        if (!out.isEmpty())
            out += '\n';
        // An empty section is written "[]", which the reader turns back into an empty section, so
        // such keys read back without a group.
        out += '[' + escape(s.key().toUtf8(), Kind::kName) + "]\n";
        for (const auto &[name, value] : s.value())
            out += escape(name.toUtf8(), Kind::kName) + '=' + value_text(value) + '\n';
    }
    return out;
}

void parse(const QByteArray &text, QSettings::SettingsMap &map)
{
    QString section;
    for (const QByteArray &raw : text.split('\n')) {
        // trimmed also drops the "\r" of lines ending in CRLF.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // With no "]", close is -1 and the rest of the line is taken: "[abc" gives "abc"; "[]"
            // gives an empty section.
            const qsizetype close = line.lastIndexOf(']');
            const QByteArrayView inner = QByteArrayView(line).sliced(1, (close > 0 ? close : line.size()) - 1);
            section = normalized_key(QString::fromUtf8(unescape(inner)));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Names escape "=", so the first "=" is the separator and values may contain "="; a line
        // with no "=" or an empty name is skipped.
        if (eq <= 0)
            continue;
        const QString name = QString::fromUtf8(unescape(line.left(eq).trimmed()));
        const QString key = normalized_key(section.isEmpty() ? name : section + u'/' + name);
        if (key.isEmpty())
            continue;
        // insert replaces an earlier value of the same key, so a duplicated key keeps its last
        // value.
        map.insert(key, value_of(line.mid(eq + 1).trimmed()));
    }
}

bool read(QIODevice &device, QSettings::SettingsMap &map)
{
    // Always true: damaged lines are skipped, not reported.
    parse(device.readAll(), map);
    return true;
}

bool write(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray text = serialize(map);
    // write returns -1 on error or a smaller count on a short write; either fails the save.
    if (device.write(text) != text.size())
        return false;
    // A short write may only show when the buffer goes out.
    if (auto *file = qobject_cast<QFileDevice *>(&device)) {
        if (!file->flush() || file->error() != QFileDevice::NoError)
            return false;
    }
    return true;
}

QSettings::Format format()
{
    // Registered once, on the first call; the static is initialized once even when several threads
    // call at the same time.
    static const QSettings::Format f = QSettings::registerFormat(QStringLiteral("ini"), read, write);
    return f;
}

} // namespace qvx::platform::ini
