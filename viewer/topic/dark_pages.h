/*
 * Dark pages: how a topic window darkens the pages it shows while the dark
 * skin is on. The page gets a style sheet (element id kDarkPageStyleId)
 * that turns its colours round (lightness inverted, hues kept) and turns
 * pictures, videos and drawings round again, so they look as they are;
 * links, boxes and tables keep their contrast whatever colours the page
 * chose. The sheet is put in by a script of the view's own world, at every
 * document's creation (frames too), and put in or taken out of the
 * document shown when the window's toggle changes. Page documents are not
 * web pages: their pages are inverted by the page viewer instead
 * (CPageDocumentHost::set_inverted).
 */
#ifndef QVX_TOPIC_DARK_PAGES_H
#define QVX_TOPIC_DARK_PAGES_H

#include <QString>
#include <QWebEngineScript>

namespace qvx::topic {

inline constexpr const char *kDarkPageStyleId = "qvx-dark-pages";

/* The script that darkens every document from its creation on. */
QWebEngineScript dark_page_script();

/* Puts the sheet into the document shown (`on`) or takes it out. */
QString dark_page_toggle_code(bool on);

} // namespace qvx::topic

#endif
