// The contents pane, headless: its controls from template 149, the tree of
// the packages given (CatIndex and plain categories, pictures), the
// collection filter with 'ARM7;ARM9', expansion and selection kept across a
// rebuild, locate with "%20", selection opening topics (a folder without
// URL opens nothing), and a new package list building the tree again; in
// the main frame, the tree follows the catalogue and an index rebuild.
#include "contents_model.h"
#include "dialog_widgets.h"
#include "dlg_content.h"
#include "package_names.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "package_builder.h"
#include "temp_dir.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

using qvx::contents::ContentsPackage;

namespace {

/* The display texts of the children of `parent`. */
QStringList texts(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    // Only column 0 is read, so the list follows row order and is empty when `parent` has no
    // children.
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r)
        out.append(model->index(r, 0, parent).data().toString());
    return out;
}

// A depth-first search that checks a parent before its children and rows in order; the first item
// whose column-0 text equals `text` wins, and an invalid index means no match.
QModelIndex find(const QAbstractItemModel *model, const QString &text, const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data().toString() == text)
            return i;
        // The search descends into this row's subtree before moving on to the next sibling.
        if (QModelIndex found = find(model, text, i); found.isValid())
            return found;
    }
    return {};
}

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase first; it builds
// the one guide package and temporary directory that every later slot uses.
class ContentsPaneTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsAndTree();
    void collectionFilterKeepsExpansionAndSelection();
    void locateAndSelectionOpenTopics();
    void newPackagesBuildTheTreeAgain();
    void frameFollowsTheCatalogueAndRebuilds();

private:
    // This joins `name` under the temporary directory, so it must not be called before
    // initTestCase has set `dir_`.
    std::string path(const char *name) const { return (dir_->path() / name).string(); }
    void build(CDlgContent &pane, std::vector<ContentsPackage> packages);

    // The directory is owned here and lives as long as the test object, so the packages made in
    // one slot still exist in the next.
    std::unique_ptr<qvx::test::TempDir> dir_;
    std::string guide_;
};

void ContentsPaneTest::initTestCase()
{
    dir_ = std::make_unique<qvx::test::TempDir>("qvx-contents-pane");
    // Both variables point into the temporary directory before any pane or frame is created.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path("config")));
    qputenv("QVX_RUNTIME_DIR", QByteArray::fromStdString(path("run")));
    guide_ = path("guide.qpk");
    // Each describ file under /___cat lists the topic paths of one category, one per line, and
    // each .meta file gives a page's Title, CatIndex and Label. The tests expect Guide to be
    // headed by its CatIndex page, "Guide Home", while "Getting Started" stays a plain category.
    QVERIFY(qvx::test::make_package(guide_,
                                    {
                                        {"/___cat/Guide/describ", "/guide/index.htm\n/guide/b.htm\n/guide/c.htm"},
                                        {"/___cat/Guide/Deeper/describ", "/guide/d.htm"},
                                        {"/___cat/Getting Started/describ", "/start/a b.htm\n/start/arm7.htm"},
                                        {"/guide/index.htm.meta", "Title:Guide Home\nCatIndex:1"},
                                        {"/guide/b.htm.meta", "Title:Chapter 2\nLabel:ARM7;ARM9"},
                                        {"/guide/c.htm.meta", "Title:Chapter 10\nLabel:ARM9"},
                                        {"/guide/d.htm.meta", "Title:Deep page\nLabel:ARM9"},
                                        {"/start/a b.htm.meta", "Title:Spaced"},
                                        {"/start/arm7.htm.meta", "Title:Only ARM7\nLabel:ARM7"},
                                    }));
}

void ContentsPaneTest::build(CDlgContent &pane, std::vector<ContentsPackage> packages)
{
    // The spy exists before set_packages, so a tree_built emitted during the call is still
    // counted.
    QSignalSpy built(&pane, &CDlgContent::tree_built);
    pane.set_packages(std::move(packages));
    // This processes events for up to 10 s until at least one tree_built has arrived and the pane
    // reports no build in progress.
    QTRY_VERIFY_WITH_TIMEOUT(built.count() > 0 && !pane.building(), 10000);
}

void ContentsPaneTest::controlsAndTree()
{
    CDlgContent pane;
    pane.resize(240, 400);
    pane.show();
    // control_by_id looks a control up by its resource id, and each lookup must return the very
    // widget the matching accessor exposes.
    QCOMPARE(qvx::res::control_by_id(&pane, 1045), static_cast<QWidget *>(pane.tree_view()));
    QCOMPARE(qvx::res::control_by_id(&pane, 1002), static_cast<QWidget *>(pane.filter_box()));
    auto *label = qobject_cast<QLabel *>(qvx::res::control_by_id(&pane, 1043));
    QVERIFY(label);
    QCOMPARE(label->buddy(), static_cast<QWidget *>(pane.filter_box()));
    // Before any packages are given, the combo holds only the all-collections entry.
    QCOMPARE(pane.filter_box()->count(), 1);
    QCOMPARE(pane.filter_box()->itemText(0), QStringLiteral("(全部集合)"));
    /* layout: static text, combo box below it, the tree down to the bottom */
    QCOMPARE(label->geometry().topLeft(), QPoint(4, 4));
    QCOMPARE(pane.filter_box()->x(), 2);
    // bottom() is y + height - 1, so the tree reaches the pane's last pixel row.
    QCOMPARE(pane.tree_view()->geometry().bottom(), pane.height() - 1);
    QCOMPARE(pane.tree_view()->width(), pane.width() - 5);

    build(pane, {{"guide.qpk", guide_}});
    CContentsModel *model = pane.model();
    // These are the top level's names: the Guide category shows under its CatIndex page's title,
    // with its other pages beneath it.
    QCOMPARE(texts(model), (QStringList{QStringLiteral("Getting Started"), QStringLiteral("Guide Home")}));
    const QModelIndex home = find(model, QStringLiteral("Guide Home"));
    // "Chapter 10" follows "Chapter 2" as in the describ list; a plain string sort would put 10
    // first.
    QCOMPARE(texts(model, home),
             (QStringList{QStringLiteral("Deeper"), QStringLiteral("Chapter 2"), QStringLiteral("Chapter 10")}));
    // A topic's URL is "qvfs:", the package name, ":", then the topic path.
    QCOMPARE(home.data(CContentsModel::kUrlRole).toString(), QStringLiteral("qvfs:guide.qpk:/guide/index.htm"));
    // A plain category has no page of its own, so its URL role is empty.
    QCOMPARE(find(model, QStringLiteral("Getting Started")).data(CContentsModel::kUrlRole).toString(), QString());
    // The labels' collection names follow the all-collections entry: ARM7 at index 1 and ARM9 at
    // index 2.
    QCOMPARE(pane.filter_box()->count(), 3);
    QCOMPARE(pane.filter_box()->itemText(1), QStringLiteral("ARM7"));
    QCOMPARE(pane.filter_box()->itemText(2), QStringLiteral("ARM9"));

    /* pictures: folder (closed, open while expanded), page */
    QCOMPARE(model->image(home), int(CContentsModel::kClosedFolder));
    QCOMPARE(model->image(find(model, QStringLiteral("Chapter 2"))), int(CContentsModel::kPage));
    // The folder picture follows the view's expanded state, not just the model's data.
    pane.tree_view()->expand(home);
    QCOMPARE(model->image(home), int(CContentsModel::kOpenFolder));
    pane.tree_view()->collapse(home);
    QCOMPARE(model->image(home), int(CContentsModel::kClosedFolder));
    QVERIFY(!home.data(Qt::DecorationRole).value<QIcon>().isNull());
}

void ContentsPaneTest::collectionFilterKeepsExpansionAndSelection()
{
    CDlgContent pane;
    pane.resize(240, 400);
    pane.show();
    build(pane, {{"guide.qpk", guide_}});
    CContentsModel *model = pane.model();
    QSignalSpy opened(&pane, &CDlgContent::open_topic);
    // Selecting a page with a URL emits open_topic once; this is the baseline for the check after
    // the rebuild.
    pane.tree_view()->expand(find(model, QStringLiteral("Getting Started")));
    pane.tree_view()->setCurrentIndex(find(model, QStringLiteral("Spaced")));
    QCOMPARE(opened.count(), 1);

    /* ARM9: the index page's label fails, so its pages come up a level; the
     * plain category keeps its first page whatever the filter */
    QSignalSpy built(&pane, &CDlgContent::tree_built);
    // Index 2 is ARM9, and changing the combo starts a rebuild.
    pane.filter_box()->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(built.count() > 0 && !pane.building(), 10000);
    // Under ARM9, index.htm carries no label, so "Guide Home" drops out and Deeper, Chapter 2 and
    // Chapter 10 rise to the top. arm7.htm is filtered from "Getting Started", which keeps Spaced.
    QCOMPARE(texts(model),
             (QStringList{QStringLiteral("Deeper"), QStringLiteral("Getting Started"), QStringLiteral("Chapter 2"),
                          QStringLiteral("Chapter 10")}));
    const QModelIndex started = find(model, QStringLiteral("Getting Started"));
    QCOMPARE(texts(model, started), QStringList{QStringLiteral("Spaced")});
    QVERIFY(pane.tree_view()->isExpanded(started));
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Spaced"));
    QCOMPARE(opened.count(), 1); /* a rebuild selecting again opens nothing */
    // Deeper was never expanded, so the restore opens only what had been open.
    QVERIFY(!pane.tree_view()->isExpanded(find(model, QStringLiteral("Deeper"))));

    /* ARM7 */
    built.clear();
    pane.filter_box()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(built.count() > 0 && !pane.building(), 10000);
    // Under ARM7, Chapter 10 (ARM9 only) disappears, while the Deeper folder stays.
    QCOMPARE(texts(model),
             (QStringList{QStringLiteral("Deeper"), QStringLiteral("Getting Started"), QStringLiteral("Chapter 2")}));
    // Both ARM7 pages and the first page, Spaced, are expected here in this order.
    QCOMPARE(texts(model, find(model, QStringLiteral("Getting Started"))),
             (QStringList{QStringLiteral("Only ARM7"), QStringLiteral("Spaced")}));

    /* back to all collections */
    built.clear();
    pane.filter_box()->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(built.count() > 0 && !pane.building(), 10000);
    // With no filter the original tree returns, and the expansion and selection made at the start
    // are still in place.
    QCOMPARE(texts(model), (QStringList{QStringLiteral("Getting Started"), QStringLiteral("Guide Home")}));
    QVERIFY(pane.tree_view()->isExpanded(find(model, QStringLiteral("Getting Started"))));
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Spaced"));
}

void ContentsPaneTest::locateAndSelectionOpenTopics()
{
    CDlgContent pane;
    // The short height makes the scroll check further down meaningful.
    pane.resize(240, 120);
    pane.show();
    build(pane, {{"guide.qpk", guide_}});
    CContentsModel *model = pane.model();
    QSignalSpy opened(&pane, &CDlgContent::open_topic);

    // A folder without a URL can be current without opening anything.
    pane.tree_view()->setCurrentIndex(find(model, QStringLiteral("Getting Started")));
    QCOMPARE(opened.count(), 0);
    pane.tree_view()->setCurrentIndex(find(model, QStringLiteral("Chapter 10")));
    QCOMPARE(opened.count(), 1);
    // The signal carries the URL and false.
    QCOMPARE(opened.takeFirst(), (QVariantList{QStringLiteral("qvfs:guide.qpk:/guide/c.htm"), false}));

    // "%20" in the path matches the stored space, and the topic is opened with the decoded path.
    pane.locate(QStringLiteral("qvfs:guide.qpk:/start/a%20b.htm"));
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Spaced"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.takeFirst(), (QVariantList{QStringLiteral("qvfs:guide.qpk:/start/a b.htm"), false}));
    // The viewport's top-left point hits the current row, so locate scrolled it to the top.
    QCOMPARE(pane.tree_view()->indexAt(QPoint(2, 2)), pane.tree_view()->currentIndex()); /* scrolled to the top */

    // takeFirst emptied the spy above; an unknown path neither moves the selection nor opens
    // anything.
    pane.locate(QStringLiteral("qvfs:guide.qpk:/no/such.htm"));
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Spaced"));
    QCOMPARE(opened.count(), 0);

    /* a hit's address: the package by the path it was indexed from, an anchor */
    qvx::topics::set_catalogued_packages({{guide_, "guide.qpk"}});
    pane.locate(QStringLiteral("qvfs:") + QString::fromStdString(guide_) + QStringLiteral(":/guide/c.htm#part"));
    // Clearing the mapping keeps it from affecting later locates.
    qvx::topics::set_catalogued_packages({});
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Chapter 10"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.takeFirst(), (QVariantList{QStringLiteral("qvfs:guide.qpk:/guide/c.htm"), false}));

    /* asked while the tree is being built: located once it is there */
    QSignalSpy built(&pane, &CDlgContent::tree_built);
    pane.set_packages({{"guide.qpk", guide_}});
    // The locate is asked for while the build runs and is applied once tree_built arrives.
    pane.locate(QStringLiteral("qvfs:guide.qpk:/guide/d.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(built.count() > 0 && !pane.building(), 10000);
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Deep page"));
}

void ContentsPaneTest::newPackagesBuildTheTreeAgain()
{
    CDlgContent pane;
    pane.show();
    /* asked before the first tree (the catalogue is not ready yet) */
    pane.locate(QStringLiteral("qvfs:guide.qpk:/guide/c.htm"));
    build(pane, {{"guide.qpk", guide_}});
    QCOMPARE(pane.tree_view()->currentIndex().data().toString(), QStringLiteral("Chapter 10"));
    const std::string added = path("added.qpk");
    QVERIFY(
        qvx::test::make_package(added, {{"/___cat/Added/describ", "/x.htm"}, {"/x.htm.meta", "Title:X\nLabel:New"}}));
    // A second package adds its category and its label "New".
    build(pane, {{"guide.qpk", guide_}, {"added.qpk", added}});
    QCOMPARE(texts(pane.model()),
             (QStringList{QStringLiteral("Getting Started"), QStringLiteral("Added"), QStringLiteral("Guide Home")}));
    // The new collection name ends up last in the combo.
    QCOMPARE(pane.filter_box()->itemText(pane.filter_box()->count() - 1), QStringLiteral("New"));
    build(pane, {{"added.qpk", added}});
    QCOMPARE(texts(pane.model()), QStringList{QStringLiteral("Added")});
    // An empty package list leaves the model with no rows.
    build(pane, {});
    QCOMPARE(pane.model()->rowCount(), 0);
}

namespace {

/* Indexing waits until the test opens the gate. */
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // The flag is written under the lock and all waiters are woken after it is released; because
    // the waiter rechecks the flag, a set that comes before the wait is not lost.
    void set(bool on)
    {
        {
            std::lock_guard lock(mutex);
            open = on;
        }
        cv.notify_all();
    }
};

} // namespace

/* The frame gives the pane the catalogue once it is there, and again after
 * an index rebuild: a package changed meanwhile shows its new category. */
void ContentsPaneTest::frameFollowsTheCatalogueAndRebuilds()
{
    const std::string dir = path("catalogue");
    std::filesystem::create_directories(dir);
    const std::string pkg = dir + "/one.qpk";
    QVERIFY(qvx::test::make_package(pkg, {{"/___cat/First/describ", "/a.htm"}, {"/a.htm.meta", "Title:A"}}));
    Gate gate;
    CMainFrame::Options options;
    options.catalogue_dir = QString::fromStdString(dir);
    options.program_dir = QString::fromStdString(dir);
    // These engine stubs report success, except that create_indexs blocks on the gate, so a
    // rebuild stays running until the test opens it.
    options.engine.init_se = [](int) { return 0; };
    options.engine.create_indexs = [&gate](const char *, int) {
        std::unique_lock lock(gate.mutex);
        // The wait sleeps until the flag is set and re-checks it after each wake-up.
        gate.cv.wait(lock, [&] { return gate.open; });
        return 0;
    };
    options.engine.delete_indexs = [](const char *) { return 0; };
    auto frame = std::make_unique<CMainFrame>(nullptr, options);
    frame->show();
    frame->show_pane(qvx::shell::kPaneContents);
    auto *pane = qobject_cast<CDlgContent *>(frame->pane_window(qvx::shell::kPaneContents));
    QVERIFY(pane);
    // Once the catalogue is ready, the frame gives the pane its tree with the one category, First.
    QTRY_COMPARE_WITH_TIMEOUT(texts(pane->model()), QStringList{QStringLiteral("First")}, 10000);

    QSignalSpy finished(frame.get(), &CMainFrame::rebuild_finished);
    frame->request_keywords(); /* the index is not ready: a rebuild starts */
    // The rebuild is still running because create_indexs is blocked on the gate.
    QVERIFY(frame->rebuild_running());
    qvx_fs_package p = qvx_fs_open(pkg.c_str());
    // A new category folder is added to the package while the rebuild waits, so only a fresh tree
    // after the rebuild can show it.
    qvx_fs_file d = qvx_fs_mkdir(p, "/___cat/Second");
    qvx_fs_file_close(d);
    qvx_fs_close(p);
    // Opening the gate lets create_indexs return, which lets the rebuild finish.
    gate.set(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // After the rebuild the pane's tree is built again and picks up Second.
    QTRY_COMPARE_WITH_TIMEOUT(texts(pane->model()), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}),
                              10000);
    frame->request_close(qvx::shell::kCloseMarker);
}

// QTEST_MAIN creates the application object and runs every slot of ContentsPaneTest.
QTEST_MAIN(ContentsPaneTest)
#include "dlg_content_test.moc"
