/*
 * The full-text search window, headless. Divided into: the pane's rules
 * (history, paging, "全部"); the saved form; the fill step; the pane; the
 * results view on a fake engine (paging, a newer search, sorting, filters,
 * snippets, refusals, no worker); the real engine's snippets and the real
 * metadata and page reads from a package; bad queries on the real engine.
 */
#include "dialog_widgets.h"
#include "dlg_search.h"
#include "dlg_search_rules.h"
#include "main_list_box.h"
#include "menu_widgets.h"
#include "qvx_se_intree.h"
#include "qvx_view_search.h"
#include "qvx_view_search_fill.h"
#include "right_list_box.h"
#include "resource_manager.h"
#include "saved_search.h"
#include "worker_pool.h"

#include "package_builder.h"
#include "temp_dir.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QMenu>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <thread>

namespace {

/* ---------------------------------------------------------------- a fake engine */

struct FakeTopic {
    // Path of the topic: the fake's key for metas and snippet_topics, and the string its records
    // point into.
    std::string topic;
    std::string package;
    std::string title;
    // Level reported through hit_topic; the level sort puts higher levels first.
    int level = 0;
};

/* Answers queries from a table; a query can be held until released; keeps
 * count of the arrays handed out and given back. Its workers run on a pool
 * of its own: its end lets every held query go and waits for them, so no
 * worker outlives it. */
class FakeEngine {
public:
    FakeEngine() = default;
    // Not copyable: backend() hands out callbacks that capture this, and the mutex and pool cannot
    // be shared.
    FakeEngine(const FakeEngine &) = delete;
    FakeEngine &operator=(const FakeEngine &) = delete;
    // Sets ending_ under the lock and wakes every waiter so held searches go on, then drains the
    // pool so no worker still runs when the members are destroyed.
    ~FakeEngine()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        cv_.notify_all();
        workers_.drain();
    }

    // Answers by query text; a query missing here, or mapped to an empty list, gives 0 hits and no
    // array. answers is read under the mutex, but metas and snippet_topics are read without it, so
    // tests fill them before searching.
    std::map<std::string, std::vector<FakeTopic>> answers;
    std::map<std::string, HitMeta> metas; /* by topic path */
    std::set<std::string> snippet_topics; /* topics whose page has the query's word */
    int failing_threads = 0;              /* thread starts that fail before one succeeds */
    std::optional<FilterChoices> choices; /* what is installed, for the filter rows */
    // Counts every start_thread call, failed ones included; the test resets it between searches
    // and compares it with the view's attempt limit.
    std::atomic<int> thread_attempts{0};

    // A held query blocks inside search() until release_held or the engine's end.
    void hold(const std::string &query)
    {
        std::lock_guard lock(mutex_);
        held_.insert(query);
    }
    void release_held(const std::string &query)
    {
        {
            std::lock_guard lock(mutex_);
            held_.erase(query);
        }
        cv_.notify_all();
    }
    // True once search() has begun for the query, held or not, so a test can know a worker is
    // inside the engine.
    bool entered(const std::string &query)
    {
        std::lock_guard lock(mutex_);
        return entered_.count(query) > 0;
    }
    // Arrays handed out by search() and not yet given back.
    int live_arrays()
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(arrays_.size());
    }
    // Counts successful releases only: an unknown array, or one given back twice, adds nothing.
    int released() const { return released_.load(); }

    // Every callback captures this, so the engine has to outlive each view built on the backend;
    // the tests declare the engine before the view.
    SearchBackend backend()
    {
        SearchBackend b;
        b.search = [this](const char *query, result_info **array) { return search(query, array); };
        b.sort = [this](int mode, result_info *array) { return sort(mode, array); };
        b.release = [this](result_info *array) { release(array); };
        b.hit_topic = [this](const result_info *array, int i, QString *title, int *level) {
            // arrays_ is shared with the worker threads, hence the lock; an unknown array or an
            // index out of range gives false.
            std::lock_guard lock(mutex_);
            const FakeTopic *t = topic_of(array, i);
            if (!t)
                return false;
            *title = QString::fromStdString(t->title);
            *level = t->level;
            return true;
        };
        // The package is ignored: a meta is looked up by topic path alone, and a topic without one
        // gets a default HitMeta.
        b.read_meta = [this](const std::string &, const std::string &topic) {
            const auto it = metas.find(topic);
            return it == metas.end() ? HitMeta{} : it->second;
        };
        // Only topics in snippet_topics get a snippet; the query is HTML-escaped into it, so
        // "timer" gives "...about <b>timer</b> here..." and "a&b" would appear as a&amp;b.
        b.snippet = [this](const std::string &, const std::string &topic, const QString &query) {
            if (!snippet_topics.count(topic))
                return QString();
            return QStringLiteral("...about <b>%1</b> here...").arg(query.toHtmlEscaped());
        };
        // While failing_threads is above zero, each call uses one up and fails; 2 gives two
        // failures, then a real start on the pool.
        b.start_thread = [this](std::function<void()> work) {
            ++thread_attempts;
            if (failing_threads > 0) {
                --failing_threads;
                return false;
            }
            return workers_.start(std::move(work));
        };
        // filter_choices is set only when choices is; the lambda returns a copy taken now, so
        // later changes to choices are not seen.
        if (choices)
            b.filter_choices = [c = *choices] { return c; };
        return b;
    }

private:
    // Owns one answer: records hold c_str() pointers into topics, so topics must stay unchanged
    // while the array is live; records.data() is the array handed out and its key in arrays_.
    struct Array {
        std::vector<FakeTopic> topics;
        std::vector<result_info> records;
    };

    int search(const char *query, result_info **array)
    {
        // The query is marked as entered before the wait, which ends once the query is not held or
        // the engine is ending; an ending engine still finishes the search.
        std::unique_lock lock(mutex_);
        entered_.insert(query);
        cv_.wait(lock, [&] { return ending_ || held_.count(query) == 0; });
        *array = nullptr;
        // "refuse" stands for a refused query: -1 and no array.
        if (std::string(query) == "refuse")
            return -1;
        const auto it = answers.find(query);
        if (it == answers.end() || it->second.empty())
            return 0;
        auto a = std::make_unique<Array>();
        a->topics = it->second;
        for (const FakeTopic &t : a->topics)
            a->records.push_back(result_info{t.topic.c_str(), t.package.c_str(), {}, 0.0});
        *array = a->records.data();
        // Keyed by its data pointer so sort, release and hit_topic can find it from what the view
        // holds; records never grows afterwards, which keeps that pointer valid.
        arrays_[*array] = std::move(a);
        return static_cast<int>(it->second.size());
    }

    // Called with mutex_ held. After a sort the records are reordered but still point into the
    // same strings, so the topic is found by comparing c_str() pointers, not by position.
    const FakeTopic *topic_of(const result_info *array, int i)
    {
        const auto it = arrays_.find(const_cast<result_info *>(array));
        if (it == arrays_.end() || i < 0 || i >= static_cast<int>(it->second->records.size()))
            return nullptr;
        for (const FakeTopic &t : it->second->topics)
            if (t.topic.c_str() == array[i].topic_path)
                return &t;
        return nullptr;
    }

    // Accepts modes 1, 2 and 4 on a live array, else -1. Mode 2 orders by the FakeTopic's address,
    // which is the answer's order since topics keeps it; mode 1 puts higher levels first and
    // breaks ties by title; mode 4 is title alone, case ignored. For Cherry 1, apple 3, Banana 5,
    // Date 3, mode 1 gives Banana, apple, Date, Cherry.
    int sort(int mode, result_info *array)
    {
        std::lock_guard lock(mutex_);
        const auto it = arrays_.find(array);
        if (it == arrays_.end() || (mode != 1 && mode != 2 && mode != 4))
            return -1;
        std::vector<result_info> &r = it->second->records;
        std::vector<std::pair<const FakeTopic *, result_info>> keyed;
        // topic_of runs under the lock already held here; it does not lock again.
        for (std::size_t i = 0; i < r.size(); ++i)
            keyed.push_back({topic_of(array, static_cast<int>(i)), r[i]});
        /* the answer's order is its relevance: mode 2 gives it back */
        std::stable_sort(keyed.begin(), keyed.end(), [mode](const auto &a, const auto &b) {
            if (mode == 2)
                return a.first < b.first;
            if (mode == 1 && a.first->level != b.first->level)
                return a.first->level > b.first->level;
            return QString::fromStdString(a.first->title)
                       .compare(QString::fromStdString(b.first->title), Qt::CaseInsensitive) < 0;
        });
        // Only records is rewritten; topics keeps its order, which mode 2 relies on to return to
        // relevance after another sort.
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = keyed[i].second;
        return 0;
    }

    void release(result_info *array)
    {
        std::lock_guard lock(mutex_);
        // erase returns 1 only for a known array, so released_ counts each array once.
        if (arrays_.erase(array))
            ++released_;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::set<std::string> held_;
    std::set<std::string> entered_;
    // Live arrays by the pointer given to the view; the map owns them until release or the
    // engine's end.
    std::map<result_info *, std::unique_ptr<Array>> arrays_;
    std::atomic<int> released_{0};
    bool ending_ = false;                 /* under mutex_: every held query goes on */
    qvx::workers::WorkerPool workers_{4}; /* last: its workers use the members above */
};

// n topics /t1.htm to /tn.htm at level 0; titles below 10 are padded, "Topic 01" to "Topic 09", so
// a title sort keeps numeric order up to 99.
std::vector<FakeTopic> numbered(int n, const std::string &package = "a.qpk")
{
    std::vector<FakeTopic> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(
            {"/t" + std::to_string(i) + ".htm", package, (i < 10 ? "Topic 0" : "Topic ") + std::to_string(i), 0});
    return out;
}

// Entry texts in row order, as item_text returns them.
QStringList titles_of(const CMainListBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item_text(i));
    return out;
}

// Polls up to 100 times for 50 ms, about five seconds, and also asks that the view has left
// kSearching, so a count reached while a newer search runs does not pass.
bool wait_shown(CQVXViewSearch &view, QSignalSpy &spy, int count = 1)
{
    for (int i = 0; i < 100 && spy.count() < count; ++i)
        spy.wait(50);
    return spy.count() >= count && view.state() != CQVXViewSearch::kSearching;
}

// The all value of a filter row; saved forms keep it in this spelling whatever the interface
// language.
const QString kAll = QStringLiteral("全部");

/* A view on `engine` showing `hits` numbered results of "pwm", `size` big. */
std::unique_ptr<CQVXViewSearch> view_with_hits(FakeEngine &engine, int hits, QSize size)
{
    engine.answers["pwm"] = numbered(hits);
    auto view = std::make_unique<CQVXViewSearch>(engine.backend(), nullptr);
    view->resize(size);
    view->show();
    QSignalSpy shown(view.get(), &CQVXViewSearch::results_shown);
    view->search(QStringLiteral("pwm"));
    if (!wait_shown(*view, shown))
        return nullptr;
    return view;
}

// Entries differ in height, so steps are checked against each entry's own size hint.
int entry_height(const CMainListBox *list, int row)
{
    return list->sizeHintForIndex(list->model()->index(row, 0)).height();
}

/* The row at the top of the list. */
int top_row(const CMainListBox *list) { return list->indexAt(QPoint(5, 1)).row(); }

// An angle delta of 120 is one wheel notch; the event is sent directly, so its effect is seen when
// sendEvent returns.
void turn_wheel(QWidget *over, int delta)
{
    const QPointF at(5, 5);
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &wheel);
}

} // namespace

// QTest runs the slots in their declared order, feeding each _data slot's rows to the slot of the
// same name.
class SearchViewTest : public QObject {
    Q_OBJECT
private slots:
    /* ---- the pane's rules ---- */
    void history_rule_data();
    void history_rule();
    void paging_table();
    void all_rules();
    void passes_filter_table_data();
    void passes_filter_table();
    /* ---- the saved form ---- */
    void saved_form_data();
    void saved_form();
    void saved_form_round_trip();
    /* ---- the fill step ---- */
    void dedupe_and_reverse();
    void fill_filters();
    /* ---- the pane ---- */
    void pane_range_and_states();
    void pane_filter_lists();
    void pane_search_button();
    void pane_language_change();
    /* ---- the view ---- */
    void twelve_hits_ten_per_page();
    void newer_search_replaces_running_one();
    void sort_by_level_and_title();
    void sort_box_says_what_the_list_shows();
    void view_filters();
    void installed_filter_values();
    void snippet_for_topic_without_brief();
    void refused_and_empty_queries();
    void worker_creation_retried_then_reported();
    void saved_search_sets_filters();
    void list_levels_and_keys();
    void list_context_menu();
    /* ---- the side bar and the view's own scrolling ---- */
    void side_bar_spans_and_steps();
    void side_bar_where_content_fits();
    void narrow_view_keeps_its_width();
    void low_view_scrolls_itself();
    /* ---- the real engine and packages ---- */
    void engine_snippets();
    void real_package_meta_and_snippet();
    void bad_queries_on_real_engine_data();
    void bad_queries_on_real_engine();
    void slow_search_then_exit();
};

/* ---------------------------------------------------------------- rules */

void SearchViewTest::history_rule_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");
    // The rows fix the rule: the new text goes first, an equal entry moves up instead of
    // repeating, "arm7 board" is dropped for "ARM" while "arm9" and "my arm" stay, and an empty
    // history gains the text alone.
    QTest::newRow("ARM removes arm7 board")
        << QStringList{"pwm", "arm7 board", "arm9"} << "ARM" << QStringList{"ARM", "pwm", "arm9"};
    QTest::newRow("no entry begins with it")
        << QStringList{"pwm", "uart"} << "adc" << QStringList{"adc", "pwm", "uart"};
    QTest::newRow("the same text moves up") << QStringList{"a", "uart"} << "uart" << QStringList{"uart", "a"};
    QTest::newRow("an entry containing it stays") << QStringList{"my arm"} << "arm" << QStringList{"arm", "my arm"};
    QTest::newRow("empty history") << QStringList{} << "x" << QStringList{"x"};
}

void SearchViewTest::history_rule()
{
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    // push_history edits the list in place.
    push_history(before, text);
    QCOMPARE(before, after);
}

void SearchViewTest::paging_table()
{
    // Ranges are first, last and total, 1-based and inclusive; with 10 a page and 23 results the
    // pages are 1-10, 11-20 and 21-23.
    const int P = 10, T = 23;
    QCOMPARE(first_page(T, P), (PageRange{1, 10, 23}));
    QCOMPARE(last_page(T, P), (PageRange{21, 23, 23}));
    QCOMPARE(next_page({1, 10, 23}, P), (PageRange{11, 20, 23}));
    QCOMPARE(next_page({11, 20, 23}, P), (PageRange{21, 23, 23}));
    // Stepping past either end gives the same range back.
    QCOMPARE(next_page({21, 23, 23}, P), (PageRange{21, 23, 23}));
    QCOMPARE(previous_page({21, 23, 23}, P), (PageRange{11, 20, 23}));
    QCOMPARE(previous_page({1, 10, 23}, P), (PageRange{1, 10, 23}));
    // 20 results end on a full page, so the last page is 11-20.
    QCOMPARE(last_page(20, P), (PageRange{11, 20, 20}));
    QCOMPARE(first_page(3, P), (PageRange{1, 3, 3}));
    /* first/previous, next/last, sort and order */
    QCOMPARE(paging_states({1, 10, 23}), (PagingStates{false, true, true}));
    QCOMPARE(paging_states({11, 20, 23}), (PagingStates{true, true, true}));
    QCOMPARE(paging_states({21, 23, 23}), (PagingStates{true, false, true}));
    QCOMPARE(paging_states({0, 0, 0}), (PagingStates{false, false, false}));
    QCOMPARE(paging_states({1, 1, 1}), (PagingStates{false, false, false}));
}

void SearchViewTest::all_rules()
{
    // The built-in value lists have fixed sizes: 5 categories, 10 techniques and 6 content types.
    const QStringList values = search_categories();
    QCOMPARE(values.size(), 5);
    QCOMPARE(search_techniques().size(), 10);
    QCOMPARE(search_content_types().size(), 6);
    // None and all checked both read as the all value; otherwise the checked values are joined
    // with commas in list order, so checks at 2 and 4 give values[2],values[4].
    QCOMPARE(filter_label(values, QList<bool>(5, false), kAll), kAll);
    QCOMPARE(filter_label(values, QList<bool>(5, true), kAll), kAll);
    QCOMPARE(filter_label(values, {false, false, true, false, true}, kAll), values[2] + u',' + values[4]);
    // Going back, the all value checks everything, a comma list checks its names in any order, and
    // an unknown name checks nothing.
    QCOMPARE(filter_checks(values, kAll, kAll), QList<bool>(5, true));
    QCOMPARE(filter_checks(values, values[4] + u',' + values[0], kAll), (QList<bool>{true, false, false, false, true}));
    QCOMPARE(filter_checks(values, QStringLiteral("nothing"), kAll), QList<bool>(5, false));
}

void SearchViewTest::passes_filter_table_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("passes");
    // A row passes a hit when it is the all value or empty, or when one comma piece of the row
    // equals one semicolon piece of the label exactly: no part matches, no trimming, and an empty
    // label passes nothing else.
    QTest::newRow("全部 passes anything") << kAll << "" << true;
    QTest::newRow("an empty row passes") << ""
                                         << "视频" << true;
    QTest::newRow("one piece equal") << "视频"
                                     << "文档和文章;视频" << true;
    QTest::newRow("second checked value") << "PPT,视频"
                                          << "视频" << true;
    QTest::newRow("no piece equal") << "PPT"
                                    << "视频;图书" << false;
    QTest::newRow("a part of a name is not equal") << "ARM"
                                                   << "ARM嵌入式工控机" << false;
    QTest::newRow("no label") << "PPT"
                              << "" << false;
    QTest::newRow("blanks around names are part of them") << "源码"
                                                          << " 图书 ; 源码 " << false;
    QTest::newRow("names as they stand") << "源码"
                                         << "图书;源码" << true;
}

void SearchViewTest::passes_filter_table()
{
    QFETCH(QString, row);
    QFETCH(QString, label);
    QFETCH(bool, passes);
    QCOMPARE(passes_filter(row, label, kAll), passes);
}

/* ---------------------------------------------------------------- saved form */

void SearchViewTest::saved_form_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("filters");
    QTest::addColumn<QStringList>("values");
    // The filter part is the last parenthesised group and counts only when the text ends with ')':
    // "a(b)c(d;e;f)" gives the query "a(b)c", while "f(x) y" stays a plain query. Three pieces
    // fill category, technique and content type; two fill only the category, one fills none, and
    // more than three keep the first three.
    QTest::newRow("three pieces") << "pwm(ARM嵌入式开发平台;;视频)"
                                  << "pwm" << true << QStringList{"ARM嵌入式开发平台", "", "视频"};
    QTest::newRow("filters only") << "(x;y;z)"
                                  << "" << true << QStringList{"x", "y", "z"};
    QTest::newRow("parentheses in the query") << "a(b)c(d;e;f)"
                                              << "a(b)c" << true << QStringList{"d", "e", "f"};
    QTest::newRow("one separator: category only") << "q(cat;tech)"
                                                  << "q" << true << QStringList{"cat", "", ""};
    QTest::newRow("no separator: all empty") << "q(cat)"
                                             << "q" << true << QStringList{"", "", ""};
    QTest::newRow("more separators: first three") << "q(a;b;c;d)"
                                                  << "q" << true << QStringList{"a", "b", "c"};
    // The query may hold semicolons; only the part inside the last parentheses is split.
    QTest::newRow("semicolon in the query") << "x;y(全部;全部;全部)"
                                            << "x;y" << true << QStringList{"全部", "全部", "全部"};
    QTest::newRow("plain query") << "pwm timer"
                                 << "pwm timer" << false << QStringList{"", "", ""};
    QTest::newRow("open parenthesis only") << "printf("
                                           << "printf(" << false << QStringList{"", "", ""};
    QTest::newRow("not ending with it") << "f(x) y"
                                        << "f(x) y" << false << QStringList{"", "", ""};
    QTest::newRow("empty") << ""
                           << "" << false << QStringList{"", "", ""};
    // Empty parentheses still count as a filter part, with every value empty.
    QTest::newRow("empty parentheses") << "()"
                                       << "" << true << QStringList{"", "", ""};
}

void SearchViewTest::saved_form()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, filters);
    QFETCH(QStringList, values);
    const SavedSearch s = parse_saved_search(text);
    QCOMPARE(s.query, query);
    QCOMPARE(s.has_filters, filters);
    QCOMPARE((QStringList{s.category, s.technique, s.content_type}), values);
}

void SearchViewTest::saved_form_round_trip()
{
    // Each query, even one ending in ')' or made of '(' alone, comes back unchanged because the
    // form always appends its own filter group, which the parser takes as the last one.
    for (const QString &query : {QStringLiteral("a(b)c"), QStringLiteral("f(x;y)"), QStringLiteral("(("),
                                 QStringLiteral("end)"), QStringLiteral("")}) {
        // The all value and a comma list of two values come back as they are.
        const QString form = saved_search_form(query, QStringLiteral("ARM9"), kAll, QStringLiteral("PPT,视频"));
        const SavedSearch s = parse_saved_search(form);
        QCOMPARE(s.query, query);
        QCOMPARE(s.category, QStringLiteral("ARM9"));
        QCOMPARE(s.technique, kAll);
        QCOMPARE(s.content_type, QStringLiteral("PPT,视频"));
    }
}

/* ---------------------------------------------------------------- fill */

void SearchViewTest::dedupe_and_reverse()
{
    // Hits 0 and 2 share a topic path in different packages, so they count as one; hit 3 differs
    // only in case and stays separate.
    std::vector<SearchHit> hits(4);
    hits[0].topic_path = "/same.htm";
    hits[0].package_path = "a.qpk";
    hits[1].topic_path = "/other.htm";
    hits[2].topic_path = "/same.htm";
    hits[2].package_path = "b.qpk";
    hits[3].topic_path = "/Same.htm"; /* another path: byte for byte */
    const std::vector<int> order{0, 1, 2, 3};
    const SearchFilters none{kAll, kAll, kAll, kAll};
    // Forward, the first of a pair in the order wins: {0,1,3}. Reversed, the order is turned round
    // before duplicates are dropped, so 2 wins over 0: {3,2,1}.
    QCOMPARE(fill_order(hits, order, false, none), (std::vector<int>{0, 1, 3}));
    QCOMPARE(fill_order(hits, order, true, none), (std::vector<int>{3, 2, 1}));
    /* after a sort the array's order decides which one wins */
    QCOMPARE(fill_order(hits, {2, 1, 0, 3}, false, none), (std::vector<int>{2, 1, 3}));
    // An empty order gives no rows.
    QCOMPARE(fill_order(hits, {}, false, none), std::vector<int>{});
}

void SearchViewTest::fill_filters()
{
    std::vector<SearchHit> hits(4);
    // Hit 3 has no label, so any filter other than an empty or all value drops it.
    const char *labels[4] = {"ARM9;视频", "ARM9;PPT", "Cortex-M3;视频", ""};
    for (int i = 0; i < 4; ++i) {
        hits[i].topic_path = "/t" + std::to_string(i);
        hits[i].label = QString::fromUtf8(labels[i]);
    }
    const std::vector<int> order{0, 1, 2, 3};
    // Each filter value is matched against the label's pieces, and every filter must pass: ARM9
    // keeps 0 and 1, adding 视频 keeps 0, and ARM9,Cortex-M3 with 视频 keeps 0 and 2.
    QCOMPARE(fill_order(hits, order, false, {kAll, QStringLiteral("ARM9"), kAll, kAll}), (std::vector<int>{0, 1}));
    QCOMPARE(fill_order(hits, order, false, {kAll, QStringLiteral("ARM9"), QStringLiteral("视频"), kAll}),
             (std::vector<int>{0}));
    QCOMPARE(fill_order(hits, order, false, {kAll, QStringLiteral("ARM9,Cortex-M3"), QStringLiteral("视频"), kAll}),
             (std::vector<int>{0, 2}));
    // Empty filters pass every hit, hit 3 included, here in reverse order.
    QCOMPARE(fill_order(hits, order, true, {QString(), QString(), QString(), kAll}), (std::vector<int>{3, 2, 1, 0}));
}

/* ---------------------------------------------------------------- pane */

void SearchViewTest::pane_range_and_states()
{
    // Controls are found by the object names ctl_<id>; with no range set, every paging and sort
    // control is disabled.
    CDlgSearch pane;
    QSignalSpy pages(&pane, &CDlgSearch::page_request);
    auto *range = pane.findChild<QLabel *>(QStringLiteral("ctl_1020"));
    QVERIFY(range);
    QCOMPARE(range->text(), QStringLiteral("0-0(共0 个结果)"));
    auto enabled = [&](int id) { return pane.findChild<QWidget *>(QStringLiteral("ctl_%1").arg(id))->isEnabled(); };
    QVERIFY(!enabled(1014) && !enabled(1015) && !enabled(1017) && !enabled(1016) && !enabled(1012) && !enabled(1013));

    // set_range with false emits no page_request, while each go_ method that moves emits one
    // carrying the first row of the new page.
    pane.set_range(1, 10, 23, false);
    QCOMPARE(pages.count(), 0);
    pane.go_last();
    QCOMPARE(pane.range(), (PageRange{21, 23, 23}));
    QCOMPARE(range->text(), QStringLiteral("21-23(共23 个结果)"));
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.last().value(0).toInt(), 21);
    // The enabled controls follow the pattern paging_states gives for 21-23 of 23.
    QVERIFY(enabled(1014) && enabled(1015) && !enabled(1017) && !enabled(1016) && enabled(1012) && enabled(1013));
    pane.go_previous();
    QCOMPARE(pane.range(), (PageRange{11, 20, 23}));
    pane.go_next();
    QCOMPARE(pane.range(), (PageRange{21, 23, 23}));
    pane.go_next(); /* nothing after the last page */
    // go_last, go_previous and go_next each emitted a request; the go_next on the last page
    // emitted none.
    QCOMPARE(pages.count(), 3);
    pane.go_first();
    QCOMPARE(pane.range(), (PageRange{1, 10, 23}));
    pane.set_range(5, 99, 7, false); /* last is cut to total */
    QCOMPARE(pane.range(), (PageRange{5, 7, 7}));
    /* one result: no sorting */
    pane.set_range(1, 1, 1, false);
    // A single result disables both sort controls, as paging_states gives for 1-1 of 1.
    QVERIFY(!enabled(1012) && !enabled(1013));
    /* a new page size goes to the first page */
    pane.set_range(11, 20, 23, false);
    // A new page size restarts at row 1 and emits a request; the same size again emits nothing, so
    // the count ends at 5.
    pane.set_per_page(20);
    QCOMPARE(pane.range(), (PageRange{1, 20, 23}));
    pane.set_per_page(20); /* the same size: nothing */
    QCOMPARE(pages.count(), 5);
}

void SearchViewTest::pane_filter_lists()
{
    CDlgSearch pane;
    // Values are given to rows 0 and 2 only; the pane is shown so that the open list's visibility
    // can be checked.
    pane.set_values(0, search_categories());
    pane.set_values(2, search_content_types());
    pane.show();
    QSignalSpy changed(&pane, &CDlgSearch::filters_changed);
    QCOMPARE(pane.filters()[0], kAll);
    pane.toggle_filter_list(0);
    QVERIFY(pane.filter_list_visible(0));
    QCOMPARE(pane.checks(0), QList<bool>(5, true)); /* "全部" shows every item checked */
    pane.set_checks(0, {true, false, true, false, false});
    pane.close_filter_lists(QPoint(-1000, -1000)); /* a press outside the list and its button */
    QVERIFY(!pane.filter_list_visible(0));
    const QStringList cats = search_categories();
    // Closing applies the checks: the label becomes the checked values joined with a comma, and
    // filters_changed is emitted.
    QCOMPARE(pane.filters()[0], cats[0] + u',' + cats[2]);
    QVERIFY(changed.count() >= 1);
    /* opening it again shows the two checked */
    pane.toggle_filter_list(0);
    QCOMPARE(pane.checks(0), (QList<bool>{true, false, true, false, false}));
    pane.set_checks(0, QList<bool>(5, false)); /* none checked: 全部 */
    // Toggling the open list closes it and applies the checks, as a press outside does: none
    // checked reads as the all value.
    pane.toggle_filter_list(0);
    QCOMPARE(pane.filters()[0], kAll);
    /* a click on an item toggles its check */
    pane.toggle_filter_list(2);
    auto *list = pane.findChild<QListWidget *>(QStringLiteral("ctl_1027"));
    QVERIFY(list && list->isVisible());
    pane.set_checks(2, QList<bool>(6, false));
    // The click is emitted straight on the list widget; it checks item 1, and the row's label
    // takes that value at once, without closing.
    emit list->itemClicked(list->item(1));
    QCOMPARE(pane.checks(2)[1], true);
    QCOMPARE(pane.filters()[2], search_content_types()[1]);
}

void SearchViewTest::pane_search_button()
{
    CDlgSearch pane;
    // Pane and test share one history list through the shared_ptr, so the test sees each change
    // the pane makes.
    auto history = std::make_shared<QStringList>(QStringList{"pwm", "arm7 board"});
    pane.set_history(history);
    QSignalSpy searches(&pane, &CDlgSearch::full_text_search);
    QSignalSpy order(&pane, &CDlgSearch::order_changed);
    pane.set_range(1, 10, 23, false);
    pane.toggle_order();
    QVERIFY(pane.reverse());
    // set_query records the text in the history at once, under the history rule: "arm7 board"
    // goes.
    pane.set_query(QStringLiteral("ARM"));
    QCOMPARE(*history, (QStringList{"ARM", "pwm"}));
    pane.click_search();
    QCOMPARE(searches.count(), 1);
    /* the saved form: the query comes back unchanged, filters as shown */
    QCOMPARE(searches.last().value(0).toString(), QStringLiteral("ARM(全部;全部;全部)"));
    // The search clears the reverse flag set before it, and the history is not pushed again.
    QVERIFY(!pane.reverse());
    QCOMPARE(pane.shown_query(), QStringLiteral("ARM"));
    QCOMPARE(*history, (QStringList{"ARM", "pwm"}));
    /* an empty query starts nothing and keeps the history */
    pane.set_query(QStringLiteral(" "));
    const int before = searches.count();
    pane.click_search();
    QCOMPARE(searches.count(), before);
}

void SearchViewTest::pane_language_change()
{
    CDlgSearch pane;
    pane.set_filters(QStringLiteral("ARM9"), kAll, kAll);
    pane.set_shown_query(QStringLiteral("pwm"));
    pane.set_range(1, 10, 23, false);
    const auto english = qvx::res::language_file_path(QCoreApplication::applicationDirPath().toStdString(), "en");
    QVERIFY(std::filesystem::exists(english));
    // Switching to the English file and calling relocalise rewrites the shown texts.
    QVERIFY(InstallResourceManager(english, true));
    pane.relocalise();
    const std::array<QString, 3> shown = pane.filters();
    QCOMPARE(shown[0], QStringLiteral("ARM9")); /* the user's choice stays */
    // The all value in row 1 shows as All after the switch, and the range label takes the English
    // form.
    QCOMPARE(shown[1], QStringLiteral("All"));
    QCOMPARE(pane.shown_query(), QStringLiteral("pwm"));
    QCOMPARE(pane.findChild<QLabel *>(QStringLiteral("ctl_1020"))->text(), QStringLiteral("1-10 (of 23 results)"));
    /* saved forms keep "全部" whatever the language */
    QCOMPARE(pane.saved_filters()[1], kAll);
    pane.set_filters(kAll, QStringLiteral("x"), kAll);
    QCOMPARE(pane.filters()[0], QStringLiteral("All"));
    InstallResourceManager({}, false);
    // Back on the built-ins, the all value set while English was active shows as 全部 again, and the
    // user's x stays.
    pane.relocalise();
    QCOMPARE(pane.filters()[0], kAll);
    QCOMPARE(pane.filters()[1], QStringLiteral("x"));
}

/* ---------------------------------------------------------------- view */

void SearchViewTest::twelve_hits_ten_per_page()
{
    // The fake answers pwm with 12 numbered topics; the inner scope ends the view before the
    // engine so the release of its array can be counted.
    FakeEngine engine;
    engine.answers["pwm"] = numbered(12);
    {
        CQVXViewSearch view(engine.backend(), nullptr);
        view.resize(900, 600);
        view.show();
        QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
        QCOMPARE(view.state(), CQVXViewSearch::kNoSearch);
        view.set_per_page(10); /* before any search: nothing */
        view.search(QStringLiteral("pwm"));
        // search() enters kSearching at once; the answer comes later from a worker.
        QCOMPARE(view.state(), CQVXViewSearch::kSearching);
        QVERIFY(wait_shown(view, shown));
        QCOMPARE(view.state(), CQVXViewSearch::kShown);
        const ResultGroup *g = view.group_list()->group(0);
        QCOMPARE(g->count, 12);
        // A group's status holds the first three titles, each ended by a newline.
        QCOMPARE(g->status, QStringLiteral("Topic 01\nTopic 02\nTopic 03\n"));
        CMainListBox *list = view.result_list(0);
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 10);
        QCOMPARE(list->item_text(9), QStringLiteral("Topic 10"));
        // A row's URL is qvfs:, the package, a colon, then the topic path.
        QCOMPARE(list->item(0)->url, QStringLiteral("qvfs:a.qpk:/t1.htm"));
        QCOMPARE(view.pane()->range(), (PageRange{1, 10, 12}));
        view.pane()->go_next();
        QCOMPARE(titles_of(list), (QStringList{"Topic 11", "Topic 12"}));
        QCOMPARE(view.pane()->range(), (PageRange{11, 12, 12}));
        /* a page size from the options goes back to the first page */
        view.set_per_page(5);
        QCOMPARE(list->count(), 5);
        QCOMPARE(view.pane()->range(), (PageRange{1, 5, 12}));
        /* the selected result for the favorites */
        list->setCurrentIndex(list->model()->index(2, 0));
        QCOMPARE(view.selected_title(), QStringLiteral("Topic 03"));
        QCOMPARE(view.selected_url(), QStringLiteral("qvfs:a.qpk:/t3.htm"));
        // One live array while the results are shown.
        QCOMPARE(engine.live_arrays(), 1);
    }
    QCOMPARE(engine.live_arrays(), 0); /* the view's end gives its array back */
}

void SearchViewTest::newer_search_replaces_running_one()
{
    FakeEngine engine;
    engine.answers["slow"] = numbered(3, "slow.qpk");
    engine.answers["fast"] = numbered(2, "fast.qpk");
    // slow is held inside the fake so that fast is asked for while slow still runs.
    engine.hold("slow");
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    view.search(QStringLiteral("slow"));
    // Waiting for entered makes sure the slow worker is inside search() before the newer search
    // starts.
    QTRY_VERIFY(engine.entered("slow"));
    view.search(QStringLiteral("fast"));
    QVERIFY(wait_shown(view, shown));
    QCOMPARE(view.result_list(0)->item(0)->url, QStringLiteral("qvfs:fast.qpk:/t1.htm"));
    engine.release_held("slow");
    /* the abandoned search ends, its array goes back, nothing of it is shown */
    QTRY_COMPARE(engine.released(), 1);
    QTRY_VERIFY(!view.worker_running()); /* its outcome has come back and was dropped */
    QCOMPARE(shown.count(), 1);
    // Only fast's two hits count; the slow answer came later and was given back, not shown.
    QCOMPARE(view.hit_count(), 2);
    QCOMPARE(view.result_list(0)->item(0)->url, QStringLiteral("qvfs:fast.qpk:/t1.htm"));
    QCOMPARE(engine.live_arrays(), 1);
    /* a third search lets go of the shown array when it starts (held, so
     * that its own array is not made yet); a snippet batch of the shown
     * results may still hold it until the batch sees it is abandoned */
    engine.hold("slow");
    view.search(QStringLiteral("slow"));
    QTRY_COMPARE(engine.live_arrays(), 0);
    engine.release_held("slow");
    QVERIFY(wait_shown(view, shown, 2));
    QCOMPARE(view.hit_count(), 3);
}

void SearchViewTest::sort_by_level_and_title()
{
    FakeEngine engine;
    engine.answers["q"] = {{"/c.htm", "a.qpk", "Cherry", 1},
                           {"/a.htm", "a.qpk", "apple", 3},
                           {"/b.htm", "a.qpk", "Banana", 5},
                           {"/d.htm", "a.qpk", "Date", 3}};
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    /* sort and order before any result are ignored; the box keeps the choice */
    view.pane()->choose_sort(1);
    view.pane()->toggle_order();
    QCOMPARE(view.state(), CQVXViewSearch::kNoSearch);
    // Index 0 is chosen again so the search runs with the level sort.
    view.pane()->choose_sort(0);
    view.search(QStringLiteral("q"));
    QVERIFY(wait_shown(view, shown));
    CMainListBox *list = view.result_list(0);
    /* the worker sorts by level first */
    QCOMPARE(titles_of(list), (QStringList{"Banana", "apple", "Date", "Cherry"}));
    view.pane()->choose_sort(1);
    // Index 1 sorts by title alone, case ignored: apple before Banana.
    QCOMPARE(titles_of(list), (QStringList{"apple", "Banana", "Cherry", "Date"}));
    view.pane()->toggle_order();
    QCOMPARE(titles_of(list), (QStringList{"Date", "Cherry", "Banana", "apple"}));
    QVERIFY(view.pane()->reverse());
    view.pane()->choose_sort(0); /* a sort change clears the reverse flag */
    QVERIFY(!view.pane()->reverse());
    QCOMPARE(titles_of(list), (QStringList{"Banana", "apple", "Date", "Cherry"}));
    QCOMPARE(list->item(0)->level, 5);
}

void SearchViewTest::sort_box_says_what_the_list_shows()
{
    /* the answer's order is the relevance: it agrees with neither level nor title */
    FakeEngine engine;
    // The answer order, Cherry, apple, Banana, differs from both other sorts, so each list shows
    // which sort is in force.
    const std::vector<FakeTopic> answer = {
        {"/c.htm", "a.qpk", "Cherry", 1}, {"/a.htm", "a.qpk", "apple", 3}, {"/b.htm", "a.qpk", "Banana", 5}};
    engine.answers["q"] = answer;
    engine.answers["r"] = answer;
    CQVXViewSearch view(engine.backend(), nullptr);
    auto *box = qobject_cast<QComboBox *>(qvx::res::control_by_id(view.pane(), 1012));
    QVERIFY(box);
    QCOMPARE(box->count(), 3);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    CMainListBox *list = view.result_list(0);
    const QStringList by_level{"Banana", "apple", "Cherry"}, by_title{"apple", "Banana", "Cherry"},
        by_relevance{"Cherry", "apple", "Banana"};
    // Each step either chooses a sort index or runs a new search, then checks the box's text and
    // the list; the steps show that a new search keeps the sort chosen before it.
    struct Step {
        int choose; /* -1: a new search instead */
        const char *box;
        QStringList list;
    } steps[] = {
        {-1, "级别", by_level}, {2, "相关性", by_relevance}, {-1, "相关性", by_relevance}, {1, "标题", by_title},
        {-1, "标题", by_title}, {0, "级别", by_level},       {-1, "级别", by_level},
    };
    int searches = 0;
    for (const Step &step : steps) {
        if (step.choose < 0) {
            shown.clear();
            // Searches alternate between q and r, which have the same answer.
            view.search(QString::fromLatin1(++searches % 2 ? "q" : "r"));
            QVERIFY(wait_shown(view, shown));
        } else {
            view.pane()->choose_sort(step.choose);
        }
        QCOMPARE(box->currentText(), QString::fromUtf8(step.box));
        QCOMPARE(titles_of(list), step.list);
    }
}

void SearchViewTest::view_filters()
{
    FakeEngine engine;
    engine.answers["q"] = numbered(4);
    // In these HitMeta values the third string is the brief and the fourth the label; t4 has no
    // meta, so it has no label and keeps its numbered title.
    engine.metas["/t1.htm"] = {true, "One", "", "ARM9;视频", 0};
    engine.metas["/t2.htm"] = {true, "Two", "", "ARM9;PPT", 0};
    engine.metas["/t3.htm"] = {true, "Three", "", "Cortex-M3", 0};
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    view.search(QStringLiteral("q"));
    QVERIFY(wait_shown(view, shown));
    QCOMPARE(view.item_count(0), 4);
    // Filters set on the pane apply at once: the list and the group's count both drop to the hits
    // whose labels pass.
    view.pane()->set_filters(kAll, QStringLiteral("ARM9"), kAll);
    QCOMPARE(titles_of(view.result_list(0)), (QStringList{"One", "Two"}));
    QCOMPARE(view.group_list()->group(0)->count, 2);
    view.pane()->set_filters(kAll, QStringLiteral("ARM9"), QStringLiteral("视频"));
    QCOMPARE(titles_of(view.result_list(0)), (QStringList{"One"}));
    // No label names this value, so nothing passes; the empty text names the query.
    view.pane()->set_filters(QStringLiteral("ARM嵌入式工控机"), kAll, kAll);
    QCOMPARE(view.item_count(0), 0);
    QVERIFY(view.result_list(0)->empty_text().contains(QStringLiteral("q")));
    // filter_text joins the three rows with semicolons.
    QCOMPARE(view.filter_text(), QStringLiteral("ARM嵌入式工控机;全部;全部"));
}

/* The rows offer what is installed, with the hits of each; a saved form
 * naming a set or collections comes back with its hits; an open list shows
 * every value whole, reaching below the pane. */
void SearchViewTest::installed_filter_values()
{
    FakeEngine engine;
    engine.choices = FilterChoices{{"pydemo", "sample"},
                                   {"Basics", "Reference", "中文", "a rather long collection name"}};
    std::vector<FakeTopic> topics = numbered(2, "/opt/docs/pydemo.qpk");
    // numbered(5) starts again at /t1.htm; comparing strings keeps /t3.htm to /t5.htm, so no path
    // is shared between the two packages.
    for (FakeTopic t : numbered(5, "/opt/docs/sample.qpk"))
        if (t.topic > "/t2.htm")
            topics.push_back(t);
    engine.answers["q"] = topics; /* t1, t2 of pydemo; t3, t4, t5 of sample */
    engine.metas["/t1.htm"] = {true, "One", "", "Basics;中文", 0};
    engine.metas["/t2.htm"] = {true, "Two", "", "Reference;Basics;Basics", 0};
    engine.metas["/t3.htm"] = {true, "Three", "", "中文", 0};
    engine.metas["/t4.htm"] = {true, "Four", "", "Basics", 0};
    CQVXViewSearch view(engine.backend(), nullptr);
    view.resize(900, 600);
    view.show();
    CDlgSearch *pane = view.pane();
    // The values are polled, not read at once.
    QTRY_COMPARE(pane->values(0), (QStringList{"pydemo", "sample"}));
    QCOMPARE(pane->values(1), engine.choices->collections);
    QCOMPARE(pane->values(2), engine.choices->collections);

    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    view.search(QStringLiteral("q"));
    QVERIFY(wait_shown(view, shown));
    auto texts = [pane](int row) {
        QStringList out;
        for (int i = 0; i < pane->filter_list(row)->count(); ++i)
            out.append(pane->filter_list(row)->item(i)->text());
        return out;
    };
    // Hits per value: two from pydemo, three from sample.
    QCOMPARE(texts(0), (QStringList{"pydemo (2)", "sample (3)"}));
    /* a topic counts once however often its label names a collection */
    QCOMPARE(texts(1), (QStringList{"Basics (3)", "Reference (1)", "中文 (2)", "a rather long collection name (0)"}));

    const struct {
        const char *form;
        QStringList titles;
    } saved[] = {
        {"q(sample;全部;全部)", {"Three", "Four", "Topic 05"}},
        {"q(全部;Basics;中文)", {"One"}},                                  /* one row and the other */
        {"q(pydemo,sample;Reference,中文;全部)", {"Two", "One", "Three"}}, /* values of a row: either */
        {"q(Basics;全部;全部)", {"One", "Two", "Four"}}, /* a collection in the first row, as older forms have it */
    };
    // For each form the shown titles are compared as sets; t5 has no meta, so its title is Topic
    // 05. Within a row the values are alternatives; across rows all must pass.
    for (const auto &c : saved) {
        view.search(QString::fromUtf8(c.form));
        QVERIFY(wait_shown(view, shown, shown.count() + 1));
        QStringList got = titles_of(view.result_list(0));
        got.sort();
        QStringList want = c.titles;
        want.sort();
        QVERIFY2(got == want, c.form);
    }

    /* the open list is as wide and as tall as its values, on the view */
    view.search(QStringLiteral("q(全部;全部;全部)"));
    QVERIFY(wait_shown(view, shown, shown.count() + 1));
    pane->toggle_filter_list(1);
    QListWidget *list = pane->filter_list(1);
    QVERIFY(list->isVisible());
    /* on the view's canvas, not clipped by the pane's 145 pixels */
    QCOMPARE(list->parentWidget(), pane->parentWidget());
    // The open list lies wholly inside its parent, shows no scroll bar, and every item's rectangle
    // fits its viewport.
    QVERIFY(list->parentWidget()->rect().contains(list->geometry()));
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(!list->verticalScrollBar()->isVisible());
    for (int i = 0; i < list->count(); ++i)
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(i))));
    // Checking the third collection, 中文, and closing leaves t1 and t3.
    pane->set_checks(1, {false, false, true, false});
    pane->close_filter_lists(QPoint(-1000, -1000));
    QVERIFY(!list->isVisible());
    QCOMPARE(view.filter_text(), QStringLiteral("全部;中文;全部"));
    QCOMPARE(view.item_count(0), 2);
}

void SearchViewTest::snippet_for_topic_without_brief()
{
    FakeEngine engine;
    engine.answers["timer"] = numbered(4);
    // t1 has a brief with an ampersand, t4 a brief but no snippet, t2 a snippet only, t3 neither.
    engine.metas["/t1.htm"] = {true, "With brief", "The brief of one & more", "", 2};
    engine.metas["/t4.htm"] = {true, "Brief, no word", "Only a brief", "", 1};
    engine.snippet_topics = {"/t1.htm", "/t2.htm"};
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    QSignalSpy snippets(&view, &CQVXViewSearch::snippets_shown);
    view.search(QStringLiteral("timer"));
    QVERIFY(wait_shown(view, shown));
    // Snippets come after the results by a signal of their own, which may already have fired.
    QVERIFY(snippets.count() || snippets.wait(5000));
    CMainListBox *list = view.result_list(0);
    /* items in the engine's order, t1 to t4: every hit shows its snippet
     * under the title, the Brief below it */
    QCOMPARE(list->item(0)->brief, QStringLiteral("...about <b>timer</b> here...<br>The brief of one &amp; more"));
    QVERIFY(list->item(0)->brief_html);
    QCOMPARE(list->item(1)->brief, QStringLiteral("...about <b>timer</b> here..."));
    QVERIFY(list->item(1)->brief_html);
    QVERIFY(list->item(2)->brief.isEmpty());                        /* no snippet for a page without the word */
    QCOMPARE(list->item(3)->brief, QStringLiteral("Only a brief")); /* no snippet: the Brief alone */
    QVERIFY(!list->item(3)->brief_html);
    /* a page shown again keeps the snippet with the Brief */
    view.pane()->choose_sort(1);
    // The row is found by title because the title sort has moved it.
    QCOMPARE(list->item(titles_of(list).indexOf(QStringLiteral("With brief")))->brief,
             QStringLiteral("...about <b>timer</b> here...<br>The brief of one &amp; more"));
    list->grab(); /* drawing the entries with bold words */
}

void SearchViewTest::refused_and_empty_queries()
{
    FakeEngine engine;
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    // The fake refuses this query with -1: the group counts 0, and the empty text is checked for
    // 1024.
    view.search(QStringLiteral("refuse"));
    QVERIFY(wait_shown(view, shown));
    QCOMPARE(view.group_list()->group(0)->count, 0);
    QVERIFY(view.result_list(0)->empty_text().contains(QStringLiteral("1024")));
    // A query with no answer puts its own text in the empty message and resets the range to 0-0 of
    // 0.
    view.search(QStringLiteral("nothing-here"));
    QVERIFY(wait_shown(view, shown, 2));
    QVERIFY(view.result_list(0)->empty_text().contains(QStringLiteral("nothing-here")));
    QCOMPARE(view.pane()->range(), (PageRange{0, 0, 0}));
    /* an empty query starts nothing */
    const quint64 generation = view.generation();
    view.search(QStringLiteral("   "));
    // A saved form with filters only is an empty query as well.
    view.search(QStringLiteral("(a;b;c)"));
    QCOMPARE(view.generation(), generation);
}

void SearchViewTest::worker_creation_retried_then_reported()
{
    FakeEngine engine;
    engine.answers["q"] = numbered(1);
    engine.failing_threads = 2; /* two failures, then a thread */
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    view.search(QStringLiteral("q"));
    // Two failed thread starts are retried; the third succeeds, and the search shows.
    QVERIFY(wait_shown(view, shown));
    QCOMPARE(view.state(), CQVXViewSearch::kShown);
    QCOMPARE(view.hit_count(), 1);

    // With every start failing, the view gives up after kWorkerAttempts calls, ends in kFailed,
    // says so in the empty text and drops the earlier hit.
    engine.failing_threads = 1000;
    engine.thread_attempts = 0;
    view.search(QStringLiteral("q"));
    QVERIFY(wait_shown(view, shown, 2));
    QCOMPARE(view.state(), CQVXViewSearch::kFailed);
    QCOMPARE(engine.thread_attempts.load(), CQVXViewSearch::kWorkerAttempts);
    QVERIFY(!view.result_list(0)->empty_text().isEmpty());
    QCOMPARE(view.hit_count(), 0);
}

void SearchViewTest::saved_search_sets_filters()
{
    FakeEngine engine;
    engine.answers["pwm"] = numbered(2);
    CQVXViewSearch view(engine.backend(), nullptr);
    QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
    // A saved form sets the three filter rows, with an empty technique, and searches for the query
    // part alone.
    view.search(QStringLiteral("pwm(ARM嵌入式开发平台;;视频)"));
    QVERIFY(wait_shown(view, shown));
    const std::array<QString, 3> f = view.pane()->filters();
    QCOMPARE(f[0], QStringLiteral("ARM嵌入式开发平台"));
    QCOMPARE(f[1], QString());
    QCOMPARE(f[2], QStringLiteral("视频"));
    QCOMPARE(view.pane()->query_text(), QStringLiteral("pwm"));
    QCOMPARE(view.pane()->shown_query(), QStringLiteral("pwm"));
    QCOMPARE(view.search_text(), QStringLiteral("pwm"));
    // The words to mark in opened topics come from the query part.
    QCOMPARE(view.highlight_words(), QStringList{"pwm"});
    /* "(x;y;z)": only the filters */
    view.search(QStringLiteral("(x;y;z)"));
    // Filters alone change the rows but leave the query box as it was.
    QCOMPARE(view.pane()->filters()[1], QStringLiteral("y"));
    QCOMPARE(view.pane()->query_text(), QStringLiteral("pwm"));
    // query_words keeps the words of phrases and plain terms, drops excluded terms such as -gpio
    // and the operators NOT and OR, and strips * and +.
    QCOMPARE(query_words(QStringLiteral("\"pin mux\" -gpio NOT adc tim* OR +uart")),
             (QStringList{"pin", "mux", "adc", "tim", "uart"}));
}

void SearchViewTest::list_levels_and_keys()
{
    int filled = 0;
    // Five stars, filled ones first, with the filled count passed back; levels below 0 read as 0,
    // and above 5 the row grows: 7 gives seven filled stars.
    QCOMPARE(level_stars(3, &filled), QStringLiteral("★★★☆☆"));
    QCOMPARE(filled, 3);
    QCOMPARE(level_stars(0), QStringLiteral("☆☆☆☆☆"));
    QCOMPARE(level_stars(-2), QStringLiteral("☆☆☆☆☆"));
    QCOMPARE(level_stars(7), QStringLiteral("★★★★★★★"));

    CMainListBox list;
    list.resize(400, 400);
    list.show();
    QSignalSpy opens(&list, &CMainListBox::open_topic);
    QSignalSpy pages(&list, &CMainListBox::page_step);
    std::vector<SearchResultItem> items(2);
    // A long title and a brief of two 40-letter words force wrapping once the list is narrow.
    items[0].title = QStringLiteral("A fairly long title that wraps when the list gets narrow enough to need it");
    items[0].url = QStringLiteral("qvfs:a.qpk:/a.htm");
    items[0].brief = QString(40, u'w') + u' ' + QString(40, u'x');
    items[1].title = QStringLiteral("B");
    items[1].url = QStringLiteral("qvfs:a.qpk:/b.htm");
    list.set_items(items);
    QCoreApplication::processEvents();
    const int wide = list.sizeHintForIndex(list.model()->index(0, 0)).height();
    list.resize(150, 400);
    QCoreApplication::processEvents();
    QVERIFY(list.sizeHintForIndex(list.model()->index(0, 0)).height() > wide); /* narrower: taller */
    // Down moves to row 1, and Return opens its URL.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(opens.count(), 1);
    QCOMPARE(opens.last().value(0).toString(), QStringLiteral("qvfs:a.qpk:/b.htm"));
    // PageDown and PageUp are handed to the owner as page_step +1 and -1.
    QTest::keyClick(&list, Qt::Key_PageDown);
    QTest::keyClick(&list, Qt::Key_PageUp);
    QCOMPARE(pages.count(), 2);
    QCOMPARE(pages[0].value(0).toInt(), 1);
    QCOMPARE(pages[1].value(0).toInt(), -1);
    /* the title is a link once drawn */
    list.grab();
    // title_link is known only once the entry has been drawn, hence grab() first; link_at finds
    // the URL inside that rectangle and nothing beside it.
    const QRect link = list.item(0)->title_link;
    QVERIFY(link.isValid());
    QCOMPARE(list.link_at(link.center()), QStringLiteral("qvfs:a.qpk:/a.htm"));
    QVERIFY(list.link_at(QPoint(link.right() + 200, link.center().y())).isEmpty());

    CRightListBox groups;
    groups.insert({QStringLiteral("G"), QString(), -1}, 0);
    groups.set_count(5, 3); /* no such row: nothing */
    groups.set_status(0, QStringLiteral("a\nb\n"));
    // The count stays -1, and the status is stored as given.
    QCOMPARE(groups.group(0)->count, -1);
    QCOMPARE(groups.group(0)->status, QStringLiteral("a\nb\n"));
    groups.grab();
}

void SearchViewTest::list_context_menu()
{
    CMainListBox list;
    list.resize(400, 400);
    list.show();
    QSignalSpy opens(&list, &CMainListBox::open_topic);
    QSignalSpy favorites(&list, &CMainListBox::add_result_to_favorites);
    /* an empty list opens no menu */
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QVERIFY(!list.findChild<QMenu *>(QStringLiteral("menu_208")));
    std::vector<SearchResultItem> items(2);
    items[0].title = QStringLiteral("A");
    items[0].url = QStringLiteral("qvfs:a.qpk:/a.htm");
    items[1].title = QStringLiteral("B");
    items[1].url = QStringLiteral("qvfs:a.qpk:/b.htm");
    items[1].source_text = QStringLiteral("qvfs:a.qpk:/src.htm");
    items[1].source_url = items[1].source_text;
    list.set_items(items);
    QCoreApplication::processEvents();
    /* below the last entry: no menu */
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, QPoint(20, 390));
    QVERIFY(!list.findChild<QMenu *>(QStringLiteral("menu_208")));
    /* on the first entry: selected, menu with open, open new, favorites; no source */
    const QRect first = list.visualRect(list.model()->index(0, 0));
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, first.center());
    // The menu is looked up as a child named menu_208 once the press returns.
    auto *menu = list.findChild<QMenu *>(QStringLiteral("menu_208"));
    QVERIFY(menu);
    // The right press also selects the entry under it.
    QCOMPARE(list.currentIndex().row(), 0);
    auto action = [&](int id) { return qvx::res::action_by_id(menu, id); };
    QVERIFY(action(32850) && action(32851) && action(32852) && action(32853) && action(32854));
    // Actions 32850 and 32852 are enabled; 32853 and 32854 are not while the entry has no source.
    QVERIFY(action(32850)->isEnabled() && action(32852)->isEnabled());
    QVERIFY(!action(32853)->isEnabled() && !action(32854)->isEnabled());
    // 32851 opens the entry with true as the second argument, and 32852 asks to add it to the
    // favorites.
    action(32851)->trigger();
    QCOMPARE(opens.count(), 1);
    QCOMPARE(opens.last().value(0).toString(), QStringLiteral("qvfs:a.qpk:/a.htm"));
    QCOMPARE(opens.last().value(1).toBool(), true);
    action(32852)->trigger();
    QCOMPARE(favorites.count(), 1);
    menu->close();
    QCoreApplication::processEvents();
    /* the second entry has a source */
    const QRect second = list.visualRect(list.model()->index(1, 0));
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, second.center());
    menu = nullptr;
    // The earlier menu may still exist as a child, so the visible one is taken; action() reads
    // menu by reference and so uses the new one.
    for (QMenu *m : list.findChildren<QMenu *>(QStringLiteral("menu_208")))
        if (m->isVisible())
            menu = m;
    QVERIFY(menu);
    QVERIFY(action(32853)->isEnabled());
    // 32853 opens the source URL, with false as the second argument.
    action(32853)->trigger();
    QCOMPARE(opens.last().value(0).toString(), QStringLiteral("qvfs:a.qpk:/src.htm"));
    QCOMPARE(opens.last().value(1).toBool(), false);
    menu->close();
}

/* ---------------------------------------------------------------- side bar, narrow and low views */

void SearchViewTest::side_bar_spans_and_steps()
{
    FakeEngine engine;
    // A 900 by 400 view: the list is 240 high, and the side bar, outside it, replaces the list's
    // own scroll bar.
    const auto view = view_with_hits(engine, 12, QSize(900, 400)); /* a page of ten */
    QVERIFY(view);
    CMainListBox *list = view->result_list(0);
    CSearchSideBar *bar = view->side_bar();
    QCOMPARE(list->count(), 10);
    QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff); /* the side bar stands for it */
    QCOMPARE(list->geometry(), QRect(15, 160, 650, 240));
    QCOMPARE(bar->geometry(), QRect(880, 145, 18, 255));
    const int H = list->content_height();
    QVERIFY2(H > 240 + 3 * entry_height(list, 0), "ten entries are taller than the list");
    QCOMPARE(view->content_height(), H);
    QVERIFY(bar->isVisible());
    // The bar spans the list's whole content height H, and a page is the list's height, so maximum
    // plus page step equals H.
    QCOMPARE(bar->span(), H);
    QCOMPARE(bar->pageStep(), 240);
    QCOMPARE(bar->maximum() + bar->pageStep(), H);
    QCOMPARE(bar->value(), 0);

    const int h0 = entry_height(list, 0), h1 = entry_height(list, 1), h2 = entry_height(list, 2);
    /* a line down: one entry, the bar by its height */
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(top_row(list), 1);
    QCOMPARE(list->verticalScrollBar()->value(), h0);
    QCOMPARE(bar->value(), h0);
    /* a page down: two entries */
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // From row 1 a page moves to row 3, and the bar to the sum of the three entries above it.
    QCOMPARE(top_row(list), 3);
    QCOMPARE(bar->value(), h0 + h1 + h2);
    /* back up by a line and a page */
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(top_row(list), 2);
    QCOMPARE(bar->value(), h0 + h1);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(top_row(list), 0);
    QCOMPARE(bar->value(), 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub); /* at the top: stays */
    QCOMPARE(top_row(list), 0);
    QCOMPARE(bar->value(), 0);

    /* the thumb let go: the first entry whose running height reaches
     * position × H ÷ (H − list height) goes to the top */
    const int room = H - 240;
    // Trace: with room = H − 240, a value of (h0+h1)·room÷H maps back to just under or at h0+h1;
    // entry 0's running height h0 falls short of it and entry 1's, h0+h1, reaches it, so row 1
    // goes to the top and the list scrolls by h0.
    bar->setValue((h0 + h1) * room / H);
    bar->pick_top_from_position();
    QCOMPARE(top_row(list), 1);
    QCOMPARE(list->verticalScrollBar()->value(), h0);
    bar->setValue(0);
    bar->pick_top_from_position();
    QCOMPARE(top_row(list), 0);

    /* the wheel anywhere in the view: a line a notch, up and down */
    turn_wheel(view->group_list()->viewport(), -120);
    // A notch of −120 moves one entry down, even over the group list.
    QCOMPARE(top_row(list), 1);
    QCOMPARE(bar->value(), h0);
    turn_wheel(list->viewport(), -60); /* half a notch: not yet */
    QCOMPARE(top_row(list), 1);
    turn_wheel(list->viewport(), -60);
    QCOMPARE(top_row(list), 2);
    // +240 over the pane is two notches up, back to row 0.
    turn_wheel(view->pane(), 240);
    QCOMPARE(top_row(list), 0);
    QCOMPARE(bar->value(), 0);

    /* the list scrolled by the keyboard takes the bar with it */
    list->setCurrentIndex(list->model()->index(9, 0));
    list->scrollTo(list->model()->index(9, 0));
    QVERIFY(bar->value() > 0);
    // Scrolling the list itself moves the bar to the same pixel value.
    QCOMPARE(bar->value(), list->verticalScrollBar()->value());

    /* a new page puts the bar back to the top and spans the new page */
    view->pane()->go_next();
    QCOMPARE(list->count(), 2);
    QCOMPARE(bar->value(), 0);
    // Two entries are shorter than the list, so the span falls to its least value, 335.
    QCOMPARE(bar->span(), 335);
}

void SearchViewTest::side_bar_where_content_fits()
{
    FakeEngine engine;
    const auto view = view_with_hits(engine, 2, QSize(900, 400));
    QVERIFY(view);
    CMainListBox *list = view->result_list(0);
    CSearchSideBar *bar = view->side_bar();
    QVERIFY(list->content_height() < 240);
    // The step of 84 checked below is not an entry's height, so it shows a fixed step rather than
    // an entry step.
    QVERIFY(entry_height(list, 0) != 84);
    QCOMPARE(view->content_height(), 335); /* at least 335 */
    /* the list (240) is shorter than 335: the bar shows, over 0–335 */
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->span(), 335);
    QCOMPARE(bar->pageStep(), 240);
    /* the entries fit: a step moves only the bar, by 84 */
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar->value(), 84);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QCOMPARE(top_row(list), 0);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCOMPARE(bar->value(), 0);

    /* a list at least 335 high: no bar, and the wheel does nothing */
    view->resize(900, 700);
    // At 700 high the list is at least 335, so the bar is hidden and the wheel scrolls nothing.
    QVERIFY(bar->isHidden());
    turn_wheel(list->viewport(), -120);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QCOMPARE(top_row(list), 0);

    /* no results: nothing to step over, the bar moves by 84 */
    CQVXViewSearch empty(engine.backend(), nullptr);
    empty.resize(900, 400);
    empty.show();
    QSignalSpy shown(&empty, &CQVXViewSearch::results_shown);
    empty.search(QStringLiteral("nothing"));
    QVERIFY(wait_shown(empty, shown));
    // Even with no rows the bar shows, over the least span.
    QVERIFY(empty.side_bar()->isVisible());
    empty.side_bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(empty.side_bar()->value(), 84);
}

void SearchViewTest::narrow_view_keeps_its_width()
{
    FakeEngine engine;
    // At 500 wide the view is narrow: its canvas stays 630 wide inside a scroll area, so 130
    // pixels scroll sideways.
    const auto view = view_with_hits(engine, 3, QSize(500, 600));
    QVERIFY(view);
    QVERIFY(view->is_narrow());
    QVERIFY(!view->is_low());
    QScrollArea *area = view->scroll_area();
    QCOMPARE(area->widget()->width(), 630);
    QCOMPARE(view->pane()->width(), 630);
    // The result list is 250 narrower than the canvas, here and at 1000 wide, and the group list
    // sits 220 from the canvas's right edge.
    QCOMPARE(view->result_list(0)->width(), 630 - 250);
    QCOMPARE(view->group_list()->x(), 630 - 220);
    QVERIFY(area->horizontalScrollBar()->isVisible());
    QCOMPARE(area->horizontalScrollBar()->maximum(), 130);
    area->horizontalScrollBar()->setValue(60);
    QCOMPARE(area->horizontalScrollBar()->value(), 60);
    view->resize(520, 600); /* a size change puts it back to the left */
    QCOMPARE(area->horizontalScrollBar()->value(), 0);
    /* wide again: laid out on the full width, no sideways scrolling */
    view->resize(1000, 600);
    QVERIFY(!view->is_narrow());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QCOMPARE(view->pane()->width(), 1000);
    QCOMPARE(view->result_list(0)->width(), 750);
}

void SearchViewTest::low_view_scrolls_itself()
{
    FakeEngine engine;
    // At 150 high the view is low: the canvas scrolls inside the view, and the side bar is hidden.
    const auto view = view_with_hits(engine, 2, QSize(900, 150));
    QVERIFY(view);
    QVERIFY(view->is_low());
    QScrollArea *area = view->scroll_area();
    CMainListBox *list = view->result_list(0);
    /* H at its least (335): the view scrolls over 480 */
    QCOMPARE(view->content_height(), 335);
    // With H at its least, the canvas is 480 high, the list 335 and the group list 320.
    QCOMPARE(view->canvas_height(), 480);
    QCOMPARE(area->widget()->height(), 480);
    QVERIFY(area->verticalScrollBar()->isVisible());
    QCOMPARE(area->verticalScrollBar()->maximum(), 480 - area->viewport()->height());
    QVERIFY(view->side_bar()->isHidden());
    QCOMPARE(list->height(), 335);
    QCOMPARE(view->group_list()->height(), 320);
    /* the wheel scrolls the view; a size change puts it back to the top */
    turn_wheel(list->viewport(), -120);
    // The wheel scrolls the view, not the list.
    QVERIFY(area->verticalScrollBar()->value() > 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    view->resize(900, 140);
    QCOMPARE(area->verticalScrollBar()->value(), 0);

    /* taller content: the view scrolls over H + 160, the list as tall as H */
    const auto tall = view_with_hits(engine, 10, QSize(900, 150));
    QVERIFY(tall);
    const int H = tall->result_list(0)->content_height();
    QVERIFY(H > 335);
    QCOMPARE(tall->content_height(), H);
    // Content taller than 335 makes the canvas H + 160 high, with both lists H high.
    QCOMPARE(tall->scroll_area()->widget()->height(), H + 160);
    QCOMPARE(tall->result_list(0)->height(), H);
    QCOMPARE(tall->group_list()->height(), H);
    QVERIFY(tall->side_bar()->isHidden());

    /* high enough again: no view scrolling, the side bar is back */
    tall->resize(900, 600);
    QVERIFY(!tall->is_low());
    QVERIFY(!tall->scroll_area()->verticalScrollBar()->isVisible());
    // At 600 high the list is 440, 160 less than the view, as at 400 high where it was 240; the
    // bar shows only if the content is taller.
    QCOMPARE(tall->result_list(0)->height(), 440);
    QCOMPARE(tall->side_bar()->isVisible(), 440 < tall->content_height());
}

/* ---------------------------------------------------------------- real engine and packages */

void SearchViewTest::engine_snippets()
{
    using qvx::se::intree::snippet;
    // Each match sits far from the text's ends, so the snippet must be cut around it; with 120 as
    // the last argument the result stays under 400 bytes.
    const std::string text = std::string(600, 'x') + " The timer counts the PWM period. " + std::string(600, 'y') +
        " Timers run <fast> & well.";
    std::string s = snippet("pwm", text.data(), text.size(), 120);
    // The word is found regardless of case and kept as written in the text, here PWM.
    QVERIFY2(s.find("<b>PWM</b>") != std::string::npos, s.c_str());
    QVERIFY(s.size() < 400);
    s = snippet("timer", text.data(), text.size(), 400);
    QVERIFY2(s.find("<b>timer</b>") != std::string::npos, s.c_str()); /* the stem matches too */
    s = snippet("fast", text.data(), text.size(), 80);
    QVERIFY2(s.find("&lt;<b>fast</b>&gt;") != std::string::npos, s.c_str()); /* escaped around the word */
    const std::string zh = "开发板的定时器可以产生PWM波形，定时器的时钟来自总线。";
    // Chinese text without spaces is matched too.
    s = snippet("定时器", zh.data(), zh.size(), 200);
    QVERIFY2(s.find("<b>定时器</b>") != std::string::npos, s.c_str());
    // Empty text, a 2000-character query and a null query each give an empty snippet.
    QVERIFY(snippet("pwm", "", 0, 100).empty());
    const std::string huge(2000, 'q');
    QVERIFY(snippet(huge.c_str(), text.data(), text.size(), 100).empty()); /* over the query limits */
    QVERIFY(snippet(nullptr, text.data(), text.size(), 100).empty());
}

void SearchViewTest::real_package_meta_and_snippet()
{
    qvx::test::TempDir dir("search-view");
    const std::string package = dir.file("p.qpk");
    // Three files: a.htm with the word after 300 letters, b.htm, and b.htm.meta, whose lines give
    // b.htm's title, brief, level and label.
    QVERIFY(qvx::test::make_package(
        package,
        {{"/doc/a.htm",
          "<html><head><title>A</title></head><body><p>" + std::string(300, 'z') +
              " configure the watchdog before the timer starts.</p></body></html>"},
         {"/doc/b.htm", "<html><body>b</body></html>"},
         {"/doc/b.htm.meta", "Title:Bee\r\nBrief:All about b\r\nLevel:4\r\nLabel:ARM9;视频\r\n"}}));
    const SearchBackend real = SearchBackend::real();
    const HitMeta b = real.read_meta(package, "/doc/b.htm");
    QVERIFY(b.found);
    QCOMPARE(b.title, QStringLiteral("Bee"));
    QCOMPARE(b.brief, QStringLiteral("All about b"));
    QCOMPARE(b.level, 4);
    QCOMPARE(b.label, QStringLiteral("ARM9;视频"));
    // a.htm has no .meta file, so nothing is found for it.
    QVERIFY(!real.read_meta(package, "/doc/a.htm").found);
    // The snippet is read from the page inside the package, with the word in bold.
    const QString s = real.snippet(package, "/doc/a.htm", QStringLiteral("watchdog"));
    QVERIFY2(s.contains(QStringLiteral("<b>watchdog</b>")), qPrintable(s));
    /* a package removed while its results are shown: no text, no crash */
    std::filesystem::remove(package);
    QVERIFY(real.snippet(package, "/doc/a.htm", QStringLiteral("watchdog")).isEmpty());
    QVERIFY(!real.read_meta(package, "/doc/b.htm").found);
}

void SearchViewTest::bad_queries_on_real_engine_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("refused");
    // Only the 100 KB query and the query of seventeen wildcards are refused; the others give no
    // hits without a refusal.
    QTest::newRow("100 KB") << QString(100 * 1024, u'a') << true;
    QTest::newRow("only punctuation") << QStringLiteral("!@#$%^&*()_+{}|:<>?") << false;
    QTest::newRow("NUL bytes") << QStringLiteral("pwm") + QChar(0) + QStringLiteral("timer") << false;
    // fromUtf8 turns the bad bytes into replacement characters before the query reaches the view.
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("\xff\xfe\xc3(\xed\xa0\x80 pwm") << false;
    QTest::newRow("unbalanced quote") << QStringLiteral("\"pwm timer") << false;
    QTest::newRow("lone star") << QStringLiteral("*") << false;
    QTest::newRow("many wildcards") << QStringLiteral("a* b* c* d* e* f* g* h* i* j* k* l* m* n* o* p* q*") << true;
}

void SearchViewTest::bad_queries_on_real_engine()
{
    QFETCH(QString, query);
    QFETCH(bool, refused);
    qvx::test::TempDir store("search-view-store");
    // Each row searches an empty store of its own, so no query can have hits.
    qputenv("QVX_INDEX_STORE", QByteArray::fromStdString(store.path().string()));
    {
        CQVXViewSearch view(SearchBackend::real(), nullptr);
        QSignalSpy shown(&view, &CQVXViewSearch::results_shown);
        view.search(query);
        QVERIFY(wait_shown(view, shown));
        QCOMPARE(view.state(), CQVXViewSearch::kShown);
        QCOMPARE(view.item_count(0), 0);
        const QString empty = view.result_list(0)->empty_text();
        // A refused query is told apart by 1024 in the empty text.
        QCOMPARE(empty.contains(QStringLiteral("1024")), refused);
        QVERIFY(empty.size() < 2000); /* the query is cut in the text */
        view.grab();
    }
    qunsetenv("QVX_INDEX_STORE");
}

/* A search still in the engine when the program ends: the end drains the
 * application's workers (the search notices and stops), then the view
 * goes, then the engine is released; no job touches the engine after that.
 * The engine call is held at a gate that opens only once the drain has
 * begun, so the drain is sure to find the job inside the engine. */
void SearchViewTest::slow_search_then_exit()
{
    qvx::test::TempDir store("search-view-exit");
    qputenv("QVX_INDEX_STORE", QByteArray::fromStdString(store.path().string()));
    // A pool of two workers, installed as the application's pool, which the view's search job runs
    // on.
    auto pool = std::make_unique<qvx::workers::WorkerPool>(2);
    qvx::workers::WorkerPool::set_application(pool.get());
    std::atomic<bool> in_engine{false};
    std::atomic<bool> gate{false};
    SearchBackend backend = SearchBackend::real();
    const auto engine_search = backend.search;
    // The real search is wrapped: it marks itself inside the engine and spins until the gate
    // opens, so the job is still in the engine when the drain starts; the locals it captures by
    // reference outlive it because the drain waits for the job.
    backend.search = [&, engine_search](const char *query, result_info **array) {
        in_engine = true;
        while (!gate.load())
            std::this_thread::yield();
        const int count = engine_search(query, array);
        in_engine = false;
        return count;
    };
    auto view = std::make_unique<CQVXViewSearch>(backend, nullptr);
    view->search(QStringLiteral("watchdog"));
    QTRY_VERIFY(in_engine.load());
    // The gate opens only once draining() reports the drain under way.
    std::thread opener([&] {
        while (!pool->draining())
            std::this_thread::yield();
        gate = true;
    });
    pool->drain(); /* what the application's end does first */
    opener.join();
    // drain returned only after the job had left the engine.
    QVERIFY(!in_engine.load());
    QVERIFY(!pool->start([] {})); /* nothing starts any more */
    // Pending queued calls are removed so none is delivered to the view, which goes next.
    QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    view.reset();
    // The engine is released only after the view is gone.
    release_se();
    pool.reset(); /* uninstalls itself */
    qunsetenv("QVX_INDEX_STORE");
}

QTEST_MAIN(SearchViewTest)
#include "search_view_test.moc"
