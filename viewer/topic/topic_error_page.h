/*
 * What a topic window shows for a page that cannot be loaded (a package
 * that is missing or damaged, a file that is not in its package).
 *
 * The manual's tip page "/Orkan-VX/nofiletip.htm" of "vx.qpk" in the
 * program directory ("vx-en.qpk" while the interface is English and that
 * package is there) is shown at the address that failed, under a notice in
 * the interface's language naming the package and the path that were
 * looked for (its style sheet, pictures and links still load from its own
 * address); when that page cannot be served either, a page made here in
 * the interface's language names them.
 */
#ifndef QVX_SHELL_TOPIC_ERROR_PAGE_H
#define QVX_SHELL_TOPIC_ERROR_PAGE_H

#include <QByteArray>
#include <QString>

#include <functional>

class ProtocolBridge;

/* "qvfs:" + program_dir + "/vx.qpk:/Orkan-VX/nofiletip.htm" (or vx-en.qpk
 * as said above) for `language` (2052, 1028 or 1033); "qvfs:vx.qpk:..."
 * where the catalogue knows the package by that name (package_names.h). */
QString missing_topic_tip_url(const QString &program_dir, unsigned language);

/* UTF-8 HTML in the current resource manager's language: the topic `path`
 * was not found in `package`; with an empty package, `path` is an address
 * outside the packages that could not be loaded. Both are escaped. */
QByteArray missing_topic_page(const QString &package, const QString &path);

/* The notice above the tip page, in the current resource manager's
 * language: "`package`: `path` was not found", both escaped; ASCII only
 * (other characters as numeric references), so that it reads right in a
 * tip page of any character set. */
QByteArray missing_topic_notice(const QString &package, const QString &path);

/* Makes `bridge` answer pages that cannot be served with the tip page of
 * `program_dir` under missing_topic_notice, or with missing_topic_page. `language` gives the
 * interface's language when a page fails. */
void install_missing_topic_pages(ProtocolBridge &bridge, const QString &program_dir,
                                 std::function<unsigned()> language);

#endif
