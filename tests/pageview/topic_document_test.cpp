/* Page documents in topic windows: a ".pdf" topic of a package opens in
 * the page viewer in place of the browser, with its tool bar at the top,
 * its page count and a drawn page; back to an HTML topic and forward again;
 * titles from the topic's metadata or the file name; a damaged document
 * shows the renderer's message. Uses the real renderer when it was built
 * beside the program, else the stand-in. */
#include "control_fixture.h"
#include "find_bar.h"
#include "pdf.h"
#include "scratch_env.h"

#include "main_frame.h"
#include "page_document_host.h"
#include "page_viewer_registration.h"
#include "protocol_bridge.h"
#include "qvx_doc.h"
#include "qvx_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace pgxtest;

namespace {
constexpr int kTimeout = 30000;
}

class TopicDocumentTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { register_url_schemes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pdfTopicBetweenHtmlTopics();
    void titleFromTheFileName();
    void damagedDocumentShowsAMessage();
    void findKeysBelongToThePageViewer();
    void darkPagesInvertTheDocument();
    void rendererWordsInTheInterfaceLanguage();

private:
    QString url_of(const char *path) const
    {
        return QStringLiteral("qvfs:") + QString::fromStdString(package_) + u':' + QString::fromUtf8(path);
    }
    CPageDocumentHost *host(CQVXView *view) const { return view->findChild<CPageDocumentHost *>(); }
    bool menu_merged() const
    {
        for (QAction *a : frame_->menuBar()->actions())
            if (a->text() == QStringLiteral("文档"))
                return true;
        return false;
    }
    /* The Help menus of the menu bar, and whether the frame's (the last)
     * holds the page viewer's item after a separator. */
    int help_menus() const
    {
        int count = 0;
        for (QAction *a : frame_->menuBar()->actions())
            count += a->text().startsWith(QStringLiteral("帮助"));
        return count;
    }
    bool viewer_help_merged() const
    {
        const QList<QAction *> items = frame_->menuBar()->actions().last()->menu()->actions();
        for (qsizetype i = 1; i < items.size(); ++i)
            if (items[i]->text() == QStringLiteral("关于pgxview"))
                return items[i - 1]->isSeparator();
        return false;
    }

    std::unique_ptr<ScratchEnv> env_;
    std::string package_;
    ProtocolBridge bridge_;
    std::unique_ptr<CMainFrame> frame_;
};

void TopicDocumentTest::initTestCase()
{
    qInfo("renderer: %s", real_renderer() ? "libpgxdll.so of the program" : "the tests' stand-in");
    env_ = std::make_unique<ScratchEnv>();
    package_ = env_->root() + "/pages.qpk";
    QVERIFY(make_package(package_,
                         {
                             {"/A/page.htm",
                              "<html><head><meta charset=utf-8><title>普通页面</title></head>"
                              "<body><p>text</p></body></html>"},
                             {"/A/doc.pdf", qvx::test::make_pdf_pages(3)},
                             {"/A/doc.pdf.meta", "Title:三页文档\r\nLevel:1\r\n"},
                             {"/A/plain.pdf", qvx::test::make_pdf_pages(2)},
                             {"/A/bad.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Cat"},
                         }));
    QVERIFY(register_page_viewer(control_dir()));
    CQVXView::set_page_documents_available(true);
    QVERIFY(bridge_.start(QCoreApplication::applicationDirPath()));
    QVERIFY(bridge_.install(QWebEngineProfile::defaultProfile()));
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1000, 700);
    frame_->show();
}

void TopicDocumentTest::cleanupTestCase()
{
    frame_.reset();
    bridge_.stop();
    CQVXView::set_page_documents_available(false);
    env_.reset();
}

void TopicDocumentTest::pdfTopicBetweenHtmlTopics()
{
    QVERIFY(frame_->open_topic(url_of("/A/page.htm")));
    CQVXView *view = frame_->active_view();
    QVERIFY(view);
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("普通页面"), kTimeout);
    CPageDocumentHost *pages = host(view);
    QVERIFY(pages);
    QVERIFY(!pages->has_document());

    view->navigate(url_of("/A/doc.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(pages->has_document(), kTimeout);
    QVERIFY(pages->isVisible());
    QCOMPARE(pages->geometry(), view->browser()->geometry());
    QCOMPARE(page_box(pages)->count(), 3);
    QCOMPARE(page_box(pages)->currentText(), QStringLiteral("1/3"));
    QCOMPARE(toolbar(pages)->geometry(), QRect(0, 0, pages->width(), 30));
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("三页文档"), kTimeout);
    QCOMPARE(view->document_url(), url_of("/A/doc.pdf"));
    QVERIFY(menu_merged());
    QCOMPARE(help_menus(), 1);
    QVERIFY(viewer_help_merged());
    QTRY_VERIFY_WITH_TIMEOUT(shows_something(renderer_window(pages)), kTimeout);
    button(pages, 32770)->trigger();
    QCOMPARE(page_box(pages)->currentText(), QStringLiteral("2/3"));

    /* back to the page: the document goes, the browser shows again */
    QTRY_VERIFY_WITH_TIMEOUT(view->back_enabled(), kTimeout);
    view->go_back();
    QTRY_VERIFY_WITH_TIMEOUT(!pages->has_document(), kTimeout);
    QVERIFY(!pages->isVisible());
    QVERIFY(!menu_merged());
    QVERIFY(!viewer_help_merged());
    QCOMPARE(help_menus(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("普通页面"), kTimeout);

    /* and forward to the document again */
    QTRY_VERIFY_WITH_TIMEOUT(view->forward_enabled(), kTimeout);
    view->go_forward();
    QTRY_VERIFY_WITH_TIMEOUT(pages->has_document(), kTimeout);
    QCOMPARE(page_box(pages)->count(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("三页文档"), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(shows_something(renderer_window(pages)), kTimeout);

    /* the menus belong to the active topic window only */
    QVERIFY(frame_->open_topic(url_of("/A/page.htm"), true));
    CQVXView *other = frame_->active_view();
    QVERIFY(other != view);
    QVERIFY(!menu_merged());
    QVERIFY(pages->has_document());
    QVERIFY(frame_->open_topic(url_of("/A/doc.pdf")));
    QCOMPARE(frame_->active_view(), view); /* the window showing it */
    QVERIFY(menu_merged());
    int merged = 0;
    for (QAction *a : frame_->menuBar()->actions())
        merged += a->text() == QStringLiteral("文档");
    QCOMPARE(merged, 1);
}

void TopicDocumentTest::titleFromTheFileName()
{
    CQVXView *view = frame_->active_view();
    view->navigate(url_of("/A/plain.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(host(view)->document_url().path(), QStringLiteral("/A/plain.pdf"), kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(page_box(host(view))->count(), 2, kTimeout); /* filled once the document has loaded */
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("plain.pdf"), kTimeout);
}

void TopicDocumentTest::damagedDocumentShowsAMessage()
{
    CQVXView *view = frame_->active_view();
    view->navigate(url_of("/A/bad.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(host(view)->document_url().path(), QStringLiteral("/A/bad.pdf"), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(shows_something(renderer_window(host(view))), kTimeout);
    QCOMPARE(page_box(host(view))->count(), 0); /* read after the message: the load has ended */
}

void TopicDocumentTest::findKeysBelongToThePageViewer()
{
    /* On a page document Ctrl+F, F3, Shift+F3 and Escape are the page
     * viewer's find, wherever the focus is in the topic window; the
     * letters typed go into its find text, never to the page keys ("r"
     * turns the page). */
    if (!real_renderer())
        QSKIP("the find bar is the real renderer's");
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    QVERIFY(frame_->open_topic(url_of("/A/doc.pdf"), true));
    CQVXView *view = frame_->active_view();
    CPageDocumentHost *pages = host(view);
    QTRY_VERIFY_WITH_TIMEOUT(pages->has_document() && renderer_window(pages), kTimeout);
    QWidget *renderer = renderer_window(pages);
    auto *area = renderer->findChild<QWidget *>(QStringLiteral("pgx_pages"));
    auto *text = renderer->findChild<QLineEdit *>(QStringLiteral("pgx_find_text"));
    QVERIFY(area && text);
    auto match_page = [renderer] { return renderer->property("matchPage").toInt(); };

    /* Ctrl+F on the pages: the find text has the focus */
    area->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), area);
    QTest::keyClick(area, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(text));
    QVERIFY(renderer->property("findShown").toBool());
    QVERIFY(view->find_bar()->isHidden());
    QTest::keyClicks(text, QStringLiteral("rl"));
    QCOMPARE(text->text(), QStringLiteral("rl"));
    QCOMPARE(renderer->property("quarterTurns").toInt(), 0);
    text->clear();
    QTest::keyClicks(text, QStringLiteral("Page"));
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(match_page(), 1, kTimeout);
    QTest::keyClick(text, Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(match_page(), 2, kTimeout);

    /* from the address box: F3 and Shift+F3 move through the matches,
     * Ctrl+F goes to the find text */
    QWidget *address = view->address_box(); /* its edit field's focus proxy */
    address->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), address);
    QTest::keyClick(address, Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(match_page(), 3, kTimeout);
    QTest::keyClick(address, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(match_page(), 2, kTimeout);
    QTest::keyClick(address, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(text));
    QCOMPARE(text->selectedText(), QStringLiteral("Page"));
    QVERIFY(view->find_bar()->isHidden());

    /* Escape closes it, the focus back on the pages */
    QTest::keyClick(text, Qt::Key_Escape);
    QTRY_VERIFY(!renderer->property("findShown").toBool());
    QTRY_COMPARE(QApplication::focusWidget(), area);

    /* the tool bar's find button opens it again */
    QAction *find = button(pages, 32796);
    QVERIFY(find);
    QVERIFY(!find->toolTip().isEmpty());
    find->trigger();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(text));
    QVERIFY(renderer->property("findShown").toBool());
    QTest::keyClick(text, Qt::Key_Escape);
    QTRY_VERIFY(!renderer->property("findShown").toBool());

    /* an HTML topic keeps the topic window's own find bar */
    view->navigate(url_of("/A/page.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!pages->has_document(), kTimeout);
    address->setFocus();
    QTest::keyClick(address, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(view->find_bar()->isVisible());
    QTest::keyClick(view->find_bar()->edit(), Qt::Key_Escape);
    QTRY_VERIFY(view->find_bar()->isHidden());
}

/* A topic window's dark pages invert the document's pages as drawn (a
 * white page turns black), and a document opened later in the window is
 * inverted too; off again, the pages are white. */
void TopicDocumentTest::darkPagesInvertTheDocument()
{
    QVERIFY(frame_->open_topic(url_of("/A/page.htm"), true));
    CQVXView *view = frame_->active_view();
    QTRY_COMPARE_WITH_TIMEOUT(view->document()->title(), QStringLiteral("普通页面"), kTimeout);
    view->navigate(url_of("/A/doc.pdf"));
    CPageDocumentHost *pages = host(view);
    QTRY_VERIFY_WITH_TIMEOUT(pages->has_document(), kTimeout);
    if (!pages->findChild<QAbstractScrollArea *>(QStringLiteral("pgx_pages")))
        QSKIP("the stand-in renderer draws no pages");
    /* the share of the pages' area that is white and that is black */
    const auto shares = [pages] {
        auto *area = pages->findChild<QAbstractScrollArea *>(QStringLiteral("pgx_pages"));
        const QImage image = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        qsizetype white = 0, black = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int l = qGray(image.pixel(x, y));
                white += l > 235;
                black += l < 20;
            }
        const double all = double(image.width()) * image.height();
        return std::pair<double, double>(white / all, black / all);
    };
    QTRY_VERIFY_WITH_TIMEOUT(shares().first > 0.2, kTimeout);

    view->set_dark_pages(true);
    QTRY_VERIFY_WITH_TIMEOUT(shares().second > 0.2 && shares().first < 0.05, kTimeout);
    /* the next document of the window */
    view->navigate(url_of("/A/page.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!pages->has_document(), kTimeout);
    view->navigate(url_of("/A/doc.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(pages->has_document(), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(shares().second > 0.2 && shares().first < 0.05, kTimeout);

    view->set_dark_pages(false);
    QTRY_VERIFY_WITH_TIMEOUT(shares().first > 0.2, kTimeout);
}

/* The page viewer's own words (its find bar, its key help) are those of
 * the interface's language (the default locale, which the frame sets with
 * the language), from the page viewer's resources. */
void TopicDocumentTest::rendererWordsInTheInterfaceLanguage()
{
    if (!real_renderer())
        QSKIP("the find bar and the key help are the real renderer's");
    const struct {
        QLocale locale;
        const char *find, *help, *damaged;
    } cases[] = {
        {QLocale(QLocale::English), "Find:", "h         this help", "is not a readable PDF document"},
        {QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China), "查找：", "h         本帮助",
         "不是可读的 PDF 文档"},
    };
    const QLocale before;
    for (const auto &c : cases) {
        QLocale::setDefault(c.locale);
        QVERIFY(frame_->open_topic(url_of("/A/page.htm"), true));
        CQVXView *view = frame_->active_view();
        QTRY_VERIFY_WITH_TIMEOUT(!view->document()->title().isEmpty(), kTimeout);
        view->navigate(url_of("/A/plain.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(host(view)->has_document() && renderer_window(host(view)), kTimeout);
        QWidget *bar = renderer_window(host(view))->findChild<QWidget *>(QStringLiteral("pgx_find_bar"));
        QVERIFY(bar);
        QStringList labels;
        for (QLabel *label : bar->findChildren<QLabel *>())
            labels.append(label->text());
        QVERIFY2(labels.contains(QString::fromUtf8(c.find)), qPrintable(labels.join(u'|')));
        QCOMPARE(QCoreApplication::translate("CPgxPageArea", "h         this help"), QString::fromUtf8(c.help));
        /* the message over a damaged document */
        view->navigate(url_of("/A/bad.pdf"));
        const auto says = [&] {
            for (QLabel *label : host(view)->findChildren<QLabel *>())
                if (label->isVisible() && label->text().contains(QString::fromUtf8(c.damaged)))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(says(), kTimeout);
    }
    QLocale::setDefault(before);
}

QTEST_MAIN(TopicDocumentTest)
#include "topic_document_test.moc"
