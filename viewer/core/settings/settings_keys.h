/*
 * Where the viewer keeps its per-user settings, as registry key paths
 * (see platform/qt/registry.h for where they land on disk).
 */
#ifndef QVX_VIEWER_FAVORITES_SETTINGS_KEYS_H
#define QVX_VIEWER_FAVORITES_SETTINGS_KEYS_H

#include <QString>

namespace qvx::settings {

/* The program's key. The store's keys lie directly under it. */
inline QString programKey() { return QStringLiteral("Software\\Orkan-VX"); }

/* Subkeys of the program's key kept by the settings and favorites store. */
inline QString historySubkey() { return QStringLiteral("WebBrowser"); }
inline QString topicFavoritesSubkey() { return QStringLiteral("Favor\\URL"); }
inline QString searchFavoritesSubkey() { return QStringLiteral("Favor\\Search"); }
inline QString optionSubkey() { return QStringLiteral("OPTION"); }

/* Values of the option key. */
inline QString reuseWindowValue() { return QStringLiteral("REUSE_WND"); }
inline QString resultsPerPageValue() { return QStringLiteral("RESULT_NUM"); }
inline QString pageCopyValue() { return QStringLiteral("PAGE_COPY"); }
inline QString highlightWordsValue() { return QStringLiteral("HIGHLIGHT"); }
inline QString restoreTopicsValue() { return QStringLiteral("RESTORE_TOPICS"); }

/* The application profile: a subkey of the program's key named after the
 * application title, with one subkey per section. */
inline QString profileName() { return QStringLiteral("QVX"); }
inline QString stateSection() { return QStringLiteral("State"); }
inline QString standardLayoutSection() { return QStringLiteral("StandardLayout"); }
inline QString commandBarsSection() { return QStringLiteral("CommandBars2"); }

/* Values of the "State" section. */
inline QString positionValue() { return QStringLiteral("Position"); }
inline QString languageValue() { return QStringLiteral("Language"); }
/* The topic windows open at the last close (topic_session.h). */
inline QString topicsValue() { return QStringLiteral("Topics"); }

} // namespace qvx::settings

#endif
