/*
 * Why the registry files have a text format of their own: on a file system
 * that is really full, QSettings' stock INI writer renames its half-written
 * file over the good one and reports no error; the registry's format checks
 * every write, so the old file stays and sync() says it failed.
 *
 * Each case runs in a child process that mounts a small tmpfs in a mount
 * namespace of its own (as root, or through a user namespace); where
 * neither is allowed the test is skipped.
 */
#include "ini_format.h"
#include "registry.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"

namespace {

constexpr int kNoFileSystem = 77;

bool write_text(const char *path, const std::string &text)
{
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

/* In the child: a private 256 KiB tmpfs mounted on `dir`. */
bool mount_small_tmpfs(const std::string &dir)
{
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        write_text("/proc/self/setgroups", "deny");
        if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
}

/* Fills the file system of `dir` but for about `room` bytes. */
void fill_but(const std::string &dir, off_t room)
{
    const std::string filler = dir + "/filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    static const char block[4096] = {};
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block, sizeof block)) > 0;)
        size += n;
    if (::ftruncate(fd, size > room ? size - room : 0) != 0)
        _exit(2);
    ::close(fd);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/* Runs `body` (which returns an exit status) in a child with a small tmpfs
 * at `dir`; the child's exit status, kNoFileSystem when none could be had. */
template <typename Body> int on_small_tmpfs(const std::string &dir, Body body)
{
    pid_t child = ::fork();
    if (child == 0) {
        if (!mount_small_tmpfs(dir))
            _exit(kNoFileSystem);
        _exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* Writes a small file through `format`, fills the disk, then writes a
 * larger one: 0 when the old file stayed and the failure was reported, 1
 * when the old file stayed without a report, 3 when the file changed. */
int full_disk_case(const std::string &dir, QSettings::Format format)
{
    const QString path = QString::fromStdString(dir) + QStringLiteral("/settings.ini");
    {
        QSettings s(path, format);
        s.setValue(QStringLiteral("Favor/a"), QStringLiteral("old"));
        s.sync();
        if (s.status() != QSettings::NoError)
            return 4;
    }
    const QByteArray before = contents(path);
    fill_but(dir, 8192);
    QSettings s(path, format);
    s.setValue(QStringLiteral("Favor/big"), QString(20000, u'b'));
    s.sync();
    if (contents(path) != before)
        return 3;
    return s.status() == QSettings::AccessError ? 0 : 1;
}

} // namespace

TEST(FullDisk, StockIniWriterReplacesTheGoodFileWithAHalfWrittenOne)
{
    qvx::test::TempDir dir("qvx-full-disk");
    int r = on_small_tmpfs(dir.path().string(),
                           [&] { return full_disk_case(dir.path().string(), QSettings::IniFormat); });
    if (r == kNoFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here";
    // When this fails, QSettings keeps the old file by itself and the
    // registry's own format is no longer needed for that.
    EXPECT_EQ(r, 3);
}

TEST(FullDisk, RegistryFormatKeepsTheOldFileAndSyncFails)
{
    qvx::test::TempDir dir("qvx-full-disk");
    const std::string root = dir.path().string();
    int r = on_small_tmpfs(root, [&] { return full_disk_case(root, qvx::platform::ini::format()); });
    if (r == kNoFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(r, 0);

    // The same through a registry key: sync() is false and the values on
    // the disk are the old ones.
    r = on_small_tmpfs(root, [&] {
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        {
            qvx::platform::RegistryKey key(QStringLiteral("Software\\Orkan-VX\\Favor\\URL"));
            key.set_value(QStringLiteral("a"), QStringLiteral("old"));
            if (!key.sync())
                return 4;
        }
        fill_but(root, 8192);
        qvx::platform::RegistryKey key(QStringLiteral("Software\\Orkan-VX\\Favor\\URL"));
        key.set_value(QStringLiteral("big"), QString(20000, u'b'));
        if (key.sync())
            return 1;
        QSettings::SettingsMap on_disk;
        qvx::platform::ini::parse(contents(key.file_name()), on_disk);
        return on_disk.value(QStringLiteral("Favor\\URL/a")).toString() == QStringLiteral("old") &&
                !on_disk.contains(QStringLiteral("Favor\\URL/big"))
            ? 0
            : 3;
    });
    EXPECT_EQ(r, 0);
}
