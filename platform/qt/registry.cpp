/*
 * Per-user registry keys over QSettings; the mapping of key paths to files,
 * sections and value names is described in registry.h, the file format in
 * ini_format.h.
 */
#include "registry.h"

#include "ini_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qvx::platform {

namespace {

/* The section of the key named by the two file components alone. No other
 * key's section can be "%": "%" inside a component is written "%25". */
const QString kRootSection = QStringLiteral("%");
/* Order list and existence mark of a key; no stored value name equals it. */
const QString kOrderName = QStringLiteral("%order");
/* Stored name of the default (unnamed) value. */
const QString kDefaultName = QStringLiteral("%");
const QChar kSectionSep = u'\\';

QString config_root()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir;
}

/* A path component as one file name: nothing but unreserved URL characters,
 * spaces and braces stay; a leading dot is encoded so "." and ".." cannot
 * name a directory. */
QString file_component(const QString &c)
{
    QString s = QString::fromLatin1(QUrl::toPercentEncoding(c, " {}()"));
    if (s.startsWith(u'.'))
        s.replace(0, 1, QStringLiteral("%2E"));
    return s;
}

QString section_component(const QString &c)
{
    QString s = c;
    s.replace(u'%', QStringLiteral("%25"));
    return s;
}

QString decode_section_component(const QString &c)
{
    QString s = c;
    s.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return s;
}

QString stored_name(const QString &name)
{
    if (name.isEmpty())
        return kDefaultName;
    QString s;
    s.reserve(name.size());
    for (QChar ch : name) {
        if (ch == u'%')
            s += QStringLiteral("%25");
        else if (ch == u'/')
            s += QStringLiteral("%2F");
        else
            s += ch;
    }
    return s;
}

/* Inverse of stored_name; a "%" that starts no known escape (a hand-edited
 * file) stays as it is. */
QString value_name(const QString &stored)
{
    if (stored == kDefaultName)
        return QString();
    QString s;
    s.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] == u'%' && i + 2 < stored.size() && stored[i + 1] == u'2') {
            const QChar h = stored[i + 2].toUpper();
            if (h == u'5' || h == u'F') {
                s += h == u'5' ? u'%' : u'/';
                i += 2;
                continue;
            }
        }
        s += stored[i];
    }
    return s;
}

} // namespace

RegistryKey::RegistryKey(const QString &path)
{
    static const QRegularExpression sep(QStringLiteral("[\\\\/]"));
    const QStringList parts = path.split(sep, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return;
    // The class registry keeps these (registry.h says why).
    if (parts[0].compare(u"Software", Qt::CaseInsensitive) == 0 &&
        parts[1].compare(u"Classes", Qt::CaseInsensitive) == 0)
        return;

    const QString file = config_root() + QStringLiteral("/Orkan-VX/") + file_component(parts[0]) + u'/' +
        file_component(parts[1]) + QStringLiteral(".ini");
    settings_ = std::make_unique<QSettings>(file, ini::format());
    settings_->setAtomicSyncRequired(true);

    QStringList rest;
    for (qsizetype i = 2; i < parts.size(); ++i)
        rest << section_component(parts[i]);
    section_ = rest.isEmpty() ? kRootSection : rest.join(kSectionSep);
}

RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey &&) noexcept = default;
RegistryKey &RegistryKey::operator=(RegistryKey &&) noexcept = default;

QString RegistryKey::file_name() const { return settings_ ? settings_->fileName() : QString(); }

bool RegistryKey::exists() const
{
    if (!settings_)
        return false;
    const QStringList groups = settings_->childGroups();
    if (section_ == kRootSection)
        return !groups.isEmpty();
    const QString prefix = section_ + kSectionSep;
    for (const QString &g : groups) {
        if (g == section_ || g.startsWith(prefix))
            return true;
    }
    return false;
}

void RegistryKey::create()
{
    if (settings_ && !settings_->contains(section_ + u'/' + kOrderName))
        write_order(stored_order());
}

QVariant RegistryKey::value(const QString &name, const QVariant &fallback) const
{
    if (!settings_)
        return fallback;
    return settings_->value(section_ + u'/' + stored_key(name), fallback);
}

bool RegistryKey::contains(const QString &name) const
{
    return settings_ && settings_->contains(section_ + u'/' + stored_key(name));
}

void RegistryKey::set_value(const QString &name, const QVariant &value)
{
    if (!settings_)
        return;
    const QString stored = stored_name(name);
    const QString written = stored_key(name);
    if (written != stored) /* a hand-written form gives way to the escaped one */
        remove_value(name);
    settings_->setValue(section_ + u'/' + stored, value);
    QStringList order = stored_order();
    if (!order.contains(stored)) {
        order << stored;
        write_order(order);
    }
}

void RegistryKey::remove_value(const QString &name)
{
    if (!settings_)
        return;
    const QString stored = stored_key(name);
    settings_->remove(section_ + u'/' + stored);
    QStringList order = stored_order();
    if (order.removeAll(stored) > 0)
        write_order(order);
}

QString RegistryKey::stored_key(const QString &name) const
{
    const QString stored = stored_name(name);
    if (stored != name && name != kOrderName && !name.contains(u'/') && value_name(name) == name &&
        !settings_->contains(section_ + u'/' + stored) && settings_->contains(section_ + u'/' + name))
        return name;
    return stored;
}

void RegistryKey::remove_key()
{
    if (!settings_)
        return;
    if (section_ == kRootSection) {
        settings_->clear();
        return;
    }
    const QString prefix = section_ + kSectionSep;
    for (const QString &g : settings_->childGroups()) {
        if (g == section_ || g.startsWith(prefix))
            settings_->remove(g);
    }
}

QStringList RegistryKey::value_names() const
{
    if (!settings_)
        return {};
    settings_->beginGroup(section_);
    QStringList present = settings_->childKeys();
    settings_->endGroup();
    present.removeAll(kOrderName);

    QStringList names;
    for (const QString &stored : stored_order()) {
        if (present.removeAll(stored) > 0)
            names << value_name(stored);
    }
    present.sort();
    for (const QString &stored : std::as_const(present))
        names << value_name(stored);
    return names;
}

QStringList RegistryKey::subkeys() const
{
    if (!settings_)
        return {};
    const bool root = section_ == kRootSection;
    const QString prefix = root ? QString() : section_ + kSectionSep;
    QStringList names;
    for (const QString &g : settings_->childGroups()) {
        if (g == kRootSection || !g.startsWith(prefix) || g.size() == prefix.size())
            continue;
        const QString child = decode_section_component(g.mid(prefix.size()).section(kSectionSep, 0, 0));
        if (!child.isEmpty() && !names.contains(child))
            names << child;
    }
    names.sort();
    return names;
}

bool RegistryKey::sync()
{
    if (!settings_)
        return false;
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        return false;
    /* The new file was flushed to the disk before its rename; the rename
     * itself lives in the directory. */
    const QByteArray dir = QFile::encodeName(QFileInfo(settings_->fileName()).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; /* nothing was ever written */
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QStringList RegistryKey::stored_order() const
{
    return settings_->value(section_ + u'/' + kOrderName).toString().split(u'/', Qt::SkipEmptyParts);
}

void RegistryKey::write_order(const QStringList &order)
{
    settings_->setValue(section_ + u'/' + kOrderName, order.join(u'/'));
}

} // namespace qvx::platform
