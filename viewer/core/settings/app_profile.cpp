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
    return platform::RegistryKey(settings::programKey() + u'\\' + settings::profileName() + u'\\' + name);
}

std::optional<QByteArray> binary(const QString &sectionName, const QString &entry)
{
    const QVariant v = section(sectionName).value(entry);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

bool writeBinary(const QString &sectionName, const QString &entry, const QByteArray &data)
{
    platform::RegistryKey key = section(sectionName);
    key.setValue(entry, data);
    return key.sync();
}

std::optional<std::uint32_t> language()
{
    const auto bytes = binary(settings::stateSection(), settings::languageValue());
    if (!bytes || bytes->size() != 4)
        return std::nullopt;
    return qFromLittleEndian<std::uint32_t>(bytes->constData());
}

bool setLanguage(std::uint32_t id)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(id, bytes.data());
    return writeBinary(settings::stateSection(), settings::languageValue(), bytes);
}

} // namespace qvx::profile
