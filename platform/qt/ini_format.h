/*
 * The text format of the registry files: a QSettings custom format.
 *
 * QSettings' own INI writer ignores short writes, so a full disk (or any
 * write that stops half way) has the half-written file renamed over the
 * good one, and sync() reports no error (tests/favorites/full_disk_test.cpp
 * shows it on a full file system). This format checks every write and its
 * flush; when one fails, QSettings drops the new file and the old one stays.
 *
 *   ; comment                      (also "#"; blank lines are skipped)
 *   [Favor\URL]                    section: the QSettings group
 *   name=value                     one setting, key = group + "/" + name
 *
 * Escapes, all "%" and two hex digits of a UTF-8 byte:
 *   - in section and setting names: "%", "=", "[", "]", ";", "#", control
 *     characters, and a space at either end;
 *   - in values: "%", control characters, a space at either end, and a
 *     leading "@".
 * Other characters, non-ASCII included, are written as UTF-8.
 *
 * Values: a QByteArray is written "@ByteArray(<escaped bytes>)", a
 * QStringList "@StringList(<escaped items joined by ",">)" (an item's ","
 * is escaped), and anything else as the text QVariant::toString() gives.
 *
 * The reader is lenient: spaces around names and values are trimmed, a
 * line it does not understand is skipped, and a "%" that starts no escape
 * stays as it is, so a damaged file loses only its damaged lines.
 */
#ifndef QVX_PLATFORM_QT_INI_FORMAT_H
#define QVX_PLATFORM_QT_INI_FORMAT_H

#include <QByteArray>
#include <QSettings>

class QIODevice;

namespace qvx::platform::ini {

/* The format, registered with QSettings on first use. */
QSettings::Format format();

QByteArray serialize(const QSettings::SettingsMap &map);
void parse(const QByteArray &text, QSettings::SettingsMap &map);

/* QSettings' read and write functions. */
bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

} // namespace qvx::platform::ini

#endif
