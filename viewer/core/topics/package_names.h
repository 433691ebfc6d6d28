/*
 * Package addresses in one form. A topic reaches the panes by many roads
 * (the contents, keyword and full-text hits, favorites, history, the
 * command channel, a link), and the search engine names a package by the
 * path it was indexed from ("qvfs:/opt/orkan-vx/bin/vx.qpk:/a.htm") where
 * the contents name it as the catalogue does ("qvfs:vx.qpk:/a.htm"). Every
 * address is brought to the catalogue's form here before it is compared,
 * stored or located: "%20" becomes a space, and the absolute path of a
 * catalogued package becomes its catalogue name (a package of the program
 * directory: its file name; the user's packages are catalogued by their
 * full paths and keep them).
 *
 * The table of catalogued packages is program-wide, replaced whole when the
 * catalogue is built, and may be read from any thread.
 */
#ifndef QVX_TOPICS_PACKAGE_NAMES_H
#define QVX_TOPICS_PACKAGE_NAMES_H

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace qvx::topics {

/* The catalogued packages: (absolute file path, catalogue name) each. */
void set_catalogued_packages(std::vector<std::pair<std::string, std::string>> paths_and_names);

/* `url` in the catalogue's form (above); text that is no "qvfs:" address
 * comes back as it is, with "%20" made a space. */
std::string catalogue_address(const std::string &url);
QString catalogue_address(const QString &url);

/* What Locate compares: the catalogue's form without the "#anchor". */
std::string locate_address(const std::string &url);

} // namespace qvx::topics

#endif
