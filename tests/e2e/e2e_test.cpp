// The whole viewer as a user meets it, headless: the program built in this
// process over the real search engine, the real protocol handler, the page
// viewer and the documentation packages of the program directory, each
// case a user story:
//
//  - the first start builds the index behind progress dialog 207;
//  - a node of the contents tree opens its topic;
//  - the keyword pane finds a keyword as it is typed, Enter opens it;
//  - full-text searches in Chinese and in English list results, and the
//    first result opens with the query's words marked;
//  - a PDF topic shows in the page viewer;
//  - a favorite is saved and is there again after a restart, which finds
//    the index current;
//  - the language goes to English and back;
//  - documentation imported with `qpk import` (Debian's python3-doc) is
//    indexed at the next start and its keyword opens the page at its anchor.
//
// One scratch folder holds everything the program writes: the catalogue
// (links to the program directory's packages, "qpk.list"), the index
// store, the settings, the runtime and temporary folders.
#include "control_fixture.h"
#include "run_js.h"
#include "scratch_env.h"
#include "viewer_start.h"

#include "contents_model.h"
#include "dlg_content.h"
#include "dlg_index.h"
#include "dlg_search.h"
#include "favor_tree_ctrl.h"
#include "frame_ids.h"
#include "main_frame.h"
#include "main_list_box.h"
#include "page_document_host.h"
#include "pane_favor.h"
#include "pane_result.h"
#include "qvx_app.h"
#include "qvx_doc.h"
#include "qvx_page.h"
#include "qvx_view.h"
#include "qvx_view_search.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QTreeView>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QtTest>

using namespace qvx::shell;

namespace {

constexpr int kTimeout = 30000;
/* The whole first index of the program directory's packages. */
constexpr int kRebuildTimeout = 120000;

const QString kPythonDocs = QStringLiteral("/usr/share/doc/python3-doc/html");

/* Types `text` into `widget` as a user does: keys for ASCII characters,
 * the input method's commit for the others. */
void type_text(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

/* What `script` gives in the page of `view`, as text. */
QString run_script(CQVXView *view, const QString &script)
{
    return qvx::test::run_js(view->page(), script, kTimeout).toString();
}

QString page_text(CQVXView *view)
{
    return run_script(view, QStringLiteral("document.body ? document.body.innerText : ''"));
}

/* The texts of the words marked in the page, joined by "|". */
QString marked_words(CQVXView *view)
{
    return run_script(view,
                      QStringLiteral("Array.from(document.querySelectorAll('mark.qvx-hit'))"
                                     ".map(function(m){return m.textContent;}).join('|')"));
}

/* The first node of `model` below `parent` whose URL is `url`. */
QModelIndex find_url(const QAbstractItemModel *model, const QString &url, const QModelIndex &parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(CContentsModel::kUrlRole).toString() == url)
            return index;
        if (const QModelIndex below = find_url(model, url, index); below.isValid())
            return below;
    }
    return {};
}

QStringList menu_titles(QMainWindow *window)
{
    QStringList titles;
    for (QAction *a : window->menuBar()->actions())
        titles.append(a->text());
    return titles;
}

QStringList pane_titles(CMainFrame *frame)
{
    QStringList titles;
    for (int id : kPaneIds)
        titles.append(frame->pane(id)->windowTitle());
    return titles;
}

/* The list of results the search window shows. */
CMainListBox *shown_results(CQVXViewSearch *search)
{
    for (int g = 0; g < CQVXViewSearch::kGroups; ++g)
        if (search->result_list(g) && search->result_list(g)->isVisible())
            return search->result_list(g);
    return nullptr;
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    static void initMain() { register_url_schemes(); }
    void initTestCase();
    void cleanupTestCase();

    void firstStartBuildsTheIndexBehindTheProgressDialog();
    void contentsTreeOpensATopic();
    void keywordPaneFindsAsYouTypeAndOpens();
    void fullTextSearchShowsResultsAndOpensAPage_data();
    void fullTextSearchShowsResultsAndOpensAPage();
    void pdfTopicShowsInThePageViewer();
    void favoriteSurvivesARestart();
    void languageToEnglishAndBack();
    void importedPythonDocsFindAKeywordAtItsAnchor();

private:
    void start();
    void restart();
    CMainFrame *frame() const { return app_ ? app_->main_frame() : nullptr; }
    /* Waits until the active topic window shows `url` with `title`. */
    bool shows_topic(const QString &url, const QString &title);
    /* Locate (32869) on the active topic selects the contents node of
     * `url` (without its anchor). */
    bool locates(const QString &url);
    bool in_contents(const QString &url);
    bool shows_manual(const QString &manual, const QString &other);

    std::unique_ptr<ScratchEnv> env_;
    QString catalogue_dir_;
    std::unique_ptr<CQVXApp> app_;
};

void EndToEndTest::initTestCase()
{
    const QString bin = QCoreApplication::applicationDirPath();
    for (const char *package : {"vx.qpk", "vx-en.qpk", "klt.qpk", "Qbench.qpk"})
        QVERIFY2(QFileInfo::exists(bin + u'/' + QLatin1String(package)), package);
    env_ = std::make_unique<ScratchEnv>();
    const QString root = QString::fromStdString(env_->root());
    env_->set("XDG_DATA_HOME", env_->root() + "/data");
    env_->set("XDG_CACHE_HOME", env_->root() + "/cache");
    /* the packages, their list and the index store side by side, as in
     * the program directory */
    catalogue_dir_ = root + QStringLiteral("/packages");
    env_->set("QVX_INDEX_STORE", catalogue_dir_.toStdString());
    QVERIFY(QDir().mkpath(catalogue_dir_));
    for (const QString &name :
         QDir(bin).entryList({QStringLiteral("*.qpk"), QStringLiteral("*.qpk.mounts")}, QDir::Files))
        QVERIFY(QFile::link(bin + u'/' + name, catalogue_dir_ + u'/' + name));
}

void EndToEndTest::cleanupTestCase()
{
    if (frame())
        frame()->request_close(kCloseMarker);
    app_.reset();
    env_.reset();
}

void EndToEndTest::start()
{
    /* the real search engine */
    app_ = qvx::test::start_viewer({QCoreApplication::applicationFilePath()}, qvx::test::quiet_start(catalogue_dir_));
    QVERIFY(app_);
    QVERIFY(frame());
    frame()->resize(1180, 780);
    QTRY_VERIFY_WITH_TIMEOUT(frame()->catalogue_ready(), kTimeout);
}

void EndToEndTest::restart()
{
    if (frame())
        frame()->request_close(kCloseMarker);
    app_.reset();
    start();
}

bool EndToEndTest::locates(const QString &url)
{
    if (!frame()->run_command(kCmdContentsPane))
        return false;
    auto *contents = qobject_cast<CDlgContent *>(frame()->pane_window(kPaneContents));
    if (!contents)
        return false;
    if (!QTest::qWaitFor([contents] { return !contents->building() && contents->model()->rowCount() > 0; }, kTimeout))
        return false;
    contents->tree_view()->setCurrentIndex(QModelIndex());
    if (!frame()->run_command(kCmdLocateInContents))
        return false;
    const QString wanted = url.section(u'#', 0, 0);
    const QString got = contents->tree_view()->currentIndex().data(CContentsModel::kUrlRole).toString();
    if (got != wanted)
        qWarning("located \"%s\", not \"%s\"", qPrintable(got), qPrintable(wanted));
    return got == wanted;
}

/* Whether the contents tree holds the page of `url` (a hit may lie
 * outside it, as the manual's tip pages do). */
bool EndToEndTest::in_contents(const QString &url)
{
    if (!frame()->run_command(kCmdContentsPane))
        return false;
    auto *contents = qobject_cast<CDlgContent *>(frame()->pane_window(kPaneContents));
    if (!contents ||
        !QTest::qWaitFor([contents] { return !contents->building() && contents->model()->rowCount() > 0; }, kTimeout))
        return false;
    QAbstractItemModel *model = contents->model();
    return !model
                ->match(model->index(0, 0), CContentsModel::kUrlRole, url.section(u'#', 0, 0), 1,
                        Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap)
                .isEmpty();
}

bool EndToEndTest::shows_topic(const QString &url, const QString &title)
{
    const auto shown = [&] {
        CQVXView *view = frame()->active_view();
        return view && view->document_url() == url && view->document()->title() == title;
    };
    if (QTest::qWaitFor(shown, kTimeout))
        return true;
    CQVXView *view = frame()->active_view();
    qWarning("shows %s \"%s\"", view ? qPrintable(view->document_url()) : "no topic window",
             view ? qPrintable(view->document()->title()) : "");
    return false;
}

/* ---------------------------------------------------------------- first start */

/* Nothing is indexed yet: the keyword pane asks for the index, the window
 * goes disabled behind dialog 207, which names the packages; the engine
 * indexes every package, then the dialog goes, the list of packages and
 * the index are on the disk and the pane lists the manual's keywords. */
void EndToEndTest::firstStartBuildsTheIndexBehindTheProgressDialog()
{
    QElapsedTimer clock;
    clock.start();
    start();
    CMainFrame *f = frame();
    QVERIFY(f);
    QVERIFY(!f->catalogue()->index_ready());
    QVERIFY(!f->catalogue()->entries().empty());
    for (const auto &entry : f->catalogue()->entries())
        QCOMPARE(entry->status, kStatusIndex);
    QCOMPARE(f->home_url(), QString::fromUtf8(kHomeUrl));
    QVERIFY(shows_topic(QString::fromUtf8(kHomeUrl), QStringLiteral("Orkan-VX 用户手册")));

    QSignalSpy finished(f, &CMainFrame::rebuild_finished);
    QVERIFY(f->run_command(kCmdIndexPane));
    auto *index = qobject_cast<CDlgIndex *>(f->pane_window(kPaneIndex));
    QVERIFY(index);
    QSignalSpy filled(index, &CDlgIndex::keywords_filled);
    QVERIFY(f->rebuild_running());
    QWidget *dialog = f->progress_dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->objectName(), QStringLiteral("dlg_207"));
    QVERIFY(!f->isEnabled());
    const QString named = dialog->findChild<QLabel *>(QStringLiteral("progress_package"))->text();
    QVERIFY2(named.contains(QStringLiteral("vx.qpk")) && named.contains(QStringLiteral("Qbench.qpk")),
             qPrintable(named));

    QVERIFY(finished.wait(kRebuildTimeout));
    QVERIFY(!dialog->isVisible());
    QVERIFY(f->isEnabled());
    QVERIFY(f->catalogue()->index_ready());
    QFile list(catalogue_dir_ + QStringLiteral("/qpk.list"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray lines = list.readAll();
    for (const auto &entry : f->catalogue()->entries())
        QVERIFY2(lines.contains('"' + QByteArray::fromStdString(entry->name) + "\"\""), entry->name.c_str());
    QVERIFY(QFileInfo::exists(catalogue_dir_ + QStringLiteral("/index_db.dat")));

    QVERIFY(filled.count() > 0 || filled.wait(kTimeout));
    QVERIFY(filled.last().value(0).toInt() > 0);
    QVERIFY(index->model().keywords().find_prefix(QStringLiteral("收藏夹")) >= 0);
    qInfo("first start with its index: %lld ms", static_cast<long long>(clock.elapsed()));
}

/* ---------------------------------------------------------------- contents */

/* A click on a page of the manual's tree opens it in the topic window. */
void EndToEndTest::contentsTreeOpensATopic()
{
    QVERIFY(frame());
    const QString url = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/keyword.htm");
    QVERIFY(frame()->run_command(kCmdContentsPane));
    auto *contents = qobject_cast<CDlgContent *>(frame()->pane_window(kPaneContents));
    QVERIFY(contents);
    QTRY_VERIFY_WITH_TIMEOUT(contents->model()->rowCount() > 0 && !contents->building(), kTimeout);
    const QModelIndex node = find_url(contents->model(), url);
    QVERIFY(node.isValid());
    QCOMPARE(node.data().toString(), QStringLiteral("关键字索引"));
    QTreeView *tree = contents->tree_view();
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
        tree->expand(up);
    tree->scrollTo(node);
    QTRY_VERIFY(tree->visualRect(node).isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
    QVERIFY(shows_topic(url, QStringLiteral("关键字索引")));
    QTRY_VERIFY_WITH_TIMEOUT(page_text(frame()->active_view()).contains(QStringLiteral("关键字")), kTimeout);
    QVERIFY(locates(url));
}

/* ---------------------------------------------------------------- keywords */

/* Typing selects the keyword without looking it up; Enter looks it up and
 * its one topic opens, listed in the results pane. */
void EndToEndTest::keywordPaneFindsAsYouTypeAndOpens()
{
    QVERIFY(frame());
    /* the package by its catalogue name, never the path it was indexed from */
    const QString url = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/favorites.htm");
    frame()->show();
    QVERIFY(frame()->run_command(kCmdIndexPane));
    auto *index = qobject_cast<CDlgIndex *>(frame()->pane_window(kPaneIndex));
    QVERIFY(index);
    QTRY_VERIFY_WITH_TIMEOUT(index->model().rowCount() > 0 && !index->busy(), kTimeout);
    QSignalSpy finished(index, &CDlgIndex::lookup_finished);
    index->find_box()->clear();
    type_text(index->find_box(), QStringLiteral("帮助收藏"));
    QCOMPARE(index->selected_keyword(), QStringLiteral("帮助收藏夹"));
    QCOMPARE(finished.count(), 0);

    /* Lookups end in the order they start: had typing started one, it
     * would end first, with the one Enter starts still running. */
    QTest::keyClick(index->find_box(), Qt::Key_Return);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!index->busy());
    auto *results = qobject_cast<CPaneResult *>(frame()->pane_window(kPaneResults));
    QVERIFY(results);
    QCOMPARE(results->list()->topLevelItemCount(), 1);
    QCOMPARE(results->list()->topLevelItem(0)->text(0), QStringLiteral("帮助收藏夹"));
    QCOMPARE(results->url_of_row(0), url);
    QVERIFY(shows_topic(url, QStringLiteral("帮助收藏夹")));
    QTRY_VERIFY_WITH_TIMEOUT(page_text(frame()->active_view()).contains(QStringLiteral("收藏夹")), kTimeout);
    QVERIFY(locates(url));

    /* the same keyword as the command channel asks it */
    QVERIFY(frame()->run_command(kCmdIndexPane));
    frame()->open_topic(QString::fromUtf8(kHomeUrl), true);
    frame()->keyword_lookup(QStringLiteral("帮助收藏夹"));
    QVERIFY(finished.wait(kTimeout));
    QVERIFY(shows_topic(url, QStringLiteral("帮助收藏夹")));
    QVERIFY(locates(url));
}

/* ---------------------------------------------------------------- full-text search */

void EndToEndTest::fullTextSearchShowsResultsAndOpensAPage_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("package");   /* where the results lie */
    QTest::addColumn<QString>("word");      /* marked in the page opened */
    QTest::addColumn<unsigned>("language"); /* of the interface: its manual is searched */
    QTest::newRow("Chinese") << QStringLiteral("全文 搜索") << QStringLiteral("qvfs:vx.qpk:/") << QStringLiteral("搜索")
                             << unsigned(kLangSimplifiedChinese);
    QTest::newRow("English") << QStringLiteral("search results") << QStringLiteral("qvfs:vx-en.qpk:/")
                             << QStringLiteral("search") << unsigned(kLangEnglish);
}

/* The query typed into the search window's box and Enter: the results are
 * listed, all from the manual of the interface's language; Enter on the
 * first opens it in a topic window, with the query's words marked. */
void EndToEndTest::fullTextSearchShowsResultsAndOpensAPage()
{
    QFETCH(QString, query);
    QFETCH(QString, package);
    QFETCH(QString, word);
    QFETCH(unsigned, language);
    QVERIFY(frame());
    frame()->set_language(language, false);
    const auto back = qScopeGuard([this] { frame()->set_language(kLangSimplifiedChinese, false); });
    QVERIFY(frame()->run_command(kCmdSearchWindow));
    CQVXViewSearch *search = frame()->active_search_view();
    QVERIFY(search);
    auto *box = search->pane()->findChild<QComboBox *>(QStringLiteral("ctl_1005"));
    QVERIFY(box && box->lineEdit());
    QSignalSpy shown(search, &CQVXViewSearch::results_shown);
    box->lineEdit()->clear();
    type_text(box->lineEdit(), query);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QVERIFY(shown.wait(kTimeout));
    QCOMPARE(search->state(), CQVXViewSearch::kShown);
    QCOMPARE(search->search_text(), query);
    QVERIFY(search->hit_count() > 0);
    CMainListBox *list = shown_results(search);
    QVERIFY(list);
    QVERIFY(list->count() > 0);
    /* the package by its catalogue name, never the path it was indexed from;
     * the other language's manual is not among the results */
    QVERIFY2(list->item(0)->url.startsWith(package), qPrintable(list->item(0)->url));
    /* the first hit the contents hold: opened, then located */
    int row = 0;
    while (row < list->count() && !in_contents(list->item(row)->url))
        ++row;
    QVERIFY2(row < list->count(), "no hit is in the contents");
    const SearchResultItem first = *list->item(row);
    const QString other = package == QStringLiteral("qvfs:vx.qpk:/") ? QStringLiteral("qvfs:vx-en.qpk:/")
                                                                     : QStringLiteral("qvfs:vx.qpk:/");
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(!list->item(row)->url.startsWith(other), qPrintable(list->item(row)->url));
    QVERIFY(!first.title.isEmpty());

    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(shows_topic(first.url, first.title));
    QTRY_VERIFY_WITH_TIMEOUT(page_text(frame()->active_view()).contains(word, Qt::CaseInsensitive), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(marked_words(frame()->active_view()).contains(word, Qt::CaseInsensitive), kTimeout);
    QVERIFY(locates(first.url));
}

/* ---------------------------------------------------------------- page viewer */

/* The workbench's tutorial opens in the page viewer: several pages, the
 * first drawn. */
void EndToEndTest::pdfTopicShowsInThePageViewer()
{
    QVERIFY(frame());
    if (!app_->page_documents())
        QSKIP("the page viewer or its renderer is not built beside the program");
    const QString url = QString::fromUtf8(kOtherCompanionHomeUrl);
    QVERIFY(url.endsWith(QStringLiteral(".pdf")));
    frame()->show();
    QVERIFY(frame()->open_topic(url, true));
    CQVXView *view = frame()->active_view();
    QVERIFY(view);
    auto *host = view->findChild<CPageDocumentHost *>();
    QVERIFY(host);
    QTRY_VERIFY_WITH_TIMEOUT(host->has_document(), kTimeout);
    QVERIFY(host->isVisible());
    QCOMPARE(view->document_url(), url);
    QComboBox *pages = pgxtest::page_box(host);
    QVERIFY(pages);
    QVERIFY2(pages->count() > 1, qPrintable(QString::number(pages->count())));
    QCOMPARE(pages->currentText(), QStringLiteral("1/%1").arg(pages->count()));
    QTRY_VERIFY_WITH_TIMEOUT(pgxtest::shows_something(pgxtest::renderer_window(host)), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view->document()->title().isEmpty(), kTimeout);
}

/* ---------------------------------------------------------------- favorites */

/* The topic shown is added to the favorites; after a restart over the same
 * settings it is there, a click opens it, and the index is found current
 * (no rebuild, no dialog). */
void EndToEndTest::favoriteSurvivesARestart()
{
    QVERIFY(frame());
    const QString url = QStringLiteral("qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/search.htm");
    QVERIFY(frame()->open_topic(url));
    QVERIFY(shows_topic(url, QStringLiteral("全文搜索")));
    QVERIFY(frame()->run_command(kCmdAddTopicToFavorites));
    CFavorTreeCtrl *tree = frame()->favorites_pane()->tree();
    QCOMPARE(tree->topics_root()->childCount(), 1);
    QCOMPARE(tree->topics_root()->child(0)->text(0), QStringLiteral("全文搜索"));

    restart();
    CMainFrame *f = frame();
    QVERIFY(f);
    for (const auto &entry : f->catalogue()->entries())
        QCOMPARE(entry->status, kStatusCurrent);
    tree = f->favorites_pane()->tree();
    QCOMPARE(tree->topics_root()->childCount(), 1);
    QTreeWidgetItem *saved = tree->topics_root()->child(0);
    QCOMPARE(saved->text(0), QStringLiteral("全文搜索"));
    QCOMPARE(tree->value_of(saved), url);

    f->show_pane(kPaneFavorites);
    QTRY_VERIFY(tree->isVisible());
    tree->expandAll();
    const QRect row = tree->visualItemRect(saved);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 4, row.center().y()));
    QVERIFY(shows_topic(url, QStringLiteral("全文搜索")));

    /* the keyword pane comes up without a rebuild */
    QVERIFY(f->run_command(kCmdIndexPane));
    QVERIFY(!f->rebuild_running());
    QVERIFY(!f->progress_dialog() || !f->progress_dialog()->isVisible());
    auto *index = qobject_cast<CDlgIndex *>(f->pane_window(kPaneIndex));
    QVERIFY(index);
    QTRY_VERIFY_WITH_TIMEOUT(index->model().rowCount() > 0, kTimeout);
}

/* ---------------------------------------------------------------- language */

/* The contents show the manual of the interface's language: `manual` and
 * not `other`. */
bool EndToEndTest::shows_manual(const QString &manual, const QString &other)
{
    const QString page = QStringLiteral(":/Orkan-VX/Orkan-VX_um/favorites.htm");
    auto *contents = qobject_cast<CDlgContent *>(frame()->pane_window(kPaneContents));
    if (!contents)
        return false;
    const auto state = [&] {
        return QStringLiteral("%1%2%3")
            .arg(contents->building() ? "building " : "")
            .arg(find_url(contents->model(), QStringLiteral("qvfs:") + manual + page).isValid() ? "" : "no manual ")
            .arg(find_url(contents->model(), QStringLiteral("qvfs:") + other + page).isValid() ? "other manual" : "");
    };
    if (QTest::qWaitFor([&] { return state().isEmpty(); }, kTimeout))
        return true;
    qWarning("contents: %s", qPrintable(state()));
    return false;
}

void EndToEndTest::languageToEnglishAndBack()
{
    QVERIFY(frame());
    CMainFrame *f = frame();
    f->set_language(kLangSimplifiedChinese);
    QVERIFY(f->run_command(kCmdContentsPane));
    QVERIFY(shows_manual(QStringLiteral("vx.qpk"), QStringLiteral("vx-en.qpk")));
    if (!f->pane_window(kPaneIndex))
        QVERIFY(f->run_command(kCmdIndexPane));
    auto *index = qobject_cast<CDlgIndex *>(f->pane_window(kPaneIndex));
    QVERIFY(index);
    /* the keyword list holds the keywords of the interface language's
     * manual: one that only the other manual holds is not listed */
    const QString chinese_only = QStringLiteral("收藏夹"), english_only = QStringLiteral("add link to favorites");
    const auto lists = [index](const QString &present, const QString &absent) {
        const auto state = [&] {
            return !index->busy() && index->model().keywords().find_exact(present) >= 0 &&
                index->model().keywords().find_exact(absent) < 0;
        };
        if (QTest::qWaitFor(state, kTimeout))
            return true;
        qWarning("keywords: %s listed %d, %s listed %d", qPrintable(present),
                 index->model().keywords().find_exact(present) >= 0, qPrintable(absent),
                 index->model().keywords().find_exact(absent) >= 0);
        return false;
    };
    QVERIFY(lists(chinese_only, english_only));
    const QStringList chinese_panes = pane_titles(f);
    QCOMPARE(menu_titles(f).value(0), QStringLiteral("文件(&F)"));
    QCOMPARE(chinese_panes.value(1), QStringLiteral("索引"));
    QVERIFY(f->run_command(kCmdSearchWindow));
    CQVXViewSearch *search = f->active_search_view();
    QVERIFY(search);

    QVERIFY(f->run_command(kCmdLanguageEnglish));
    QCOMPARE(f->language(), unsigned(kLangEnglish));
    QCOMPARE(menu_titles(f).value(0), QStringLiteral("&File"));
    QCOMPARE(pane_titles(f), (QStringList{"Contents", "Index", "Help Favorites", "Index Results"}));
    QCOMPARE(search->document()->title(), QStringLiteral("Search"));
    QCOMPARE(f->favorites_pane()->tree()->topics_root()->text(0), QStringLiteral("Help Topics"));
    QVERIFY(shows_manual(QStringLiteral("vx-en.qpk"), QStringLiteral("vx.qpk")));
    QVERIFY(lists(english_only, chinese_only));

    QVERIFY(f->run_command(kCmdLanguageSimplified));
    QCOMPARE(f->language(), unsigned(kLangSimplifiedChinese));
    QCOMPARE(menu_titles(f).value(0), QStringLiteral("文件(&F)"));
    QCOMPARE(pane_titles(f), chinese_panes);
    QCOMPARE(search->document()->title(), QStringLiteral("搜索"));
    QVERIFY(shows_manual(QStringLiteral("vx.qpk"), QStringLiteral("vx-en.qpk")));
    QVERIFY(lists(chinese_only, english_only));
}

/* ---------------------------------------------------------------- imported documentation */

/* python3-doc packed by `qpk import` beside the other packages: the next
 * start indexes it alone, and the keyword "os.path.join" typed into the
 * keyword pane opens the page at the function's anchor. */
void EndToEndTest::importedPythonDocsFindAKeywordAtItsAnchor()
{
    if (!QFileInfo::exists(kPythonDocs + QStringLiteral("/objects.inv")))
        QSKIP("python3-doc is not installed");
    QVERIFY(frame());
    QElapsedTimer clock;
    clock.start();
    const QString package = catalogue_dir_ + QStringLiteral("/python3.qpk");
    QProcess qpk;
    qpk.start(QCoreApplication::applicationDirPath() + QStringLiteral("/qpk"),
              {QStringLiteral("import"), QStringLiteral("-q"), kPythonDocs, package});
    QVERIFY(qpk.waitForFinished(120000));
    QVERIFY2(qpk.exitStatus() == QProcess::NormalExit && qpk.exitCode() == 0, qpk.readAllStandardError().constData());
    const qint64 imported = clock.elapsed();

    restart();
    CMainFrame *f = frame();
    QVERIFY(f);
    int to_index = 0;
    for (const auto &entry : f->catalogue()->entries())
        if (entry->status == kStatusIndex) {
            ++to_index;
            QVERIFY2(QString::fromStdString(entry->name).endsWith(QStringLiteral("python3.qpk")), entry->name.c_str());
        }
    QCOMPARE(to_index, 1);

    QSignalSpy finished(f, &CMainFrame::rebuild_finished);
    QVERIFY(f->run_command(kCmdIndexPane));
    QVERIFY(f->rebuild_running());
    QVERIFY(finished.wait(240000));
    const qint64 indexed = clock.elapsed();
    auto *index = qobject_cast<CDlgIndex *>(f->pane_window(kPaneIndex));
    QVERIFY(index);
    QTRY_VERIFY_WITH_TIMEOUT(
        index->model().keywords().find_prefix(QStringLiteral("os.path.join")) >= 0 && !index->busy(), kTimeout);

    QSignalSpy looked_up(index, &CDlgIndex::lookup_finished);
    index->find_box()->clear();
    type_text(index->find_box(), QStringLiteral("os.path.join"));
    QCOMPARE(index->selected_keyword(), QStringLiteral("os.path.join"));
    QTest::keyClick(index->find_box(), Qt::Key_Return);
    QVERIFY(looked_up.wait(kTimeout));
    auto *results = qobject_cast<CPaneResult *>(f->pane_window(kPaneResults));
    QVERIFY(results && results->list()->topLevelItemCount() >= 1);
    const QString hit = results->url_of_row(0);
    QVERIFY2(hit.endsWith(QStringLiteral("library/os.path.html#os.path.join")), qPrintable(hit));
    /* the page's title and where it is filed, from its metadata */
    QVERIFY(results->list()->topLevelItem(0)->text(0).startsWith(QStringLiteral("os.path")));
    QVERIFY2(results->list()->topLevelItem(0)->text(1).startsWith(QStringLiteral("python3.qpk: ")),
             qPrintable(results->list()->topLevelItem(0)->text(1)));
    QTRY_VERIFY_WITH_TIMEOUT(
        f->active_view() &&
            f->active_view()->document_url().endsWith(QStringLiteral("library/os.path.html#os.path.join")),
        kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(page_text(f->active_view()).contains(QStringLiteral("os.path.join")), kTimeout);
    /* the page is scrolled to the function */
    QTRY_VERIFY_WITH_TIMEOUT(run_script(f->active_view(), QStringLiteral("String(window.scrollY > 0)")) == "true",
                             kTimeout);
    qInfo("python3-doc: imported in %lld ms, indexed by %lld ms, found by %lld ms", static_cast<long long>(imported),
          static_cast<long long>(indexed), static_cast<long long>(clock.elapsed()));
}

QTEST_MAIN(EndToEndTest)
#include "e2e_test.moc"
