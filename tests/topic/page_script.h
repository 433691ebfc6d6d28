/*
 * Driving a topic view's page from a test: run a script and wait for its
 * value (run_js.h), and click an element of the page as the user does (a real mouse
 * click on the widget the engine renders into, which the engine counts as
 * the user's gesture, unlike a click made by script).
 */
#ifndef QVX_TESTS_TOPIC_PAGE_SCRIPT_H
#define QVX_TESTS_TOPIC_PAGE_SCRIPT_H

#include "qvx_page.h"
#include "qvx_view.h"
#include "run_js.h"

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

inline constexpr int kPageTimeout = 30000;

/* Runs a script in the page and waits for its value (tests/support). */
using qvx::test::run_js;

/* Clicks the middle of the element with the id `id` with the mouse. False
 * when the page has no such element. */
inline bool click_element(CQVXView *view, const QString &id)
{
    const QVariantList box =
        run_js(view->page(),
               QStringLiteral("(function(){var e=document.getElementById('%1');if(!e)return [];"
                              "var r=e.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
                   .arg(id))
            .toList();
    if (box.size() != 2)
        return false;
    const qreal zoom = view->page()->zoomFactor();
    QTest::mouseClick(view->browser()->focusProxy(), Qt::LeftButton, {},
                      QPoint(qRound(box[0].toDouble() * zoom), qRound(box[1].toDouble() * zoom)));
    return true;
}

#endif
