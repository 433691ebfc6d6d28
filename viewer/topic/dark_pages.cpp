/*
 * Dark pages: the style sheet that darkens a page, and the scripts that put
 * it in and take it out. The definitions of dark_pages.h.
 */
#include "dark_pages.h"

namespace qvx::topic {

namespace {

/* The page turned round; what shows a picture turned round again (a
 * picture inside another is turned once more with its parent, hence the
 * ":not" rules). The canvas gets white first, so a page without a
 * background of its own ends dark too. */
constexpr const char *kDarkSheet = "html{background-color:#fff;filter:invert(1) hue-rotate(180deg)}"
                                   "img,video,picture,canvas,svg image,embed,object,"
                                   "[style*=\"background-image\"]{filter:invert(1) hue-rotate(180deg)}"
                                   "picture img,[style*=\"background-image\"] img{filter:none}";

/* A function of the document: puts the sheet in (true) or takes it out. */
QString set_sheet_code()
{
    return QStringLiteral("function(on){var id='%1',d=document,s=d.getElementById(id);"
                          "if(!on){if(s)s.remove();return true;}"
                          "if(s)return true;var r=d.documentElement;if(!r)return false;"
                          "s=d.createElement('style');s.id=id;s.textContent=%2;r.appendChild(s);return true;}")
        .arg(QLatin1String(kDarkPageStyleId), QStringLiteral("'") + QLatin1String(kDarkSheet) + u'\'');
}

} // namespace

QWebEngineScript dark_page_script()
{
    QWebEngineScript script;
    script.setName(QLatin1String(kDarkPageStyleId));
    /* at creation the document may have no root element yet: then the
     * sheet goes in as soon as it has one */
    script.setSourceCode(QStringLiteral("(function(){var set=%1;if(set(true))return;"
                                        "new MutationObserver(function(m,o){if(set(true))o.disconnect();})"
                                        ".observe(document,{childList:true});})();")
                             .arg(set_sheet_code()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

QString dark_page_toggle_code(bool on)
{
    return QStringLiteral("(%1)(%2);").arg(set_sheet_code(), on ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace qvx::topic
