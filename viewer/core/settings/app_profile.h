/*
 * The application profile: the sections that the main frame and the
 * application object keep under the program's key, in the subkey named
 * after the application title ("Software\\Orkan-VX\\QVX\\<section>").
 *
 *   State           "Position" (window placement), "Language" (4 bytes)
 *   StandardLayout  the docking layout
 *   CommandBars2    tool bars, their options and keyboard shortcuts
 *
 * Binary values are QByteArrays. Each write is saved at once.
 */
#ifndef QVX_VIEWER_FAVORITES_APP_PROFILE_H
#define QVX_VIEWER_FAVORITES_APP_PROFILE_H

#include "registry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qvx::profile {

/* The key of one section, e.g. section(settings::state_section()). */
platform::RegistryKey section(const QString &name);

/* A binary value; nullopt when it is missing or not binary. */
std::optional<QByteArray> binary(const QString &section, const QString &entry);
/* Writes a binary value and saves it; false when the file was not written. */
bool write_binary(const QString &section, const QString &entry, const QByteArray &data);

/* "State"/"Language": the language identifier, a 32-bit little-endian
 * number; nullopt when missing or not exactly 4 bytes long. */
std::optional<std::uint32_t> language();
bool set_language(std::uint32_t id);

} // namespace qvx::profile

#endif
