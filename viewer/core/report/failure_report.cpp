/*
 * Failure reports: stderr and the trace at once, the installed shower on
 * the user-interface thread.
 */
#include "failure_report.h"

#include <trace.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace qvx::report {

namespace {

std::mutex g_mutex;
std::function<void(const QString &)> g_shower; /* under g_mutex */

// The shower is copied under the lock and called outside it, so a shower that itself calls
// set_shower or failure does not deadlock on g_mutex.
void show(const QString &message)
{
    std::function<void(const QString &)> shower;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        shower = g_shower;
    }
    if (shower)
        shower(message);
}

} // namespace

// The stderr and trace writes happen in the calling thread. Off the application's thread, the
// message is copied into a lambda queued to the application object. With no application object,
// nothing is shown.
void failure(const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "Orkan-VX: %s\n", text.constData());
    qvx::platform::fs_trace("%s", text.constData());
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        show(message);
    else
        QMetaObject::invokeMethod(
            app, [message] { show(message); }, Qt::QueuedConnection);
}

void set_shower(std::function<void(const QString &)> shower)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A shower already copied by show on another thread still runs once after it is replaced.
    g_shower = std::move(shower);
}

} // namespace qvx::report
