/*
 * Where the viewer keeps its per-user settings, as registry key paths
 * (see platform/qt/registry.h for where they land on disk).
 */
#ifndef QVX_VIEWER_FAVORITES_SETTINGS_KEYS_H
#define QVX_VIEWER_FAVORITES_SETTINGS_KEYS_H

#include <QString>

namespace qvx::settings {

/* The program's key. The store's keys lie directly under it. */
inline QString program_key() { return QStringLiteral("Software\\Orkan-VX"); }

/* Subkeys of the program's key kept by the settings and favorites store. */
inline QString history_subkey() { return QStringLiteral("WebBrowser"); }
inline QString topic_favorites_subkey() { return QStringLiteral("Favor\\URL"); }
inline QString search_favorites_subkey() { return QStringLiteral("Favor\\Search"); }
inline QString option_subkey() { return QStringLiteral("OPTION"); }

/* Values of the option key. */
inline QString reuse_window_value() { return QStringLiteral("REUSE_WND"); }
inline QString results_per_page_value() { return QStringLiteral("RESULT_NUM"); }
inline QString page_copy_value() { return QStringLiteral("PAGE_COPY"); }
inline QString highlight_words_value() { return QStringLiteral("HIGHLIGHT"); }
inline QString restore_topics_value() { return QStringLiteral("RESTORE_TOPICS"); }

/* The application profile: a subkey of the program's key named after the
 * application title, with one subkey per section. */
inline QString profile_name() { return QStringLiteral("QVX"); }
inline QString state_section() { return QStringLiteral("State"); }
inline QString standard_layout_section() { return QStringLiteral("StandardLayout"); }
inline QString command_bars_section() { return QStringLiteral("CommandBars2"); }

/* Values of the "State" section. */
inline QString position_value() { return QStringLiteral("Position"); }
inline QString language_value() { return QStringLiteral("Language"); }
/* The topic windows open at the last close (topic_session.h). */
inline QString topics_value() { return QStringLiteral("Topics"); }

} // namespace qvx::settings

#endif
