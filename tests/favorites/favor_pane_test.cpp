// The favorites pane, headless, wired to a settings store as the main frame
// wires it: the roots and placeholders, adding without repeats, moving,
// renaming and deleting, clicks, the tip, the context menu and tool bar,
// the list handed back after every change (on the disk at once) and on
// destruction, the reload after a restart, and a store holding damaged
// records.
#include "favor_tree_ctrl.h"
#include "mru_file.h"
#include "pane_favor.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

using qvx::CMruFile;
using qvx::FavoriteList;
using qvx::FavoriteRecord;

namespace {

// The kind field of a FavoriteRecord: kSubject marks a saved topic and kSearch a saved search, as
// the expected lists below compare them.
const QString kSubject = QStringLiteral("Subject");
const QString kSearch = QStringLiteral("Search");

/* The store and the pane, connected as the main frame connects them. */
struct Wired {
    // The store's key is "Software\\<program>", so its file lies under
    // $XDG_CONFIG_HOME/Orkan-VX/Software/<program>.ini, the path on_disk and the restart copy use.
    explicit Wired(const QString &program) : store(std::make_unique<CMruFile>(QStringLiteral("Software\\") + program))
    {
        pane = std::make_unique<CPaneFavor>();
        // The pane is filled from what the store loaded, and the pane's own list is then put back
        // into the store. The store therefore holds only what the pane kept: duplicates and
        // records it cannot load are gone.
        pane->fill(store->take_favorites());
        store->replace_favorites(pane->favorites());
        // Each list the pane hands back replaces the store's and is saved at once. on_disk depends
        // on this, since no test saves at exit. The lambda holds this, so the pane must be
        // destroyed before the store.
        QObject::connect(pane.get(), &CPaneFavor::favorites_back, [this](const FavoriteList &list) {
            store->replace_favorites(list);
            store->save();
        });
        pane->resize(260, 400);
    }
    ~Wired()
    {
        pane.reset(); /* hands the list back while the store is there */
        store.reset();
    }
    CFavorTreeCtrl *tree() const { return pane->tree(); }

    std::unique_ptr<CMruFile> store;
    std::unique_ptr<CPaneFavor> pane;
};

// Texts of the direct children in tree order. A placeholder counts as a child, so an empty root
// yields its placeholder's text.
QStringList labels(QTreeWidgetItem *root)
{
    QStringList out;
    for (int i = 0; i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

// A point six pixels in from the left of the item's rectangle, at its vertical middle. This lands
// on the label text, unlike the row's far right edge that the click test also tries.
QPoint label_point(CFavorTreeCtrl *tree, QTreeWidgetItem *item)
{
    const QRect r = tree->visualItemRect(item);
    return QPoint(r.left() + 6, r.center().y());
}

/* Entries are drawn in the palette's link colour and placeholders in its
 * placeholder colour (so they follow the skin): the tree, given a palette
 * with unmistakable ones, draws `item`'s text in `ink`. */
const QColor kLinkInk(220, 0, 0);
const QColor kPlaceholderInk(0, 160, 0);

// Sets the two test colours on the tree, shows its window if needed so the viewport can be
// grabbed, and then scans the item's rectangle for any pixel near `ink`. It returns false if the
// window is never exposed.
bool drawn_in(CFavorTreeCtrl *tree, QTreeWidgetItem *item, const QColor &ink)
{
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Link, kLinkInk);
    palette.setColor(QPalette::PlaceholderText, kPlaceholderInk);
    tree->setPalette(palette);
    if (!tree->isVisible()) {
        tree->window()->show();
        if (!QTest::qWaitForWindowExposed(tree->window()))
            return false;
    }
    const QImage image = tree->viewport()->grab(tree->visualItemRect(item)).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A channel may differ by less than 50, which accepts anti-aliased text. For example,
            // the pixel (200, 30, 10) matches kLinkInk (220, 0, 0), since it differs by 20, 30 and
            // 10.
            if (qAbs(c.red() - ink.red()) < 50 && qAbs(c.green() - ink.green()) < 50 &&
                qAbs(c.blue() - ink.blue()) < 50)
                return true;
        }
    return false;
}

} // namespace

class FavorPaneTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test, so each test starts with an empty settings store.
    void init();

    void rootsAndPlaceholders();
    void addingRefusesRepeatsAndWhatTheStoreCannotKeep();
    void moveRenameDelete();
    void renameInPlace();
    void everyChangeReachesTheDiskAndSurvivesARestart();
    void clicksOpenTopicsAndRunSearches();
    void tipShowsTheValueBeforeItsLastParenthesis_data();
    void tipShowsTheValueBeforeItsLastParenthesis();
    void tipFollowsThePointer();
    void contextMenuAndToolBar();
    void damagedStoreRecords();

private:
    /* The settings file of "Software\\<program>" copied to "Software\\Copy"
     * and loaded by a fresh store: what a restart would find on the disk. */
    FavoriteList on_disk(const QString &program);

    // Replacing it in init removes the previous test's directory, because QTemporaryDir deletes
    // its directory when destroyed.
    std::unique_ptr<QTemporaryDir> config_;
};

void FavorPaneTest::init()
{
    config_ = std::make_unique<QTemporaryDir>();
    QVERIFY(config_->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
}

// A fresh CMruFile parses a copy of the file. What it returns is what the disk holds, not what the
// live store has in memory. If the file is not there yet, the copy fails and the list is empty.
FavoriteList FavorPaneTest::on_disk(const QString &program)
{
    const QString dir = config_->path() + QStringLiteral("/Orkan-VX/Software/");
    // QFile::copy does not overwrite an existing file. Each call therefore needs a new name, taken
    // from the clock and this object's address, so a test can call on_disk more than once.
    const QString copy = QStringLiteral("Copy%1").arg(QDateTime::currentMSecsSinceEpoch() ^ quintptr(this));
    if (!QFile::copy(dir + program + QStringLiteral(".ini"), dir + copy + QStringLiteral(".ini")))
        return {};
    CMruFile store(QStringLiteral("Software\\") + copy);
    return store.take_favorites();
}

// An empty store gives exactly two expanded, bold, non-underlined roots. Each root has one
// placeholder, and no command of the pane is enabled on a root or a placeholder.
void FavorPaneTest::rootsAndPlaceholders()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    QCOMPARE(tree->objectName(), QStringLiteral("ctl_1015"));
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem *topics = tree->topics_root(), *searches = tree->searches_root();
    QCOMPARE(topics->text(0), QStringLiteral("帮助主题"));
    QCOMPARE(searches->text(0), QStringLiteral("帮助搜索"));
    for (QTreeWidgetItem *root : {topics, searches}) {
        QVERIFY(root->isExpanded());
        QVERIFY(root->font(0).bold());
        QVERIFY(!root->font(0).underline());
        QCOMPARE(root->childCount(), 1);
        QTreeWidgetItem *placeholder = root->child(0);
        QCOMPARE(CFavorTreeCtrl::kind_of(placeholder), CFavorTreeCtrl::kPlaceholder);
        QVERIFY(drawn_in(tree, placeholder, kPlaceholderInk));
        QVERIFY(!placeholder->font(0).underline());
        /* neither a root nor a placeholder can be moved, renamed or deleted */
        for (QTreeWidgetItem *item : {root, placeholder}) {
            tree->setCurrentItem(item);
            // The failure message names the command id that was wrongly enabled.
            for (int id : CPaneFavor::kCommands)
                QVERIFY2(!w.pane->command(id)->isEnabled(), qPrintable(QString::number(id)));
        }
    }
    QCOMPARE(topics->child(0)->text(0), QStringLiteral("当前没有保存任何主题"));
    QCOMPARE(searches->child(0)->text(0), QStringLiteral("当前没有保存任何搜索"));
    // Placeholders are not favorites: the list handed back stays empty.
    QVERIFY(tree->favorites().empty());
}

// Rules for adding: a URL already under a root is refused, and a repeated name gets a " (n)"
// suffix. An empty name, or a URL of 256 UTF-8 bytes or more, is refused, and a long name is
// shortened. Only successful adds hand the list back, which gives six signals.
void FavorPaneTest::addingRefusesRepeatsAndWhatTheStoreCannotKeep()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    QSignalSpy back(w.pane.get(), &CPaneFavor::favorites_back);

    QVERIFY(w.pane->add_topic(QStringLiteral("Timer"), QStringLiteral("qvfs:vx.qpk:/t.htm")));
    QTreeWidgetItem *entry = tree->topics_root()->child(0);
    QCOMPARE(CFavorTreeCtrl::kind_of(entry), CFavorTreeCtrl::kTopic);
    QVERIFY(drawn_in(tree, entry, kLinkInk));
    QVERIFY(entry->font(0).underline());
    QCOMPARE(tree->topics_root()->childCount(), 1); /* the placeholder went */

    /* the same URL under another name: only the first stays */
    QVERIFY(!w.pane->add_topic(QStringLiteral("Timer again"), QStringLiteral("qvfs:vx.qpk:/t.htm")));
    /* the same name with another URL: kept under a name of its own, since
     * the store keeps one value per name */
    QVERIFY(w.pane->add_topic(QStringLiteral("Timer"), QStringLiteral("qvfs:vx.qpk:/t2.htm")));
    QVERIFY(w.pane->add_topic(QStringLiteral("Timer"), QStringLiteral("qvfs:vx.qpk:/t3.htm")));
    // Each clash gets the next free number: the second "Timer" becomes "Timer (2)" and the third
    // "Timer (3)".
    QCOMPARE(labels(tree->topics_root()), (QStringList{"Timer", "Timer (2)", "Timer (3)"}));
    /* the topics root and the searches root are separate */
    QVERIFY(w.pane->add_search(QStringLiteral("Timer"), QStringLiteral("Timer(;;)")));
    QVERIFY(!w.pane->add_search(QStringLiteral("other"), QStringLiteral("Timer(;;)")));
    QCOMPARE(labels(tree->searches_root()), QStringList{"Timer"});

    /* what the store could not load back is refused; a long name is cut */
    QVERIFY(!w.pane->add_topic(QString(), QStringLiteral("qvfs:vx.qpk:/x.htm")));
    // The 13-character prefix plus 243 ASCII characters makes 256 UTF-8 bytes, one more than the
    // 255-byte URL that is accepted next.
    const QString long_url = QStringLiteral("qvfs:vx.qpk:/") + QString(243, u'u');
    QCOMPARE(long_url.toUtf8().size(), 256);
    QVERIFY(!w.pane->add_topic(QStringLiteral("long"), long_url));
    QVERIFY(w.pane->add_topic(QStringLiteral("fits"), long_url.left(long_url.size() - 1)));
    QVERIFY(w.pane->add_topic(QString(200, u'名'), QStringLiteral("qvfs:vx.qpk:/n.htm")));
    // Child 4 follows Timer, Timer (2), Timer (3) and fits.
    const QString cut = tree->topics_root()->child(4)->text(0);
    // Each 名 takes three UTF-8 bytes. 84 characters use 252 bytes, and 85 would use 255, which is
    // over the 254-byte limit.
    QCOMPARE(cut, QString(84, u'名')); /* 252 bytes: whole characters within 254 */
    QCOMPARE(back.count(), 6);         /* one per change */
}

// Move up is disabled on the first entry and move down on the last, and the moved item stays
// current. A rename that clashes gets a suffix. Delete leaves placeholders and roots in place.
void FavorPaneTest::moveRenameDelete()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    for (const char *n : {"t1", "t2", "t3"})
        QVERIFY(w.pane->add_topic(QString::fromLatin1(n), QStringLiteral("qvfs:vx.qpk:/%1.htm").arg(QLatin1String(n))));
    QTreeWidgetItem *t1 = tree->topics_root()->child(0);
    tree->setCurrentItem(t1);
    QAction *up = w.pane->command(CPaneFavor::kCmdMoveUp), *down = w.pane->command(CPaneFavor::kCmdMoveDown);
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());
    QVERIFY(w.pane->command(CPaneFavor::kCmdRename)->isEnabled());
    QVERIFY(w.pane->command(CPaneFavor::kCmdDelete)->isEnabled());

    // Two moves down take t1 from first to last, past t2 and t3.
    down->trigger();
    down->trigger();
    QCOMPARE(labels(tree->topics_root()), (QStringList{"t2", "t3", "t1"}));
    QCOMPARE(tree->currentItem(), t1);
    QVERIFY(up->isEnabled());
    QVERIFY(!down->isEnabled());
    up->trigger();
    up->trigger();
    QCOMPARE(labels(tree->topics_root()), (QStringList{"t1", "t2", "t3"}));
    QCOMPARE(tree->value_of(t1), QStringLiteral("qvfs:vx.qpk:/t1.htm"));
    QCOMPARE(tree->value_of(tree->topics_root()->child(2)), QStringLiteral("qvfs:vx.qpk:/t3.htm"));

    tree->finish_rename(t1, QString()); /* an empty name keeps the old one */
    QCOMPARE(t1->text(0), QStringLiteral("t1"));
    tree->finish_rename(t1, QStringLiteral("first"));
    QCOMPARE(t1->text(0), QStringLiteral("first"));
    // "t2" is already used by a sibling, so the rename gets a suffix just as an add would.
    tree->finish_rename(t1, QStringLiteral("t2"));
    QCOMPARE(t1->text(0), QStringLiteral("t2 (2)"));

    /* deleting the last entry brings the placeholder back */
    QVERIFY(w.pane->add_search(QStringLiteral("q"), QStringLiteral("q(;;)")));
    tree->setCurrentItem(tree->searches_root()->child(0));
    w.pane->command(CPaneFavor::kCmdDelete)->trigger();
    QCOMPARE(tree->searches_root()->childCount(), 1);
    QTreeWidgetItem *placeholder = tree->searches_root()->child(0);
    QCOMPARE(CFavorTreeCtrl::kind_of(placeholder), CFavorTreeCtrl::kPlaceholder);
    QCOMPARE(placeholder->text(0), QStringLiteral("当前没有保存任何搜索"));
    tree->setCurrentItem(placeholder);
    QVERIFY(!w.pane->command(CPaneFavor::kCmdRename)->isEnabled());
    QVERIFY(!w.pane->command(CPaneFavor::kCmdDelete)->isEnabled());
    // The placeholder survives a delete command, and so does the root two steps later: the topics
    // keep all three entries.
    w.pane->command(CPaneFavor::kCmdDelete)->trigger();
    QCOMPARE(tree->searches_root()->childCount(), 1);
    tree->setCurrentItem(tree->topics_root());
    w.pane->command(CPaneFavor::kCmdDelete)->trigger();
    QCOMPARE(tree->topics_root()->childCount(), 3);
}

// The in-place editor is a QLineEdit in the viewport, so the pane must be shown. An empty commit
// keeps "old", and the second pass commits "new name".
void FavorPaneTest::renameInPlace()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    w.pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.pane.get()));
    QVERIFY(w.pane->add_topic(QStringLiteral("old"), QStringLiteral("qvfs:vx.qpk:/o.htm")));
    QTreeWidgetItem *item = tree->topics_root()->child(0);
    tree->setCurrentItem(item);
    for (const QString &typed : {QString(), QStringLiteral("new name")}) {
        w.pane->command(CPaneFavor::kCmdRename)->trigger();
        auto *editor = tree->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // After Return the editor may be deleted or only hidden, and either counts as closed.
        QTRY_VERIFY(!tree->viewport()->findChild<QLineEdit *>() ||
                    !tree->viewport()->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(item->text(0), typed.isEmpty() ? QStringLiteral("old") : typed);
    }
    QCOMPARE(tree->favorites().front().name, QStringLiteral("new name"));
}

// Trace: topics a, b, c; moving b up gives b, a, c; renaming b gives "renamed"; deleting the third
// removes c. Searches q1, q2 become q2, q1. favorites() lists searches before topics, which is the
// order `expected` follows.
void FavorPaneTest::everyChangeReachesTheDiskAndSurvivesARestart()
{
    const QString program = QStringLiteral("Orkan-VX");
    const FavoriteList expected = {
        {QStringLiteral("q2"), kSearch, QStringLiteral("q2(ARM;0;1)")},
        {QStringLiteral("q1"), kSearch, QStringLiteral("q1(;;)")},
        {QStringLiteral("renamed"), kSubject, QStringLiteral("qvfs:vx.qpk:/b.htm")},
        {QStringLiteral("a"), kSubject, QStringLiteral("qvfs:vx.qpk:/a.htm")},
    };
    {
        Wired w(program);
        CFavorTreeCtrl *tree = w.tree();
        QVERIFY(w.pane->add_topic(QStringLiteral("a"), QStringLiteral("qvfs:vx.qpk:/a.htm")));
        // One add is already on the disk, with no save call in the test.
        QCOMPARE(on_disk(program),
                 (FavoriteList{{QStringLiteral("a"), kSubject, QStringLiteral("qvfs:vx.qpk:/a.htm")}}));
        QVERIFY(w.pane->add_topic(QStringLiteral("b"), QStringLiteral("qvfs:vx.qpk:/b.htm")));
        QVERIFY(w.pane->add_topic(QStringLiteral("c"), QStringLiteral("qvfs:vx.qpk:/c.htm")));
        QVERIFY(w.pane->add_search(QStringLiteral("q1"), QStringLiteral("q1(;;)")));
        QVERIFY(w.pane->add_search(QStringLiteral("q2"), QStringLiteral("q2(ARM;0;1)")));
        tree->setCurrentItem(tree->topics_root()->child(1));
        w.pane->command(CPaneFavor::kCmdMoveUp)->trigger();
        tree->finish_rename(tree->topics_root()->child(0), QStringLiteral("renamed"));
        tree->setCurrentItem(tree->topics_root()->child(2));
        w.pane->command(CPaneFavor::kCmdDelete)->trigger();
        tree->setCurrentItem(tree->searches_root()->child(1));
        w.pane->command(CPaneFavor::kCmdMoveUp)->trigger();
        /* the disk holds every change without a save at exit: a program
         * killed now loses nothing (the store's keys keep one order per
         * kind; the topics come back first) */
        FavoriteList disk = on_disk(program);
        // The same records as `expected`, but with the topics first, as the fresh store loads
        // them.
        FavoriteList want = {expected[2], expected[3], expected[0], expected[1]};
        QCOMPARE(disk, want);
        QCOMPARE(tree->favorites(), expected);

        // The spy starts only now, so it counts just the list handed back by the pane's
        // destructor. The Wired destructor's pane reset then finds nothing left to do.
        QSignalSpy back(w.pane.get(), &CPaneFavor::favorites_back);
        w.pane.reset();
        QCOMPARE(back.count(), 1); /* and once more on destruction */
        QCOMPARE(back.first().first().value<FavoriteList>(), expected);
    }
    /* a restart: the same tree from the disk */
    const QString dir = config_->path() + QStringLiteral("/Orkan-VX/Software/");
    QVERIFY(QFile::copy(dir + program + QStringLiteral(".ini"), dir + QStringLiteral("Restart.ini")));
    Wired again(QStringLiteral("Restart"));
    QCOMPARE(labels(again.tree()->topics_root()), (QStringList{"renamed", "a"}));
    QCOMPARE(labels(again.tree()->searches_root()), (QStringList{"q2", "q1"}));
    QCOMPARE(again.tree()->favorites(), expected);
}

// A left click on a topic's label sends open_topic with its URL and false. A click on a search's
// label sends full_text_search with the stored value. Both make the clicked item current.
void FavorPaneTest::clicksOpenTopicsAndRunSearches()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    w.pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.pane.get()));
    QVERIFY(w.pane->add_topic(QStringLiteral("topic"), QStringLiteral("qvfs:vx.qpk:/t.htm")));
    QVERIFY(w.pane->add_search(QStringLiteral("query"), QStringLiteral("query(ARM7;LPC2000;0;1)")));
    QSignalSpy opened(w.pane.get(), &CPaneFavor::open_topic);
    QSignalSpy searched(w.pane.get(), &CPaneFavor::full_text_search);

    QTreeWidgetItem *topic = tree->topics_root()->child(0), *search = tree->searches_root()->child(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label_point(tree, topic));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toString(), QStringLiteral("qvfs:vx.qpk:/t.htm"));
    QCOMPARE(opened.first().at(1).toBool(), false);
    QCOMPARE(tree->currentItem(), topic);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label_point(tree, search));
    QCOMPARE(searched.count(), 1);
    QCOMPARE(searched.first().at(0).toString(), QStringLiteral("query(ARM7;LPC2000;0;1)"));
    QCOMPARE(tree->currentItem(), search);

    /* roots, and the row beyond the label, send nothing */
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label_point(tree, tree->topics_root()));
    const QRect row = tree->visualItemRect(topic);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, label_point(tree, topic));
    w.pane->context_menu()->hide();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(searched.count(), 1);
}

// tip_text drops everything from the last '(' on. For "f(x) (y)(ARM;0;1)" the last '(' opens
// "ARM;0;1", which leaves "f(x) (y)". A value without '(' is kept whole, and an empty value gives
// an empty tip.
void FavorPaneTest::tipShowsTheValueBeforeItsLastParenthesis_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("tip");
    QTest::newRow("topic") << "qvfs:vx.qpk:/a.htm"
                           << "qvfs:vx.qpk:/a.htm";
    QTest::newRow("search") << "timer(;;)"
                            << "timer";
    QTest::newRow("query with parentheses") << "f(x) (y)(ARM;0;1)"
                                            << "f(x) (y)";
    QTest::newRow("empty") << ""
                           << "";
}

void FavorPaneTest::tipShowsTheValueBeforeItsLastParenthesis()
{
    QFETCH(QString, value);
    QFETCH(QString, tip);
    QCOMPARE(CFavorTreeCtrl::tip_text(value), tip);
}

// The moves are sent straight to the viewport. Over a saved search, the tip shows tip_text of its
// value at the pointer's global position offset by (-10, 20), with a pointing hand. Over a root,
// the tip hides and the arrow returns.
void FavorPaneTest::tipFollowsThePointer()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    w.pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.pane.get()));
    QVERIFY(w.pane->add_search(QStringLiteral("timer"), QStringLiteral("timer(ARM;0;1)")));
    QTreeWidgetItem *search = tree->searches_root()->child(0);
    const QPoint at = label_point(tree, search);
    QMouseEvent move(QEvent::MouseMove, at, tree->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    QCOMPARE(tree->tip_window()->text(), QStringLiteral("timer"));
    QCOMPARE(tree->tip_window()->pos(), tree->viewport()->mapToGlobal(at) + QPoint(-10, 20));
    QCOMPARE(tree->viewport()->cursor().shape(), Qt::PointingHandCursor);
    /* over a root: no tip, the ordinary pointer */
    const QPoint root = label_point(tree, tree->searches_root());
    QMouseEvent away(QEvent::MouseMove, root, tree->viewport()->mapToGlobal(root), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(tree->viewport(), &away);
    QVERIFY(!tree->tip_window()->isVisible());
    QCOMPARE(tree->viewport()->cursor().shape(), Qt::ArrowCursor);
}

void FavorPaneTest::contextMenuAndToolBar()
{
    Wired w(QStringLiteral("Orkan-VX"));
    CFavorTreeCtrl *tree = w.tree();
    w.pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.pane.get()));
    QList<int> ids;
    for (QAction *a : w.pane->tool_bar()->actions())
        ids << a->data().toInt();
    // The command ids held in each tool bar action's data, in tool bar order.
    QCOMPARE(ids, (QList<int>{32791, 32790, 32792, 32788}));
    QCOMPARE(w.pane->tool_bar()->iconSize(), QSize(16, 15));

    /* nothing under the pointer and nothing selected: no menu */
    tree->setCurrentItem(nullptr);
    // The point is expected to hit no item, and there is no current item either. With nothing to
    // act on, no menu opens and the call returns false.
    QVERIFY(!w.pane->open_context_menu(QPoint(200, 380)));
    QVERIFY(!w.pane->context_menu()->isVisible());

    QVERIFY(w.pane->add_topic(QStringLiteral("a"), QStringLiteral("qvfs:vx.qpk:/a.htm")));
    QVERIFY(w.pane->add_topic(QStringLiteral("b"), QStringLiteral("qvfs:vx.qpk:/b.htm")));
    QTreeWidgetItem *b = tree->topics_root()->child(1);
    // Opening the menu on b makes b current, so its commands follow b's place. As the last topic
    // it can move up but not down.
    QVERIFY(w.pane->open_context_menu(label_point(tree, b)));
    QCOMPARE(tree->currentItem(), b);
    QMenu *menu = w.pane->context_menu();
    QTRY_VERIFY(menu->isVisible());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{"上移", "下移", "重命名", "删除"}));
    QVERIFY(w.pane->command(CPaneFavor::kCmdMoveUp)->isEnabled());
    QVERIFY(!w.pane->command(CPaneFavor::kCmdMoveDown)->isEnabled());
    // The first menu action is move up, which swaps b above a.
    menu->actions().at(0)->trigger();
    menu->hide();
    QCOMPARE(labels(tree->topics_root()), (QStringList{"b", "a"}));
}

/* A settings file with damaged and odd records: everything that can be
 * kept is shown and written back; nothing crashes. */
void FavorPaneTest::damagedStoreRecords()
{
    // The file is written by hand before the store loads it. Expected results: the record named
    // "%" comes back named by its URL, and the key with bytes that are not valid UTF-8 is kept.
    // "long", "dup", the empty key, the line without '=' and the listed-but-missing "unlisted" are
    // dropped. The cut "[Favor\\Search" header still files q under the searches.
    const QString dir = config_->path() + QStringLiteral("/Orkan-VX/Software");
    QVERIFY(QDir().mkpath(dir));
    QFile ini(dir + QStringLiteral("/Damaged.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Favor\\URL]\n"
              "%order=good/%/long/dup/odd%zz/\xff\xfe/unlisted\n"
              "good=qvfs:vx.qpk:/a.htm\n"
              "%=qvfs:vx.qpk:/noname.htm\n" /* the unnamed value */
              "long=qvfs:vx.qpk:/" +
              QByteArray(300, 'x') +
              "\n"
              "dup=qvfs:vx.qpk:/a.htm\n"
              "odd%zz=qvfs:vx.qpk:/odd.htm\n"
              "\xff\xfe=qvfs:vx.qpk:/bad-utf8.htm\n"
              "=qvfs:vx.qpk:/no-name-at-all.htm\n"
              "a line without an equals sign\n"
              "[Favor\\Search\n" /* a cut section header still names it */
              "q=q(;;)\n"
              "[Favor\\Search]\n"
              "%order=x\n"
              "x=\n" /* an empty saved search */
              "y=y(;;)\n");
    ini.close();

    Wired w(QStringLiteral("Damaged"));
    CFavorTreeCtrl *tree = w.tree();
    QCOMPARE(labels(tree->topics_root()),
             (QStringList{"good", "qvfs:vx.qpk:/noname.htm", "odd%zz", QString::fromUtf8("\xff\xfe")}));
    QCOMPARE(labels(tree->searches_root()), (QStringList{"x", "q", "y"}));
    // The empty saved search "x" is kept with an empty value.
    QCOMPARE(tree->value_of(tree->searches_root()->child(0)), QString());
    /* a change writes back everything that was kept */
    QVERIFY(w.pane->add_topic(QStringLiteral("new"), QStringLiteral("qvfs:vx.qpk:/new.htm")));
    // The add writes back every kept record: four old topics plus the new one, and three searches,
    // eight in all. The topics come first, so disk[1] and disk[2] are the second and third topics
    // loaded.
    const FavoriteList disk = on_disk(QStringLiteral("Damaged"));
    QCOMPARE(disk.size(), std::size_t(8));
    QCOMPARE(disk[1].name, QStringLiteral("qvfs:vx.qpk:/noname.htm"));
    QCOMPARE(disk[2], (FavoriteRecord{QStringLiteral("odd%zz"), kSubject, QStringLiteral("qvfs:vx.qpk:/odd.htm")}));
}

QTEST_MAIN(FavorPaneTest)
#include "favor_pane_test.moc"
