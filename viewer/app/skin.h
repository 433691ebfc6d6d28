/*
 * Skins: a palette and a Qt style sheet. The palette (skin_palette) holds
 * every colour of text and of what it is drawn on, by role, and the panes
 * paint with those roles; the style sheets in the program directory
 * ("Vista.qss" the light-blue look, the default; "Dark.qss" the dark one)
 * take their text and background colours from it through palette(...) and
 * add lines, tints and shapes. The system look uses the style's own palette
 * and no sheet. The choice is kept in "State"/"Skin" ("Vista", "Dark" or
 * "System"). A missing or unreadable file, or one whose braces do not
 * balance, leaves the system look and says so in the debug trace.
 */
#ifndef QVX_SHELL_SKIN_H
#define QVX_SHELL_SKIN_H

#include <QPalette>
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

/* The colours of `skin` by role (the style's own for the system look). */
QPalette skin_palette(Skin skin);

/* Loads and applies `skin` (palette and sheet) to the application; false
 * (and the system look) when its file cannot be used. */
bool apply_skin(const QString &program_dir, Skin skin);

} // namespace qvx::shell

#endif
