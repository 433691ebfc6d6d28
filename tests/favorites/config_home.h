/*
 * Test fixture: a private, empty configuration directory as
 * $XDG_CONFIG_HOME for each test (scratch_env.h), so nothing reaches the
 * user's own settings; and the paths of the store's files in it.
 */
#ifndef QVX_TESTS_FAVORITES_CONFIG_HOME_H
#define QVX_TESTS_FAVORITES_CONFIG_HOME_H

#include "scratch_env.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

/* Readable failure messages for Qt strings. */
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class ConfigHome : public ::testing::Test {
protected:
    QString path(const QString &rel) const { return QFile::decodeName(env_.config_dir().c_str()) + u'/' + rel; }

    /* The store's INI file for the program key "Software\\<name>". */
    QString iniOf(const QString &name) const
    {
        return path(QStringLiteral("Orkan-VX/Software/") + name + QStringLiteral(".ini"));
    }

    QByteArray readIni(const QString &name) const
    {
        QFile f(iniOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /* Copies the file of "Software\\<from>" to that of "Software\\<to>", so
     * that the keys of <to> are read from the disk by a fresh parser. */
    bool copyIni(const QString &from, const QString &to) const
    {
        QFile::remove(iniOf(to));
        return QFile::copy(iniOf(from), iniOf(to));
    }

    qvx::test::ScratchEnv env_{qvx::test::ScratchEnv::kConfig, "qvx-settings-test"};
};

#endif
