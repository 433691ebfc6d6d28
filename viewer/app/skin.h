/*
 * Skins: Qt style sheets in the program directory. "Vista.qss" is the
 * light-blue look (the default), "Dark.qss" the dark one; the system look
 * uses none. The choice is kept in "State"/"Skin" ("Vista", "Dark" or
 * "System"). A missing or unreadable file, or one whose braces do not
 * balance, leaves the system look and says so in the debug trace.
 */
#ifndef QVX_SHELL_SKIN_H
#define QVX_SHELL_SKIN_H

#include <QString>

namespace qvx::shell {

enum class Skin { System, Light, Dark };

/* The file name of a skin ("" for the system look). */
QString skin_file_name(Skin skin);

/* The stored choice; Light when missing or foreign (foreign: traced). */
Skin stored_skin();
void store_skin(Skin skin);

/* The style sheet of `skin` from `program_dir`; nullopt-like empty result
 * with `ok` false when the file cannot be used. */
QString load_skin(const QString &program_dir, Skin skin, bool *ok);

/* Loads and applies `skin` to the application; false (and the system
 * look) when its file cannot be used. */
bool apply_skin(const QString &program_dir, Skin skin);

} // namespace qvx::shell

#endif
