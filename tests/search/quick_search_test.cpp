// The quick search of the main window, driven by the keyboard alone over
// two small sets indexed by the real engine: Ctrl+K, results as typed,
// arrows, Enter (also before the answer came), full-text rows with their
// snippets, a scope, Escape, and a text typed over.
#include "package_names.h"
#include "quick_fixture.h"
#include "quick_search_popup.h"
#include "resource_manager.h"
#include "temp_dir.h"

#include "qvx_se.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <cstdlib>

namespace {

qvx::test::TempDir *g_dir = nullptr;
// Paths of the two indexed packages, set by main before any slot runs; the slots build the
// expected qvfs: URLs from them and hide the C++ set by its path.
QString g_py, g_cpp;

} // namespace

// Each slot gets its own main window, built in init and deleted in cleanup, so rows, focus and
// popup state never carry over; QTest runs the slots in their declared order.
class QuickSearchTest : public QObject {
    Q_OBJECT
private:
    QMainWindow *window_ = nullptr;
    CQuickSearch *quick_ = nullptr;

    void type(const QString &text)
    {
        // Ctrl+K goes to the window, not the box: the shortcut must move the focus into the box,
        // which the next line waits for.
        QTest::keyClick(window_, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(quick_->box()->hasFocus());
        // One Backspace clears the whole old query only because it arrives selected after Ctrl+K;
        // without that the new text would be appended to the old one.
        QTest::keyClick(quick_->box(), Qt::Key_Backspace); /* the selected old text goes */
        QTest::keyClicks(quick_->box(), text);
    }
    // Reads the URL stored on a row under kRoleUrl; the row must exist, since item() gives null
    // past the end.
    QString row_url(int row) const { return quick_->list()->item(row)->data(CQuickSearch::kRoleUrl).toString(); }

private slots:
    void init()
    {
        window_ = new QMainWindow;
        window_->setCentralWidget(new QWidget);
        quick_ = CQuickSearch::install(window_);
        window_->resize(900, 600);
        window_->show();
        // The window must be active for the Ctrl+K key events and the focus checks in type(); the
        // slot fails here otherwise.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_));
    }
    void cleanup()
    {
        delete window_;
        window_ = nullptr;
    }

    void arrows_move_and_enter_opens_the_chosen_row()
    {
        QSignalSpy opened(quick_, &CQuickSearch::open_topic);
        type(QStringLiteral("join"));
        QTRY_VERIFY(quick_->list()->count() >= 6);
        QVERIFY(quick_->popup()->isVisible());
        QCOMPARE(quick_->list()->item(0)->text(), QStringLiteral("join"));
        QCOMPARE(quick_->list()->item(3)->text(), QStringLiteral("str.join"));
        QCOMPARE(quick_->list()->item(4)->text(), QStringLiteral("os.path.join"));
        QCOMPARE(quick_->list()->currentRow(), 0);
        // Four Downs from row 0 reach row 4, and one Up goes back to row 3, str.join; the keys go
        // to the box, which keeps the focus while the list's current row moves.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(quick_->box(), Qt::Key_Down);
        QTest::keyClick(quick_->box(), Qt::Key_Up);
        QCOMPARE(quick_->list()->currentRow(), 3);
        QVERIFY(quick_->box()->hasFocus());
        // Plain Enter emits open_topic with the row's URL and false as its second argument, then
        // hides the popup.
        QTest::keyClick(quick_->box(), Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(),
                 QStringLiteral("qvfs:") + g_py + QStringLiteral(":/library/stdtypes.html#str.join"));
        QCOMPARE(opened.at(0).at(1).toBool(), false);
        QVERIFY(!quick_->popup()->isVisible());
    }

    void enter_at_once_opens_the_first_row_when_it_comes()
    {
        QSignalSpy opened(quick_, &CQuickSearch::open_topic);
        // A misspelt name, with Shift+Enter pressed at once before any row can have come: the open
        // waits for the first row, the unique_ptr page, and Shift gives true as the second
        // argument where plain Enter gave false.
        type(QStringLiteral("unqiue_ptr"));
        QTest::keyClick(quick_->box(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(),
                 QStringLiteral("qvfs:") + g_cpp + QStringLiteral(":/memory/unique_ptr.html"));
        QCOMPARE(opened.at(0).at(1).toBool(), true);
    }

    void full_text_rows_follow_with_their_snippets()
    {
        type(QStringLiteral("splice"));
        QTRY_COMPARE(quick_->list()->count(), 2);
        // Full-text rows come before their snippets, so the bold marks are waited for on their own
        // before row 0's texts are checked.
        QTRY_VERIFY(
            quick_->list()->item(1)->data(CQuickSearch::kRoleSecond).toString().contains(QStringLiteral("<b>")));
        QCOMPARE(quick_->list()->item(0)->text(), QStringLiteral("Splicing howto"));
        // Row 0's side text begins with the name of the set it comes from.
        QVERIFY(quick_->list()->item(0)->data(CQuickSearch::kRoleSide).toString().startsWith(QStringLiteral("pydemo")));
        QVERIFY(
            quick_->list()->item(0)->data(CQuickSearch::kRoleSecond).toString().contains(QStringLiteral("<b>splice")));
    }

    void scope_escape_and_typing_over()
    {
        // The prefix before the colon limits the search to one set: every row must come from
        // cppdemo.qpk.
        type(QStringLiteral("cpp:push_back"));
        QTRY_VERIFY(quick_->list()->count() >= 2);
        for (int i = 0; i < quick_->list()->count(); ++i)
            QVERIFY2(row_url(i).contains(QStringLiteral("cppdemo.qpk")), qPrintable(row_url(i)));
        QTest::keyClick(quick_->box(), Qt::Key_Escape);
        QVERIFY(!quick_->popup()->isVisible());
        QTest::keyClick(quick_->box(), Qt::Key_Down); /* the list comes back */
        QVERIFY(quick_->popup()->isVisible());
        // Escape keeps the rows; Down shows the popup again and also moves the current row from 0
        // to 1.
        QCOMPARE(quick_->list()->currentRow(), 1);

        /* a text typed over an older one: only the newer answer shows */
        QSignalSpy shown(quick_, &CQuickSearch::results_shown);
        type(QStringLiteral("vectr"));
        // Waiting for results_shown first makes the check on row 0 compare the answer to "vectr",
        // not rows still shown from cpp:push_back.
        QTRY_VERIFY(!shown.isEmpty());
        QTRY_COMPARE(quick_->list()->item(0)->text(), QStringLiteral("std::vector"));
        // keyClicks appends without Ctrl+K, giving "vectrqqqq"; that text has no rows, and the
        // popup closes.
        QTest::keyClicks(quick_->box(), QStringLiteral("qqqq"));
        QTRY_COMPARE(quick_->list()->count(), 0);
        QVERIFY(!quick_->popup()->isVisible());
    }

    /* A set the catalogue leaves out (the manual of the language not in
     * use) gives neither keyword nor full-text rows; the others still do. */
    void a_left_out_set_is_not_searched()
    {
        QVERIFY(qvx::topics::set_hidden_packages({g_cpp.toStdString()}));
        // The guard clears the hidden list however the slot ends, an early return from a failed
        // QVERIFY included, so later slots search both sets.
        const auto shown_again = qScopeGuard([] { qvx::topics::set_hidden_packages({}); });
        QSignalSpy shown(quick_, &CQuickSearch::results_shown);
        type(QStringLiteral("push_back"));
        // results_shown fires twice: first with 0 keyword rows as its first argument, then with 0
        // full-text rows as its second.
        QTRY_COMPARE(shown.count(), 2); /* the keyword rows, then the full-text rows */
        QCOMPARE(shown.at(0).at(0).toInt(), 0);
        QCOMPARE(shown.at(1).at(1).toInt(), 0);
        QCOMPARE(quick_->list()->count(), 0);
        type(QStringLiteral("join"));
        QTRY_VERIFY(quick_->list()->count() >= 6);
        for (int i = 0; i < quick_->list()->count(); ++i)
            QVERIFY2(row_url(i).contains(QStringLiteral("pydemo.qpk")), qPrintable(row_url(i)));
    }

    /* The box and the rows speak the interface language: the built-in
     * texts, then each language file, switched while the list is shown. */
    void texts_follow_the_language()
    {
        const struct {
            const char *code; /* empty: the built-in texts */
            const char *placeholder;
            const char *exact;
            const char *full_text;
        } languages[] = {
            {"", "在所有文档中查找 (Ctrl+K)", "精确", "全文"},
            {"en", "Find in all documentation (Ctrl+K)", "exact", "full text"},
            {"ch", "在所有文件中尋找 (Ctrl+K)", "精確", "全文"},
        };
        const std::string bin = QCoreApplication::applicationDirPath().toStdString();
        // A language code loads that language file from the program directory; the empty code
        // reinstalls the built-in texts.
        auto install = [&bin](const char *code) {
            return *code ? InstallResourceManager(qvx::res::language_file_path(bin, code), true)
                         : InstallResourceManager({}, false);
        };
        // relocalise is called while the rows are shown, so their side texts must change without a
        // new search.
        type(QStringLiteral("join")); /* keyword rows: the exact one first */
        QTRY_VERIFY(quick_->list()->count() >= 6);
        for (const auto &l : languages) {
            QVERIFY(install(l.code));
            quick_->relocalise();
            QCOMPARE(quick_->box()->placeholderText(), QString::fromUtf8(l.placeholder));
            const QString side = quick_->list()->item(0)->data(CQuickSearch::kRoleSide).toString();
            QVERIFY2(side.endsWith(QString::fromUtf8(l.exact)), qPrintable(side));
        }
        type(QStringLiteral("splice")); /* full-text rows only */
        QTRY_COMPARE(quick_->list()->count(), 2);
        for (const auto &l : languages) {
            QVERIFY(install(l.code));
            quick_->relocalise();
            const QString side = quick_->list()->item(0)->data(CQuickSearch::kRoleSide).toString();
            QVERIFY2(side.endsWith(QString::fromUtf8(l.full_text)), qPrintable(side));
        }
    }
};

int main(int argc, char **argv)
{
    qvx::test::TempDir dir("quick-view");
    g_dir = &dir;
    // The store path is set before indexing, so create_indexs writes into the temporary directory,
    // which lives as a local of main for the whole run.
    setenv("QVX_INDEX_STORE", (dir.path() / "store").c_str(), 1);
    std::filesystem::create_directories(dir.path() / "store");
    const std::string py = (dir.path() / "pydemo.qpk").string(), cpp = (dir.path() / "cppdemo.qpk").string();
    // create_indexs returns 0 on success; any failure ends the run before the QApplication exists.
    if (!qvx::test::make_package(py, qvx::test::pydemo_files()) ||
        !qvx::test::make_package(cpp, qvx::test::cppdemo_files()) || create_indexs(py.c_str(), 1) != 0 ||
        create_indexs(cpp.c_str(), 1) != 0) {
        std::fprintf(stderr, "quick_search_test: cannot make the indexed sets\n");
        return 1;
    }
    g_py = QString::fromStdString(py);
    g_cpp = QString::fromStdString(cpp);
    // The QApplication is made only after both sets are built and indexed.
    QApplication app(argc, argv);
    QuickSearchTest test;
    const int status = QTest::qExec(&test, argc, argv);
    // The engine is released after the last slot and before dir, which holds the store, is
    // destroyed at the end of main.
    release_se();
    return status;
}

#include "quick_search_test.moc"
