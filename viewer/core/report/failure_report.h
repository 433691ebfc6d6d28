/*
 * Failures of the viewer the user must learn of: settings, favorites or
 * the window state that could not be written, a language file that cannot
 * be used. Each goes to the standard error stream and the trace at once,
 * and to the place the application shows it (the main window's status
 * bar), which the application installs.
 */
#ifndef QVX_CORE_REPORT_FAILURE_REPORT_H
#define QVX_CORE_REPORT_FAILURE_REPORT_H

#include <QString>

#include <functional>

namespace qvx::report {

/* Reports `message` (the user's language). Safe from any thread: the
 * shower is called on the user-interface thread. */
void failure(const QString &message);

/* Installs what shows a failure to the user (empty: nothing but stderr and
 * the trace); called on the user-interface thread. */
void set_shower(std::function<void(const QString &)> shower);

} // namespace qvx::report

#endif
