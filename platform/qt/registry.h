/*
 * Per-user registry keys.
 *
 * The programs of the system keep their per-user configuration in a tree of
 * keys, each holding named values: "Software\\Orkan-VX\\Favor\\URL" holds the
 * saved topics. RegistryKey is the only way to reach that tree; nothing else
 * in the system touches QSettings.
 *
 * Component registrations ("Software\\Classes\\...") are not in this tree:
 * they live in the class registry (platform/com/class_registry.h, one file,
 * classes.reg), because the protocol library registers and looks up its
 * classes there and must not load Qt, and because class lookups compare key
 * names without regard to case. A path under "Software\\Classes" therefore
 * names no key here (see below), so no second, unread copy can appear.
 *
 * Storage on Linux (INI files kept by QSettings in the format of
 * ini_format.h):
 *
 *   A key path is split at "\\" and "/"; empty components are dropped. The
 *   first two components choose the file
 *       $XDG_CONFIG_HOME/Orkan-VX/<c0>/<c1>.ini      (~/.config when unset)
 *   so "Software\\Orkan-VX\\..." lives in Orkan-VX/Software/Orkan-VX.ini.
 *   Both file-name components are percent-encoded so that no component can
 *   leave the directory (".." becomes "%2E.", "%" becomes "%25").
 *
 *   Every key inside a file is one INI section; its name is the rest of the
 *   path joined with "\\" ("Favor\\URL"). The key named by the two file
 *   components alone uses the section "%". Subkeys are therefore never QSettings
 *   groups of their parent, so removing a value can never remove a subkey of
 *   the same name.
 *
 *   Value names are QSettings keys inside the section. "%" and "/" in a name
 *   are written "%25" and "%2F" (QSettings would read "/" as a group
 *   separator); the unnamed default value, "(Default)" in registry editors,
 *   is the empty name and is stored as "%". The file format escapes everything else
 *   (spaces, braces, dots, non-ASCII) itself.
 *
 *   Each section also holds "%order": the stored names of its values in the
 *   order they were first set, joined with "/" (which no stored name
 *   contains). It keeps the creation order of values, as the registry does,
 *   and marks a key that exists without values. Names missing from it (a
 *   hand-edited file) come after the listed ones in sorted order.
 *
 * Differences from the registry, by design: names are compared case
 * sensitively; values come back as QVariant (a string written comes back as
 * a string, a QByteArray as a QByteArray, a number as its decimal text). A
 * path with fewer than two components, or under "Software\\Classes" (in any
 * case), names no key: exists() is false, value() gives the fallback and
 * changes are ignored.
 *
 * Writes collect in memory (shared by every RegistryKey of the same file in
 * the process) until sync() or the destruction of the key; sync() writes the
 * whole file anew, flushes it to the disk, renames it over the old one and
 * flushes the directory, so a program that dies at any moment (or a power
 * loss) leaves either the old or the new file, never a mixture, and a
 * write that fails (a full disk) leaves the old file and makes sync() false.
 *
 * A RegistryKey object must be used by one thread at a time; different
 * objects may be used from different threads.
 */
#ifndef QVX_PLATFORM_QT_REGISTRY_H
#define QVX_PLATFORM_QT_REGISTRY_H

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

namespace qvx::platform {

class RegistryKey {
public:
    explicit RegistryKey(const QString &path); // "\\" or "/" separated
    ~RegistryKey();
    RegistryKey(RegistryKey &&) noexcept;
    RegistryKey &operator=(RegistryKey &&) noexcept;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    /* True when the key holds values, was created, or has a subkey. */
    bool exists() const;
    /* Creates the key (without values) when it does not exist. */
    void create();
    QVariant value(const QString &name, const QVariant &fallback = {}) const;
    bool contains(const QString &name) const;
    void set_value(const QString &name, const QVariant &value); // creates the key
    void remove_value(const QString &name);
    void remove_key(); // the key with all subkeys
    /* The names of the key's values in the order they were first set. */
    QStringList value_names() const;
    /* The names of the direct subkeys, sorted. */
    QStringList subkeys() const;
    bool sync(); // write through; false on error

    /* The INI file that holds the key; empty when the path names no key. */
    QString file_name() const;
    /* The section inside that file. */
    QString section() const { return section_; }

private:
    /* The setting a value is kept under: its escaped name, or, in a
     * hand-edited file, the name as written when a "%" in it starts no
     * escape and only that form is there (the next write of the value
     * replaces it with the escaped form). */
    QString stored_key(const QString &name) const;
    QStringList stored_order() const;
    void write_order(const QStringList &order);

    std::unique_ptr<QSettings> settings_;
    QString section_;
};

} // namespace qvx::platform

#endif
