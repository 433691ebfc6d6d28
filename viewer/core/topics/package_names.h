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

/* The catalogued packages the contents, keyword hits and search hits leave out, by catalogue name: the manual of the language not in use,
 * which stays installed and takes the place of the other when the language
 * switches. Program-wide, replaced whole; true when that changed them. */
bool set_hidden_packages(std::vector<std::string> names);

/* Whether the package of `package_or_address` (a catalogue name, or a
 * "qvfs:" address in the catalogue's form) is shown. */
bool package_shown(const std::string &package_or_address);
/* The same for a package as the engine names it (its catalogue name, or a
 * full path that may be a catalogued package's). */
bool engine_package_shown(const std::string &package_path);

/* The folders where a bare package name is looked for, in order: the
 * program directory, then the user's package folder. Program-wide, replaced
 * whole, read from any thread. */
void set_package_folders(std::vector<std::string> folders);

/* The file a package part of an address opens. A bare name
 * ("python3.11.qpk") is looked for in the package folders in their order,
 * and the first that holds it gives its full path; a bare name none holds,
 * and any path, come back as they are (a bare name then resolves against
 * the current directory). A few stat calls. */
std::string package_file(const std::string &package);

} // namespace qvx::topics

#endif
