/*
 * A topic opened from the search results marks the query's words: the
 * topic view marks them in the page shown now and again when the page
 * being loaded has finished. Words are data, never script.
 */
#include "protocol_bridge.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "qvx_view.h"
#include "run_js.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

namespace {

constexpr int kTimeout = 30000;

const QString kPage = QStringLiteral(
    "<html><body><p>The PWM timer drives the pwm pin.</p><p>Timers: <b>timer</b>0; a.b( x</p>"
    "<script>var s = 'timer';</script></body></html>");

/* The texts of the page's marks, joined by "|". */
QString marks(QWebEnginePage *page)
{
    const QVariant out = qvx::test::run_js(
        page,
        QStringLiteral("Array.from(document.querySelectorAll('mark.qvx-hit')).map(function(m){"
                       "return m.textContent;}).join('|') + (window.injected ? '!' : '')"),
        kTimeout);
    return out.isValid() ? out.toString() : QStringLiteral("(none)");
}

} // namespace

class HighlightTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { register_url_schemes(); }

private slots:
    void marks_words_after_load();
};

void HighlightTest::marks_words_after_load()
{
    CQVXDoc doc;
    CQVXView view(&doc, nullptr);
    view.resize(600, 400);
    view.show();
    QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
    /* asked before the page is there: marked once it has loaded */
    view.highlight_words({QStringLiteral("pwm"), QStringLiteral("a.b("), QStringLiteral("x');window.injected=1;//")});
    view.page()->setHtml(kPage);
    QVERIFY(finished.wait(kTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(marks(view.page()), QStringLiteral("PWM|pwm|a.b("), kTimeout);
    /* asked for the page shown: the old marks go, the new ones come */
    view.highlight_words({QStringLiteral("timer")});
    QTRY_COMPARE_WITH_TIMEOUT(marks(view.page()), QStringLiteral("timer|Timer|timer"), kTimeout);
    /* words for another page: not marked here, nor when this page loads again */
    view.highlight_words({QStringLiteral("pin")}, QStringLiteral("qvfs:other.qpk:/x.htm"));
    finished.clear();
    view.page()->setHtml(kPage);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(marks(view.page()), QString());
    /* nothing to mark: nothing changes, nothing breaks */
    view.highlight_words({QStringLiteral("timer")});
    QTRY_COMPARE_WITH_TIMEOUT(marks(view.page()), QStringLiteral("timer|Timer|timer"), kTimeout);
    view.highlight_words({});
    QCOMPARE(marks(view.page()), QStringLiteral("timer|Timer|timer"));
}

QTEST_MAIN(HighlightTest)
#include "highlight_test.moc"
