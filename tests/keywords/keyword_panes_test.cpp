/* The keyword index pane and the index results pane, headless: the keyword
 * list in reversed engine order, find as you type, lookups (Enter, the
 * user's selection, from outside with filter codes), the Label filter, the
 * no-hit page fetched through the protocol handler, the results pane's
 * fill and clicks, and bad input (255-byte and empty keywords, 1,000 hits).
 *
 * The lookups run against a package indexed by the real search engine in a
 * private index store; a stand-in engine gives the cases the engine would
 * not produce (its order, odd keywords, many hits). */
#include "dlg_index.h"
#include "dlg_index_lookup.h"
#include "keyword_model.h"
#include "package_names.h"
#include "pane_result.h"
#include "protocol_bridge.h"
#include "qvfs_address.h"
#include "scratch_env.h"

#include <qvx_se.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <QHeaderView>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

using qvx::search::EngineHit;
using qvx::search::KeywordEngine;
using qvx::search::KeywordList;

Q_DECLARE_METATYPE(QList<IndexHit>)

namespace {

constexpr int kTimeout = 15000;

std::string meta(const std::string &title, const std::string &label, const std::string &keywords)
{
    return "Title:" + title + "\r\nLabel:" + label + "\r\nKeywords:" + keywords + "\r\n";
}

/* A stand-in engine: the keyword array as given, hits by keyword. */
struct StubEngine {
    std::vector<std::string> keywords;
    std::map<std::string, std::vector<EngineHit>> hits;
    std::shared_ptr<std::atomic<int>> searches = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

    KeywordEngine engine() const
    {
        KeywordEngine e;
        e.all_keywords = [k = keywords] { return k; };
        e.index_search = [h = hits, n = searches, asked = asked](const std::string &word) {
            ++*n;
            asked->push_back(word);
            auto it = h.find(word);
            return it == h.end() ? std::vector<EngineHit>() : it->second;
        };
        return e;
    }
};

QStringList shown(const CDlgIndex &pane)
{
    QStringList out;
    for (int i = 0; i < pane.model().keywords().size(); ++i)
        out.append(pane.model().keywords().at(i));
    return out;
}

QStringList filter_entries(const CDlgIndex &pane)
{
    QStringList out;
    for (int i = 0; i < pane.filter_box()->count(); ++i)
        out.append(pane.filter_box()->itemText(i));
    return out;
}

} // namespace

class KeywordPanesTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { register_url_schemes(); }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void reversedFill();
    void leftOutPackageGivesNoKeywords();
    void prefixSearchMatchesAScan();
    void findAsYouTypeThenEnter();
    void userSelectionLooksUp();
    void outsideLookup_data();
    void outsideLookup();
    void outsideLookupWaitsForTheList();
    void outsideSplit_data();
    void outsideSplit();
    void outsideCppNames_data();
    void outsideCppNames();
    void labelFilter_data();
    void labelFilter();
    void locationsFromTheCategoryTree();
    void noHitOpensTheTipPage();
    void resultsPaneFillAndClicks();
    void badInput();

private:
    /* A pane filled from `engine` with the test package's filter names. */
    std::unique_ptr<CDlgIndex> pane(KeywordEngine engine);

    std::unique_ptr<ScratchEnv> env_;
    std::string package_;
};

void KeywordPanesTest::initTestCase()
{
    qRegisterMetaType<QList<IndexHit>>();
    env_ = std::make_unique<ScratchEnv>();
    env_->set("QVX_INDEX_STORE", env_->root() + "/store");
    package_ = env_->root() + "/kw.qpk";
    QVERIFY(
        make_package(package_,
                     {
                         {"/t/pwm8051.htm", "<html><head><title>p</title></head><body>PWM on the 8051</body></html>"},
                         {"/t/pwm8051.htm.meta", meta("PWM of the 8051", "8051;C51", "PWM;Timer")},
                         {"/t/pwmarm.htm", "<html><head><title>p</title></head><body>PWM on ARM7</body></html>"},
                         {"/t/pwmarm.htm.meta", meta("PWM of the LPC2000", "ARM7;LPC2000", "PWM;ARM")},
                         {"/t/uart.htm", "<html><head><title>u</title></head><body>UART</body></html>"},
                         {"/t/uart.htm.meta", meta("UART basics", "ARM9", "UART;pwm_init")},
                         {"/___cat/Chips/8051/describ", "/t/pwm8051.htm\r\n"},
                         {"/___cat/Chips/ARM/describ", "/t/pwmarm.htm\n"},
                         {"/___cat/describ", "/t/uart.htm\n"},
                     }));
    QCOMPARE(init_se(0), 0);
    QCOMPARE(create_indexs(package_.c_str(), 1), 0);
}

void KeywordPanesTest::cleanupTestCase()
{
    release_se();
    env_.reset();
}

std::unique_ptr<CDlgIndex> KeywordPanesTest::pane(KeywordEngine engine)
{
    auto p = std::make_unique<CDlgIndex>(std::move(engine), QCoreApplication::applicationDirPath());
    p->resize(250, 500);
    QSignalSpy filled(p.get(), &CDlgIndex::keywords_filled);
    p->refill_keywords({package_});
    if (!filled.wait(kTimeout))
        qWarning("the keyword list was not filled");
    return p;
}

/* The engine's k1, k2, k3 are listed k3, k2, k1; the real engine's
 * descending list reads ascending; the filter box starts with "(全部集合)"
 * and lists the Label pieces of the package's topics. */
void KeywordPanesTest::reversedFill()
{
    StubEngine stub;
    stub.keywords = {"k1", "k2", "k3"};
    auto p = pane(stub.engine());
    QCOMPARE(shown(*p), (QStringList{"k3", "k2", "k1"}));
    QCOMPARE(p->list()->model()->rowCount(), 3);
    QCOMPARE(p->list()->model()->index(0, 0).data().toString(), QStringLiteral("k3"));

    auto real = pane(KeywordEngine::search_engine());
    const QStringList words = shown(*real);
    for (const char *w : {"ARM", "PWM", "pwm_init", "Timer", "UART"})
        QVERIFY2(words.contains(QString::fromUtf8(w)), w);
    QStringList folded;
    for (const QString &w : words)
        folded.append(w.toCaseFolded());
    QStringList sorted = folded;
    sorted.sort();
    QCOMPARE(folded, sorted);
    QCOMPARE(filter_entries(*real),
             (QStringList{QStringLiteral("(全部集合)"), "8051", "ARM7", "ARM9", "C51", "LPC2000"}));

    /* a refill replaces the list */
    QSignalSpy filled(p.get(), &CDlgIndex::keywords_filled);
    p->refill_keywords({});
    QVERIFY(filled.wait(kTimeout));
    QCOMPARE(shown(*p), (QStringList{"k3", "k2", "k1"}));
    QCOMPARE(filter_entries(*p), QStringList{QStringLiteral("(全部集合)")});
}

/* A package the panes leave out (the manual of the language not in use)
 * gives none of its own keywords to the list, while a keyword another
 * package shares stays; a refill after it is shown again lists them
 * again. The list is built from the packages shown, so the count is that
 * of the shown packages' distinct keywords, not the whole list less some. */
void KeywordPanesTest::leftOutPackageGivesNoKeywords()
{
    const std::string other = env_->root() + "/other.qpk";
    QVERIFY(make_package(other,
                         {
                             {"/o.htm", "<html><head><title>o</title></head><body>other</body></html>"},
                             {"/o.htm.meta", meta("Other", "", "OnlyOther;pwm;Zeta")},
                         }));
    QCOMPARE(create_indexs(other.c_str(), 1), 0);
    qvx::topics::set_catalogued_packages({{package_, "kw.qpk"}, {other, "other.qpk"}});
    const auto restore = qScopeGuard([&] {
        qvx::topics::set_hidden_packages({});
        qvx::topics::set_catalogued_packages({});
        delete_indexs(other.c_str());
    });

    auto p = pane(KeywordEngine::search_engine());
    const QStringList all = shown(*p);
    for (const char *w : {"OnlyOther", "Zeta", "PWM", "UART"})
        QVERIFY2(all.contains(QString::fromUtf8(w)), w);
    QCOMPARE(std::count_if(all.begin(), all.end(),
                           [](const QString &w) { return w.compare(QStringLiteral("pwm"), Qt::CaseInsensitive) == 0; }),
             1);

    const struct {
        std::vector<std::string> hidden;
        QStringList present, absent;
    } rows[] = {
        {{"other.qpk"}, {"PWM", "Timer", "UART"}, {"OnlyOther", "Zeta"}},
        {{"kw.qpk"}, {"OnlyOther", "pwm", "Zeta"}, {"Timer", "UART", "ARM"}},
        {{}, {"OnlyOther", "PWM", "UART", "Zeta"}, {}},
    };
    for (const auto &row : rows) {
        qvx::topics::set_hidden_packages(row.hidden);
        QSignalSpy filled(p.get(), &CDlgIndex::keywords_filled);
        p->refill_keywords({package_, other});
        QVERIFY(filled.wait(kTimeout));
        const QStringList words = shown(*p);
        const QString hidden = row.hidden.empty() ? QString() : QString::fromStdString(row.hidden.front());
        for (const QString &w : row.present)
            QVERIFY2(words.contains(w, Qt::CaseInsensitive), qPrintable(hidden + ": " + w));
        for (const QString &w : row.absent)
            QVERIFY2(!words.contains(w, Qt::CaseInsensitive), qPrintable(hidden + ": " + w));
        QCOMPARE(filled.first().first().toInt(), words.size());
    }
    QCOMPARE(shown(*p), all);
}

/* The binary search finds what a scan of the shown list finds: the first
 * shown keyword that begins with the text without regard to case, for
 * lists in the engine's order and in any other. */
void KeywordPanesTest::prefixSearchMatchesAScan()
{
    QRandomGenerator rng(7);
    const QStringList pieces{"ar", "AR", "Arm", "b", "中", "文", "é", "É", "x", "", " "};
    for (bool engine_order : {true, false}) {
        std::vector<std::string> words;
        std::set<QString> seen;
        while (words.size() < 400) {
            QString w;
            for (int i = 0, n = 1 + rng.bounded(4); i < n; ++i)
                w += pieces[rng.bounded(pieces.size())];
            if (seen.insert(w.toCaseFolded()).second)
                words.push_back(w.toStdString());
        }
        if (engine_order)
            std::sort(words.begin(), words.end(), [](const std::string &a, const std::string &b) {
                return QString::fromStdString(a).toCaseFolded() > QString::fromStdString(b).toCaseFolded();
            });
        const KeywordList list = KeywordList::from_engine_order(words);
        for (int t = 0; t < 300; ++t) {
            QString prefix;
            for (int i = 0, n = rng.bounded(3); i < n; ++i)
                prefix += pieces[rng.bounded(pieces.size())];
            int expected = -1;
            for (int row = 0; row < list.size() && expected < 0; ++row)
                if (list.at(row).toCaseFolded().startsWith(prefix.toCaseFolded()))
                    expected = row;
            QCOMPARE(list.find_prefix(prefix), expected);
        }
    }
}

/* Typing "ar" selects the first keyword beginning with ar, AR or Ar and
 * makes it the top item, without a lookup; a text no keyword begins with
 * leaves the selection; Enter looks the selected keyword up. */
void KeywordPanesTest::findAsYouTypeThenEnter()
{
    StubEngine stub;
    stub.keywords = {"alpha", "Ar", "arm", "ARM7", "ARM9", "beta"};
    for (int i = 0; i < 100; ++i)
        stub.keywords.push_back(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    stub.keywords.push_back("中文");
    std::reverse(stub.keywords.begin(), stub.keywords.end()); /* descending, as the engine gives them */
    auto p = pane(stub.engine());
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    QSignalSpy hits(p.get(), &CDlgIndex::keyword_hits);
    QSignalSpy opened(p.get(), &CDlgIndex::open_topic);
    QTest::keyClicks(p->find_box(), QStringLiteral("ar"));
    QCOMPARE(p->selected_keyword(), QStringLiteral("Ar"));
    QTest::keyClicks(p->find_box(), QStringLiteral("m9"));
    QCOMPARE(p->selected_keyword(), QStringLiteral("ARM9"));
    QCOMPARE(p->list()->indexAt(QPoint(2, 2)).row(), p->list()->currentIndex().row());
    QTest::keyClicks(p->find_box(), QStringLiteral("zz"));
    QCOMPARE(p->selected_keyword(), QStringLiteral("ARM9"));
    p->find_box()->setText(QStringLiteral("中"));
    QCOMPARE(p->selected_keyword(), QStringLiteral("中文"));
    QCOMPARE(stub.searches->load(), 0);
    QCOMPARE(hits.count() + opened.count(), 0);

    /* The pane's worker runs its lookups one at a time in order: a lookup
     * the typing had started would end before Enter's. */
    QSignalSpy finished(p.get(), &CDlgIndex::lookup_finished);
    QTest::keyClick(p->find_box(), Qt::Key_Return);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(*stub.asked, std::vector<std::string>{"中文"});
    QCOMPARE(opened.count(), 1); /* the stand-in knows no topic: the tip page */
    /* and a second lookup Enter had started would end before another
     * Enter's */
    p->find_box()->setText(QStringLiteral("arm9"));
    QCOMPARE(p->selected_keyword(), QStringLiteral("ARM9"));
    QTest::keyClick(p->find_box(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 2, kTimeout);
    QCOMPARE(finished.count(), 2); /* one lookup for one Enter */
    QCOMPARE(*stub.asked, (std::vector<std::string>{"中文", "ARM9"}));
}

/* A keyword the user selects is looked up and written into the find box;
 * the hits go out as one list (message 1026). */
void KeywordPanesTest::userSelectionLooksUp()
{
    auto p = pane(KeywordEngine::search_engine());
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    QSignalSpy hits(p.get(), &CDlgIndex::keyword_hits);
    const int row = p->model().keywords().find_prefix(QStringLiteral("PWM"));
    QVERIFY(row >= 0);
    p->list()->scrollTo(p->model().index(row, 0));
    const QRect rect = p->list()->visualRect(p->model().index(row, 0));
    QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(hits.wait(kTimeout));
    QCOMPARE(p->find_box()->text(), QStringLiteral("PWM"));
    const auto list = hits.first().first().value<QList<IndexHit>>();
    QCOMPARE(list.size(), 2);
    QStringList titles{list[0].title, list[1].title};
    titles.sort();
    QCOMPARE(titles, (QStringList{"PWM of the 8051", "PWM of the LPC2000"}));
    for (const IndexHit &hit : list)
        QVERIFY(
            hit.url.startsWith(QStringLiteral("qvfs:") + QString::fromStdString(package_) + QStringLiteral(":/t/pwm")));
}

void KeywordPanesTest::outsideLookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("titles"); /* empty: the tip page opens */

    QTest::newRow("code 0,0 is 8051") << "pwm:0,0"
                                      << "pwm"
                                      << "PWM"
                                      << "8051" << QStringList{"PWM of the 8051"};
    QTest::newRow("code 3,10 is ARM") << "  pwm:3,10 "
                                      << "pwm"
                                      << "PWM"
                                      << "ARM7" << QStringList{"PWM of the LPC2000"};
    QTest::newRow("own code, any case") << "pwm:lpc"
                                        << "pwm"
                                        << "PWM"
                                        << "LPC2000" << QStringList{"PWM of the LPC2000"};
    QTest::newRow("unknown code") << "pwm:zz"
                                  << "pwm"
                                  << "PWM"
                                  << "" << QStringList{"PWM of the 8051", "PWM of the LPC2000"};
    QTest::newRow("no code") << "pwm"
                             << "pwm"
                             << "PWM"
                             << "" << QStringList{"PWM of the 8051", "PWM of the LPC2000"};
    QTest::newRow("prefix") << "pwm_:0,0"
                            << "pwm_"
                            << "pwm_init"
                            << "8051" << QStringList(); /* filtered away */
    QTest::newRow("last colon") << "a:b:ARM9"
                                << "a:b"
                                << ""
                                << "ARM9" << QStringList();
}

/* "keyword:code" from the command channel: the keyword goes into the find
 * box (which selects it), the code chooses the first filter entry that
 * begins with it (aliases "0,0" 8051 and "3,10" ARM), then the lookup. */
void KeywordPanesTest::outsideLookup()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, selected);
    QFETCH(QString, filter);
    QFETCH(QStringList, titles);
    auto p = pane(KeywordEngine::search_engine());
    QSignalSpy hits(p.get(), &CDlgIndex::keyword_hits);
    QSignalSpy opened(p.get(), &CDlgIndex::open_topic);
    QSignalSpy finished(p.get(), &CDlgIndex::lookup_finished);
    p->lookup_outside(text);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(p->find_box()->text(), find);
    QCOMPARE(p->selected_keyword(), selected);
    QCOMPARE(p->filter(), filter);
    QCOMPARE(p->filter_box()->currentIndex() == 0, filter.isEmpty());
    if (selected.isEmpty()) {
        /* a keyword the index does not hold: the tip page */
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toString(), p->no_hit_url());
        return;
    }
    QCOMPARE(opened.count(), 0);
    QStringList got;
    if (!hits.isEmpty())
        for (const IndexHit &hit : hits.first().first().value<QList<IndexHit>>())
            got.append(hit.title);
    got.sort();
    QCOMPARE(got, titles);
}

/* A lookup from outside that comes before the list is there (the pane was
 * just made, the index is being rebuilt) runs once the list is filled. */
void KeywordPanesTest::outsideLookupWaitsForTheList()
{
    CDlgIndex p(KeywordEngine::search_engine(), QCoreApplication::applicationDirPath());
    QSignalSpy hits(&p, &CDlgIndex::keyword_hits);
    QSignalSpy opened(&p, &CDlgIndex::open_topic);
    QSignalSpy finished(&p, &CDlgIndex::lookup_finished);
    /* each lookup notes whether the list was there when it ended */
    QList<bool> before_the_list;
    connect(&p, &CDlgIndex::lookup_finished, [&] { before_the_list << (p.list()->model()->rowCount() == 0); });
    p.lookup_outside(QStringLiteral("pwm:0,0"));
    QCOMPARE(finished.count(), 0);
    p.refill_keywords({package_});
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(before_the_list, QList<bool>{false});
    QCOMPARE(opened.count(), 0);
    QCOMPARE(hits.count(), 1);
    QCOMPARE(p.selected_keyword(), QStringLiteral("PWM"));
    QCOMPARE(p.filter(), QStringLiteral("8051"));
}

/* Where the channel's text splits into keyword and filter code: a ":" of a
 * "::" is the name's. */
void KeywordPanesTest::outsideSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("code"); /* "-": none */
    QTest::newRow("qualified name") << "std::vector::capacity"
                                    << "std::vector::capacity"
                                    << "-";
    QTest::newRow("qualified name, code") << "std::vector::capacity:ARM"
                                          << "std::vector::capacity"
                                          << "ARM";
    QTest::newRow("deep name") << " std::chrono::duration::count "
                               << "std::chrono::duration::count"
                               << "-";
    QTest::newRow("global scope") << "::operator new"
                                  << "::operator new"
                                  << "-";
    QTest::newRow("operator") << "operator<<"
                              << "operator<<"
                              << "-";
    QTest::newRow("code ARM") << "pwm:ARM"
                              << "pwm"
                              << "ARM";
    QTest::newRow("code 0,0") << "pwm:0,0"
                              << "pwm"
                              << "0,0";
    QTest::newRow("code 3,10") << "pwm:3,10"
                               << "pwm"
                               << "3,10";
    QTest::newRow("last single colon") << "a:b:ARM9"
                                       << "a:b"
                                       << "ARM9";
    QTest::newRow("name ending in ::") << "std::"
                                       << "std::"
                                       << "-";
    QTest::newRow("empty code") << "pwm:"
                                << "pwm"
                                << "";
}

void KeywordPanesTest::outsideSplit()
{
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    QFETCH(QString, code);
    const qvx::search::OutsideLookup got = qvx::search::split_outside_lookup(text);
    QCOMPARE(got.keyword, keyword);
    QCOMPARE(got.code.value_or(QStringLiteral("-")), code);
}

/* C++ names from the channel, as a real book lists them: the keyword
 * itself (case ignored) opens its topic and never a neighbour that sorts
 * near it; a text that no keyword is lists the keywords that begin with it
 * without opening one; a text that none begins with opens the tip page. */
void KeywordPanesTest::outsideCppNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QStringList>("rows"); /* the results pane's titles */
    QTest::addColumn<QString>("opened");   /* anchor of the topic opened; "" none; "tip" the tip page */
    QTest::newRow("push_back") << "std::vector::push_back"
                               << "std::vector::push_back" << QStringList{"UART basics"} << "push_back";
    QTest::newRow("any case") << "STD::VECTOR::PUSH_BACK"
                              << "STD::VECTOR::PUSH_BACK" << QStringList{"UART basics"} << "push_back";
    QTest::newRow("capacity, not assign") << "std::vector::capacity"
                                          << "std::vector::capacity" << QStringList{"UART basics"} << "capacity";
    QTest::newRow("deep name") << "std::chrono::duration::count"
                               << "std::chrono::duration::count" << QStringList{"UART basics"} << "count";
    QTest::newRow("operator<<, not < or <<=") << "operator<<"
                                              << "operator<<" << QStringList{"UART basics"} << "shift";
    QTest::newRow("near matches listed") << "std::vector::"
                                         << "std::vector::"
                                         << QStringList{"std::vector::assign", "std::vector::capacity",
                                                        "std::vector::push_back"}
                                         << "";
    QTest::newRow("near matches of a prefix")
        << "std::chrono::dur"
        << "std::chrono::dur" << QStringList{"std::chrono::duration", "std::chrono::duration::count"} << "";
    QTest::newRow("nothing begins with it") << "std::vector::reserve"
                                            << "std::vector::reserve" << QStringList() << "tip";
}

void KeywordPanesTest::outsideCppNames()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QStringList, rows);
    QFETCH(QString, opened);
    StubEngine stub;
    const std::vector<std::pair<std::string, std::string>> book = {
        {"std::vector", "vector"},
        {"std::vector::assign", "assign"},
        {"std::vector::capacity", "capacity"},
        {"std::vector::push_back", "push_back"},
        {"std::chrono::duration", "duration"},
        {"std::chrono::duration::count", "count"},
        {"operator<", "less"},
        {"operator<<", "shift"},
        {"operator<<=", "shift-assign"},
    };
    for (auto it = book.rbegin(); it != book.rend(); ++it) {
        stub.keywords.push_back(it->first);
        stub.hits[it->first] = {{"/t/uart.htm#" + it->second, package_}};
    }
    auto p = pane(stub.engine());
    QSignalSpy hits(p.get(), &CDlgIndex::keyword_hits);
    QSignalSpy open(p.get(), &CDlgIndex::open_topic);
    QSignalSpy finished(p.get(), &CDlgIndex::lookup_finished);
    CPaneResult results;
    QSignalSpy results_open(&results, &CPaneResult::open_topic);
    connect(p.get(), &CDlgIndex::keyword_hits, &results, &CPaneResult::show_hits);
    p->lookup_outside(text);
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(p->find_box()->text(), find);
    QCOMPARE(p->filter(), QString());
    QStringList got;
    for (int i = 0; i < results.list()->topLevelItemCount(); ++i)
        got.append(results.list()->topLevelItem(i)->text(0));
    QCOMPARE(got, rows);
    if (opened == QStringLiteral("tip")) {
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().first().toString(), p->no_hit_url());
        QCOMPARE(hits.count(), 0);
    } else if (opened.isEmpty()) {
        QCOMPARE(open.count(), 0);
        QCOMPARE(results_open.count(), 0); /* near matches are listed, not opened */
        QCOMPARE(hits.count(), 1);
        for (const IndexHit &hit : hits.first().first().value<QList<IndexHit>>())
            QVERIFY(hit.near);
    } else {
        QCOMPARE(results_open.count(), 1);
        QCOMPARE(results_open.first().first().toString(),
                 QStringLiteral("qvfs:") + QString::fromStdString(package_) + QStringLiteral(":/t/uart.htm#") + opened);
    }
}

void KeywordPanesTest::labelFilter_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<bool>("kept");
    QTest::newRow("first piece") << "ARM7;LPC2000"
                                 << "ARM7" << true;
    QTest::newRow("last piece") << "ARM7;LPC2000"
                                << "LPC2000" << true;
    QTest::newRow("a prefix is no piece") << "ARM7;LPC2000"
                                          << "ARM" << false;
    QTest::newRow("case counts") << "ARM7;LPC2000"
                                 << "arm7" << false;
    QTest::newRow("no trimming") << "ARM7; LPC2000"
                                 << "LPC2000" << false;
    QTest::newRow("another collection") << "ARM7;LPC2000"
                                        << "ARM9" << false;
    QTest::newRow("whole label") << "ARM9"
                                 << "ARM9" << true;
    QTest::newRow("empty label") << ""
                                 << "ARM9" << false;
}

/* The Label ARM7;LPC2000 passes the filter ARM7 or LPC2000, not ARM. */
void KeywordPanesTest::labelFilter()
{
    QFETCH(QString, label);
    QFETCH(QString, collection);
    QFETCH(bool, kept);
    QCOMPARE(qvx::search::label_has_collection(label.toStdString(), collection.toStdString()), kept);

    /* through the pane, for the collections its filter box offers: a topic
     * labelled ARM7;LPC2000 is the one hit of PWM */
    if (label != QStringLiteral("ARM7;LPC2000"))
        return;
    StubEngine stub;
    stub.keywords = {"PWM"};
    stub.hits["PWM"] = {{"/t/pwmarm.htm", package_}};
    auto p = pane(stub.engine());
    const int entry = p->filter_box()->findText(collection);
    if (entry < 0)
        return;
    p->filter_box()->setCurrentIndex(entry);
    QCOMPARE(p->filter(), collection);
    QSignalSpy hits(p.get(), &CDlgIndex::keyword_hits);
    QSignalSpy opened(p.get(), &CDlgIndex::open_topic);
    QSignalSpy finished(p.get(), &CDlgIndex::lookup_finished);
    p->find_box()->setText(QStringLiteral("PWM"));
    p->lookup_selected();
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(hits.count(), kept ? 1 : 0);
    QCOMPARE(opened.count(), 0); /* hits the filter removes show nothing at all */
}

/* The location column: the package and the categories a topic is filed
 * under; the top category adds nothing. */
void KeywordPanesTest::locationsFromTheCategoryTree()
{
    StubEngine stub;
    stub.hits["k"] = {{"/t/pwm8051.htm", package_},
                      {"/t/uart.htm", package_},
                      {"/t/pwmarm.htm", package_},
                      {"/t/nowhere.htm", package_}};
    qvx::search::CategoryCache cache;
    const auto outcome = qvx::search::look_up_keyword(stub.engine(), "k", "", cache);
    QCOMPARE(outcome.hits.size(), 4);
    QCOMPARE(outcome.hits[0].location, QStringLiteral("kw.qpk: Chips / 8051"));
    QCOMPARE(outcome.hits[1].location, QStringLiteral("kw.qpk"));
    QCOMPARE(outcome.hits[2].location, QStringLiteral("kw.qpk: Chips / ARM"));
    QCOMPARE(outcome.hits[3].location, QStringLiteral("kw.qpk"));
    QCOMPARE(outcome.hits[3].title, QString()); /* no metadata: kept without a filter, no title */
    QCOMPARE(cache.size(), 1u);                 /* one walk of the package */

    /* a keyword at an anchor: the page's title, label and categories, the
     * anchor kept in the address */
    stub.hits["anchored"] = {{"/t/pwm8051.htm#duty", package_}};
    const auto anchored = qvx::search::look_up_keyword(stub.engine(), "anchored", "C51", cache);
    QCOMPARE(anchored.hits.size(), 1);
    QCOMPARE(anchored.hits[0].title, QStringLiteral("PWM of the 8051"));
    QCOMPARE(anchored.hits[0].location, QStringLiteral("kw.qpk: Chips / 8051"));
    QCOMPARE(anchored.hits[0].url, QStringLiteral("qvfs:%1:/t/pwm8051.htm#duty").arg(QString::fromStdString(package_)));
}

/* A keyword without a hit opens "/Orkan-VX/nofiletip.htm" of the program
 * directory's vx.qpk, and that address really is served by the handler. */
void KeywordPanesTest::noHitOpensTheTipPage()
{
    StubEngine stub;
    stub.keywords = {"orphan"};
    auto p = pane(stub.engine());
    const QString expected = QStringLiteral("qvfs:") + QCoreApplication::applicationDirPath() +
        QStringLiteral("/vx.qpk:/Orkan-VX/nofiletip.htm");
    QCOMPARE(p->no_hit_url(), expected);
    QCOMPARE(qvx::search::no_hit_page(QString()), QStringLiteral("qvfs:vx.qpk:/Orkan-VX/nofiletip.htm"));
    QCOMPARE(qvx::search::no_hit_page(QStringLiteral("/opt/x/")),
             QStringLiteral("qvfs:/opt/x/vx.qpk:/Orkan-VX/nofiletip.htm"));
    /* the English interface: the English manual where it lies beside */
    const QString with_english = QString::fromStdString(env_->root()) + QStringLiteral("/with-en");
    QVERIFY(QDir().mkpath(with_english));
    QFile english_manual(with_english + QStringLiteral("/vx-en.qpk"));
    QVERIFY(english_manual.open(QIODevice::WriteOnly));
    english_manual.close();
    const struct {
        QString dir;
        bool english;
        const char *package;
    } rows[] = {
        {with_english, true, "vx-en.qpk"}, {with_english, false, "vx.qpk"}, {QStringLiteral("/opt/x"), true, "vx.qpk"}};
    for (const auto &row : rows)
        QCOMPARE(qvx::search::no_hit_page(row.dir, row.english),
                 QStringLiteral("qvfs:%1/%2:/Orkan-VX/nofiletip.htm").arg(row.dir, QLatin1String(row.package)));

    QSignalSpy opened(p.get(), &CDlgIndex::open_topic);
    p->find_box()->setText(QStringLiteral("orph"));
    p->lookup_selected();
    QVERIFY(opened.wait(kTimeout));
    QCOMPARE(opened.first().first().toString(), expected);

    ProtocolBridge bridge;
    QVERIFY(bridge.start(QCoreApplication::applicationDirPath()));
    const QUrl internal = QvfsAddressMap::instance().to_internal(expected);
    QVERIFY(internal.isValid());
    const ProtocolResult result = serve_protocol_request(bridge.factory(),
                                                         QvfsAddressMap::instance().request_url(internal));
    QVERIFY(result.served());
    QVERIFY(QString::fromUtf8(result.data).contains(QStringLiteral("找不到文件")));
    bridge.stop();
}

/* Three hits fill three rows, the first is selected and opened at once;
 * a click on the third opens it; a click below the rows opens nothing;
 * keys go on counting across fills. */
void KeywordPanesTest::resultsPaneFillAndClicks()
{
    CPaneResult pane;
    pane.resize(800, 200);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy opened(&pane, &CPaneResult::open_topic);
    const QList<IndexHit> hits{{"One", "kw.qpk: A", "qvfs:kw.qpk:/1.htm"},
                               {"Two", "kw.qpk: B", "qvfs:kw.qpk:/2.htm"},
                               {"Three", "kw.qpk", "qvfs:kw.qpk:/3.htm"}};
    pane.show_hits(hits);
    QTreeWidget *list = pane.list();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("标题"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("位置"));
    QCOMPARE(list->header()->sectionSize(0), 250);
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Two"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("kw.qpk: B"));
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.takeFirst().first().toString(), QStringLiteral("qvfs:kw.qpk:/1.htm"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.takeFirst().first().toString(), QStringLiteral("qvfs:kw.qpk:/3.htm"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 5));
    QCOMPARE(opened.count(), 0);

    pane.show_hits({hits[1]});
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 3); /* keys are never reset */
    QCOMPARE(pane.url_of_row(0), QStringLiteral("qvfs:kw.qpk:/2.htm"));
    QCOMPARE(opened.count(), 1);
    pane.show_hits({});
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(opened.count(), 1);
}

/* Keywords of 255 bytes (cut inside a character), empty keywords and
 * 1,000 hits for one keyword: shown, looked up, no crash. */
void KeywordPanesTest::badInput()
{
    StubEngine stub;
    std::string long_word(254, 'x');
    long_word += "\xe4"; /* the first byte of a CJK character, cut */
    stub.keywords = {long_word, "", "many", ""};
    for (int i = 0; i < 1000; ++i)
        stub.hits["many"].push_back({i % 2 ? "/t/pwmarm.htm" : "/t/missing" + std::to_string(i) + ".htm", package_});
    auto p = pane(stub.engine());
    QCOMPARE(p->model().rowCount(), 4);
    QVERIFY(p->model().keywords().at(3).startsWith(QStringLiteral("xxx")));
    QCOMPARE(p->model().keywords().find_prefix(QStringLiteral("xx")), 3);

    QSignalSpy hits(p.get(), &CDlgIndex::keyword_hits);
    QSignalSpy opened(p.get(), &CDlgIndex::open_topic);
    QSignalSpy finished(p.get(), &CDlgIndex::lookup_finished);
    p->find_box()->setText(QStringLiteral("ma"));
    p->lookup_selected();
    QVERIFY(finished.wait(kTimeout));
    QCOMPARE(hits.count(), 1);
    const auto list = hits.first().first().value<QList<IndexHit>>();
    QCOMPARE(list.size(), 1000);
    CPaneResult results;
    results.show_hits(list);
    QCOMPARE(results.list()->topLevelItemCount(), 1000);

    /* the empty keyword and the long one are looked up like any other */
    for (int row : {0, 3}) {
        p->list()->setCurrentIndex(p->model().index(row, 0));
        QVERIFY(finished.wait(kTimeout));
    }
    QCOMPARE(opened.count(), 2);
    QCOMPARE(stub.asked->at(1), std::string());
    QCOMPARE(stub.asked->at(2).size(), long_word.size() + 2); /* the cut byte came back as U+FFFD */
}

QTEST_MAIN(KeywordPanesTest)
#include "keyword_panes_test.moc"
