/*
 * What the page viewer's tests share: the folder whose libpgxview.so they
 * use (the program directory when the real renderer was built there,
 * else a folder with the stand-in renderer), the control's tool bar and
 * windows as found inside a host, and the stand-in's call log.
 */
#ifndef QVX_TESTS_PAGEVIEW_CONTROL_FIXTURE_H
#define QVX_TESTS_PAGEVIEW_CONTROL_FIXTURE_H

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QToolBar>
#include <QWidget>

#include <dlfcn.h>

namespace pgxtest {

/* True when the renderer built beside the program is used. */
inline bool real_renderer() { return QFileInfo::exists(QStringLiteral(PGX_PROGRAM_DIR "/libpgxdll.so")); }

inline QString control_dir()
{
    return real_renderer() ? QStringLiteral(PGX_PROGRAM_DIR) : QStringLiteral(PGX_FAKE_DIR);
}

inline QToolBar *toolbar(QWidget *host) { return host->findChild<QToolBar *>(); }

inline QAction *button(QWidget *host, int command)
{
    QToolBar *bar = toolbar(host);
    return bar ? bar->findChild<QAction *>(QStringLiteral("cmd_%1").arg(command)) : nullptr;
}

inline QComboBox *page_box(QWidget *host)
{
    QToolBar *bar = toolbar(host);
    return bar ? bar->findChild<QComboBox *>() : nullptr;
}

inline QWidget *control_window(QWidget *host) { return host->findChild<QWidget *>(QStringLiteral("pgx_view_window")); }

/* The renderer's window: the control window's first child widget. */
inline QWidget *renderer_window(QWidget *host)
{
    QWidget *control = control_window(host);
    if (!control)
        return nullptr;
    for (QObject *child : control->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            return w;
    return nullptr;
}

/* True when the widget shows something besides its background colour. */
inline bool shows_something(QWidget *widget)
{
    if (!widget || widget->width() < 4 || widget->height() < 4)
        return false;
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

/* The stand-in renderer's call log since it was loaded; empty with the
 * real renderer. */
inline QString fake_log()
{
    if (real_renderer())
        return {};
    void *library = dlopen(PGX_FAKE_DIR "/libpgxdll.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return {};
    auto log = reinterpret_cast<const char *(*)()>(dlsym(library, "fake_renderer_log"));
    QString text = log ? QString::fromUtf8(log()) : QString();
    dlclose(library);
    return text;
}

} // namespace pgxtest

#endif
