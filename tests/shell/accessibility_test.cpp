// The viewer without a mouse and for assistive tools, headless: every
// control that takes the focus has an accessible name in each pane, the
// search window, a topic window and the small dialogs; the pane commands'
// shortcuts move the focus into their panes; Ctrl+Tab and Ctrl+Shift+Tab
// go round the topic windows; Tab walks the search pane and the keyword
// pane in reading order; and the tool bar and search pane pictures are
// drawn from sources of twice the size on a screen of ratio 2.
#include "protocol_bridge.h"
#include "child_frame.h"
#include "command_icons.h"
#include "dlg_index.h"
#include "dlg_search.h"
#include "dlg_search_icons.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "qvx_app.h"
#include "qvx_doc.h"
#include "qvx_view_search.h"
#include "search_frame.h"
#include "scratch_env.h"
#include "viewer_start.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest>

using namespace qvx::shell;

namespace {

/* Where a widget sits, for the failure messages. */
QString describe(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        path.prepend(QString::fromLatin1(p->metaObject()->className()) +
                     (p->objectName().isEmpty() ? QString() : u'#' + p->objectName()));
        if (p->isWindow())
            break;
    }
    return path.join(u'/');
}

QString accessible_name(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

/* The visible controls under `root` (itself included) that take the
 * focus and have no accessible name. */
QStringList unnamed_controls(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    QStringList bad;
    for (QWidget *w : std::as_const(widgets))
        if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && accessible_name(w).isEmpty())
            bad.append(describe(w));
    return bad;
}

/* The controls that Tab reaches inside `root`, in the order it reaches them. */
QList<QWidget *> tab_chain(QWidget *root)
{
    QList<QWidget *> chain;
    QWidget *w = root;
    for (int guard = 0; guard < 1000; ++guard) {
        w = w->nextInFocusChain();
        if (w == root)
            break;
        if (root->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            chain.append(w);
    }
    return chain;
}

/* Reading order: the next control is on a lower row, or on the same row
 * further right. */
QStringList out_of_reading_order(QWidget *root)
{
    const QList<QWidget *> chain = tab_chain(root);
    QStringList bad;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(root, QPoint()), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(root, QPoint()), chain[i]->size());
        const bool same_row = b.top() < a.bottom() && a.top() < b.bottom();
        const bool ok = same_row ? b.left() > a.left() : b.top() >= a.top();
        if (!ok)
            bad.append(describe(chain[i - 1]) + QStringLiteral(" -> ") + describe(chain[i]));
    }
    return bad;
}

/* Runs `command`, which opens a dialog (modal or not), checks the dialog's
 * controls and closes it. */
QStringList unnamed_in_dialog(CMainFrame *frame, int command)
{
    QStringList bad;
    bool seen = false;
    auto check = [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            for (QDialog *d : frame->findChildren<QDialog *>())
                if (d->isVisible())
                    dialog = d;
        if (!dialog)
            return;
        seen = true;
        bad = unnamed_controls(dialog);
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
        else
            dialog->close();
    };
    QTimer::singleShot(50, check);
    frame->run_command(command);
    /* a dialog that is not modal is open now: the timer looks at it */
    if (!seen && !QTest::qWaitFor([&] { return seen; }, 10000))
        check();
    if (!seen)
        bad.append(QStringLiteral("command %1 opened no dialog").arg(command));
    return bad;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    static void initMain() { register_url_schemes(); }
    void init();
    void cleanup();

    void everyControlHasAName();
    void namesFollowTheLanguage();
    void paneShortcutsMoveTheFocus();
    void ctrlTabGoesRoundTheTopicWindows();
    void tabFollowsReadingOrder();
    void picturesSharpAtRatioTwo();

private:
    CMainFrame *start();

    std::unique_ptr<ScratchEnv> env_;
    std::unique_ptr<CQVXApp> app_;
};

void AccessibilityTest::init()
{
    env_ = std::make_unique<ScratchEnv>();
    const QString packages = QString::fromStdString(env_->root()) + QStringLiteral("/packages");
    QDir().mkpath(packages);
    app_ = qvx::test::start_viewer({QStringLiteral("Orkan-VX")},
                                   qvx::test::quiet_start(packages, qvx::test::idle_engine()));
    QVERIFY(app_);
}

void AccessibilityTest::cleanup()
{
    app_.reset();
    env_.reset();
}

CMainFrame *AccessibilityTest::start()
{
    CMainFrame *frame = app_->main_frame();
    frame->show();
    frame->activateWindow();
    if (!QTest::qWaitForWindowActive(frame))
        return nullptr;
    /* the keyword pane asks for the index: wait until it is there */
    frame->show_pane(kPaneIndex);
    if (!QTest::qWaitFor(
            [frame] { return frame->catalogue_ready() && !frame->rebuild_running() && frame->isEnabled(); }))
        return nullptr;
    return frame;
}

void AccessibilityTest::everyControlHasAName()
{
    CMainFrame *frame = start();
    QVERIFY(frame);
    QStringList bad;
    for (int id : {kPaneContents, kPaneIndex, kPaneFavorites, kPaneResults}) {
        frame->show_pane(id);
        QVERIFY(frame->pane_window(id));
        bad += unnamed_controls(frame->pane(id));
    }
    QVERIFY(frame->run_command(kCmdSearchWindow));
    QVERIFY(frame->active_search_view());
    bad += unnamed_controls(frame->mdi_area()->activeSubWindow());
    CChildFrame *topic = frame->new_topic_window();
    topic->document()->set_title(QStringLiteral("a topic"));
    bad += unnamed_controls(topic);
    bad += unnamed_controls(frame); /* tool bar, tabs, status bar, menu bar */
    for (int command :
         {kCmdAbout, kCmdOptions, kCmdWindowsDialog, kCmdCustomize, kCmdTipOfTheDay, kCmdImportDocumentation})
        bad += unnamed_in_dialog(frame, command);
    bad.removeDuplicates();
    for (const QString &line : std::as_const(bad))
        qWarning("no accessible name: %s", qPrintable(line));
    QCOMPARE(bad.size(), 0);
}

/* The names come from the current language and change with it. */
void AccessibilityTest::namesFollowTheLanguage()
{
    CMainFrame *frame = start();
    QVERIFY(frame);
    frame->show_pane(kPaneIndex);
    QVERIFY(frame->run_command(kCmdSearchWindow));
    auto names = [&] {
        QStringList all;
        for (QWidget *root : {static_cast<QWidget *>(frame->pane(kPaneIndex)),
                              static_cast<QWidget *>(frame->active_search_view()->pane())})
            for (QWidget *w : root->findChildren<QWidget *>())
                if (w->focusPolicy() != Qt::NoFocus && w->isVisible())
                    all.append(accessible_name(w));
        return all;
    };
    QVERIFY(frame->run_command(kCmdLanguageSimplified) || frame->language() == kLangSimplifiedChinese);
    const QStringList chinese = names();
    QVERIFY(frame->run_command(kCmdLanguageEnglish));
    const QStringList english = names();
    QCOMPARE(english.size(), chinese.size());
    int changed = 0;
    for (qsizetype i = 0; i < english.size(); ++i)
        changed += english[i] != chinese[i];
    QVERIFY2(changed * 2 > english.size(), qPrintable(english.join(u'|') + u'\n' + chinese.join(u'|')));

    /* the picture buttons of the search pane say what they do */
    QStringList buttons;
    for (QAbstractButton *b : frame->active_search_view()->pane()->findChildren<QAbstractButton *>())
        if (b->isVisible())
            buttons.append(accessible_name(b));
    for (const char *name :
         {"Sort order", "First page", "Previous page", "Next page", "Last page",
          "Choose the documentation sets to search in", "Choose the collections the topics belong to"})
        QVERIFY2(buttons.contains(QString::fromUtf8(name)), qPrintable(buttons.join(u'|')));
}

void AccessibilityTest::paneShortcutsMoveTheFocus()
{
    CMainFrame *frame = start();
    QVERIFY(frame);
    QVERIFY(frame->run_command(kCmdSearchWindow));
    struct Case {
        int pane;
        int command;
    };
    for (Case c : {Case{kPaneContents, kCmdContentsPane}, Case{kPaneIndex, kCmdIndexPane},
                   Case{kPaneFavorites, kCmdFavoritesPane}, Case{kPaneResults, kCmdResultsPane}}) {
        frame->mdi_area()->activeSubWindow()->widget()->setFocus();
        frame->pane(c.pane)->hide();
        const QKeySequence keys = frame->command(c.command)->shortcut();
        if (keys.isEmpty()) {
            /* no shortcut of its own: the menu reaches it */
            QVERIFY(frame->run_command(c.command));
        } else {
            QTest::keySequence(QApplication::focusWidget(), keys);
        }
        QTRY_VERIFY2(frame->pane(c.pane)->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QStringLiteral("pane %1").arg(c.pane)));
        QVERIFY(frame->pane(c.pane)->isVisible());
    }
    QCOMPARE(frame->command(kCmdContentsPane)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+F1")));
    QCOMPARE(frame->command(kCmdIndexPane)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+F2")));

    /* and back into the workspace */
    QTest::keySequence(QApplication::focusWidget(), frame->command(kCmdSearchWindow)->shortcut());
    QTRY_VERIFY(frame->mdi_area()->activeSubWindow() &&
                frame->mdi_area()->activeSubWindow()->isAncestorOf(QApplication::focusWidget()));
}

void AccessibilityTest::ctrlTabGoesRoundTheTopicWindows()
{
    CMainFrame *frame = start();
    QVERIFY(frame);
    while (!frame->mdi_area()->subWindowList().isEmpty())
        delete frame->mdi_area()->subWindowList().first();
    QList<QMdiSubWindow *> windows;
    for (int i = 0; i < 3; ++i) {
        CChildFrame *child = frame->new_topic_window();
        child->document()->set_title(QStringLiteral("topic %1").arg(i));
        windows.append(child);
    }
    QMdiArea *mdi = frame->mdi_area();
    QCOMPARE(mdi->activeSubWindow(), windows[2]);
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    QTRY_VERIFY(windows[2]->isAncestorOf(QApplication::focusWidget()));
    QSet<QMdiSubWindow *> seen{mdi->activeSubWindow()};
    for (int i = 0; i < 3; ++i) {
        QMdiSubWindow *before = mdi->activeSubWindow();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_Tab,
                        Qt::ControlModifier);
        QTRY_VERIFY(mdi->activeSubWindow() != before);
        QVERIFY(mdi->activeSubWindow()->isAncestorOf(QApplication::focusWidget()) ||
                mdi->activeSubWindow() == QApplication::focusWidget());
        seen.insert(mdi->activeSubWindow());
    }
    QCOMPARE(seen.size(), 3);
    QMdiSubWindow *now = mdi->activeSubWindow();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QMdiSubWindow *after_next = mdi->activeSubWindow();
    QVERIFY(after_next != now);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(mdi->activeSubWindow(), now);
}

void AccessibilityTest::tabFollowsReadingOrder()
{
    CMainFrame *frame = start();
    QVERIFY(frame);
    frame->resize(1100, 800);
    frame->show_pane(kPaneIndex);
    QVERIFY(frame->run_command(kCmdSearchWindow));
    CDlgSearch *search = frame->active_search_view()->pane();
    QWidget *index = frame->pane_window(kPaneIndex);
    QVERIFY(search && index);
    QTest::qWait(20);
    for (QWidget *root : {static_cast<QWidget *>(search), index}) {
        QVERIFY2(tab_chain(root).size() >= 2, qPrintable(describe(root)));
        const QStringList bad = out_of_reading_order(root);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(u'\n')));
    }
}

/* At ratio 2 a 16-pixel icon is the 32-pixel picture, not the small one
 * blown up. */
void AccessibilityTest::picturesSharpAtRatioTwo()
{
    int checked = 0;
    for (int command : {32794, 32795, 32803, 32772, 32800, 32801, 32855, 32781}) {
        const QString source = QStringLiteral(":/qvx/icons/%1-32.png").arg(command);
        const QIcon icon = command_icon(command, Qt::black, Qt::blue);
        if (!QFile::exists(source))
            continue; /* built without the theme */
        const QPixmap pm = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        QCOMPARE(pm.size(), QSize(32, 32));
        const QImage big = QImage(source).convertToFormat(QImage::Format_ARGB32);
        const QImage shown = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                QCOMPARE(qAlpha(shown.pixel(x, y)), qAlpha(big.pixel(x, y)));
        ++checked;
    }
    QVERIFY(checked > 0);

    /* the search pane's pictures are drawn at the screen's ratio */
    for (int id : {160, 171, 165, 168, 199, 164, 202}) {
        const QPixmap one = search_icon(id);
        const QPixmap two = search_icon(id, 2.0);
        QCOMPARE(two.devicePixelRatio(), 2.0);
        QCOMPARE(two.deviceIndependentSize().toSize(), one.size());
        const QImage blown_up = one.toImage().scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY2(two.toImage().convertToFormat(blown_up.format()) != blown_up, qPrintable(QString::number(id)));
    }
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
