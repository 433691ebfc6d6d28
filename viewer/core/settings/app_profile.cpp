/*
 * The application profile: the sections the main frame and the application
 * object keep under the program's key. The definitions of app_profile.h.
 */
#include "app_profile.h"

#include "settings_keys.h"

#include <QtEndian>

namespace qvx::profile {

platform::RegistryKey section(const QString &name)
{
    // Each call builds a new key from program key, profile name and section, joined by
    // backslashes.
    return platform::RegistryKey(settings::program_key() + u'\\' + settings::profile_name() + u'\\' + name);
}

std::optional<QByteArray> binary(const QString &section_name, const QString &entry)
{
    const QVariant v = section(section_name).value(entry);
    // A value of any other type, such as a string, counts as missing rather than being converted.
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

bool write_binary(const QString &section_name, const QString &entry, const QByteArray &data)
{
    platform::RegistryKey key = section(section_name);
    key.set_value(entry, data);
    // The result is that of sync, so success means the file on disk was written, not just the key
    // in memory.
    return key.sync();
}

std::optional<std::uint32_t> language()
{
    const auto bytes = binary(settings::state_section(), settings::language_value());
    // Exactly four bytes are required: 2052 is stored as 04 08 00 00 and read back as 0x0804.
    if (!bytes || bytes->size() != 4)
        return std::nullopt;
    return qFromLittleEndian<std::uint32_t>(bytes->constData());
}

bool set_language(std::uint32_t id)
{
    // Always four bytes, the only length language() accepts.
    QByteArray bytes(4, '\0');
    qToLittleEndian(id, bytes.data());
    return write_binary(settings::state_section(), settings::language_value(), bytes);
}

} // namespace qvx::profile
