/*
 * Running JavaScript in a page from a test: the script's value, waited for
 * with a bound (the page answers asynchronously). For the tests that link
 * Qt WebEngine.
 */
#ifndef QVX_TESTS_SUPPORT_RUN_JS_H
#define QVX_TESTS_SUPPORT_RUN_JS_H

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <utility>

namespace qvx::test {

/* What `script` gives in `page`; an invalid QVariant (and a warning naming
 * the script) when it has not answered within `timeout_ms`. */
inline QVariant run_js(QWebEnginePage *page, const QString &script, int timeout_ms = 30000)
{
    /* shared with the callback, which may come after a timeout */
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->second = v;
        answer->first = true;
    });
    if (!QTest::qWaitFor([&] { return answer->first; }, timeout_ms)) {
        qWarning("script did not answer: %s", qPrintable(script));
        return QVariant();
    }
    return answer->second;
}

} // namespace qvx::test

#endif
