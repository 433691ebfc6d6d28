/*
 * The search window's document and view: CQVXDocSearch (the "Search"
 * document: no data, titled "搜索") and CQVXViewSearch, which carries the
 * search pane (CDlgSearch) across its top, the result lists (CMainListBox,
 * one per group, one shown at a time) and the group list (CRightListBox)
 * in a right-hand column, with a scroll bar of its own down its right
 * edge (CSearchSideBar) that scrolls the shown result list.
 *
 * Below 630 pixels of width the view keeps 630 and scrolls sideways
 * (narrow); below 160 pixels of height it is low: the view itself scrolls
 * up and down over the whole content (480 pixels, or the content height
 * plus 160), the lists are as tall as the content and the side bar is
 * hidden. Pane, lists and column sit on a canvas inside a scroll area.
 *
 * Each search runs on a worker of the view's search runner
 * (search_runner.h): the engine call, the sort by level and the metadata of
 * every hit. A newer search abandons the running one: its outcome is never
 * shown and its result array is released when it arrives. The
 * user-interface thread only shows results, pages, sorts (the engine's sort
 * on the array it holds) and reverses. Snippets for the shown results that
 * have no brief are made by the runner as each page is shown.
 *
 * The values of the filter rows are what is installed, read by the runner
 * on a worker when the view is made (and again when a hit comes from a set
 * they do not know); each is shown with its number of hits.
 *
 * Before its first search the view offers the main window's quick search
 * (a button under the empty state's text).
 *
 * The view talks to the main window through signals: open_topic,
 * full_text_search (from the pane), add_result_to_favorites and
 * quick_search_requested.
 *
 * Divided into: the document; the view's interface; its state.
 */
#ifndef QVX_SEARCH_QVX_VIEW_SEARCH_H
#define QVX_SEARCH_QVX_VIEW_SEARCH_H

#include "main_list_box.h"
#include "qvx_view_search_fill.h"
#include "right_list_box.h"
#include "search_runner.h"
#include "search_side_bar.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class CDlgSearch;
class CMainListBox;
class QPainter;
class QPushButton;
class QScrollArea;
class QWheelEvent;

class CQVXDocSearch : public QObject {
    Q_OBJECT
public:
    explicit CQVXDocSearch(QObject *parent = nullptr);
    QString title() const { return title_; }
    /* Takes the title again from the resources (text 32803). */
    void relocalise();

signals:
    void title_changed(const QString &title);

private:
    QString title_;
};

class CQVXViewSearch : public QWidget {
    Q_OBJECT
public:
    enum State { kNoSearch = 0, kSearching = 1, kShown = 2, kFailed = 3 };
    static constexpr int kGroups = 4;
    /* Attempts to start a worker before the search is given up. */
    static constexpr int kWorkerAttempts = SearchRunner::kWorkerAttempts;
    static constexpr int kWorkerRetryMs = SearchRunner::kWorkerRetryMs;
    /* Layout: the narrowest width and the lowest height laid out as they
     * are; the least content height; the scroll height of a low view. */
    static constexpr int kMinWidth = 630;
    static constexpr int kLowHeight = 160;
    static constexpr int kMinContentHeight = 335;
    static constexpr int kScrollHeight = 480;

    explicit CQVXViewSearch(QWidget *parent = nullptr);
    /* With another backend (tests, benchmarks). */
    CQVXViewSearch(SearchBackend backend, QWidget *parent);
    ~CQVXViewSearch() override;

    CQVXDocSearch *document() const { return doc_; }
    CDlgSearch *pane() const { return pane_; }
    CMainListBox *result_list(int group) const;
    CRightListBox *group_list() const { return groups_; }
    CSearchSideBar *side_bar() const { return side_bar_; }
    /* The view's own scrolling (narrow or low). */
    QScrollArea *scroll_area() const { return area_; }
    State state() const { return state_; }
    /* What the view shows before its first search: a button that asks the
     * main window for its quick search (quick_search_requested). */
    QPushButton *quick_search_offer() const { return offer_; }

    /* ---- what the main window calls ---- */
    /* Runs a search for `text`: a plain query, or a saved form
     * "query(category;technique;content type)". */
    void search(const QString &text);
    /* The page size (5..50); when a search exists the pane goes to the
     * first page. */
    void set_per_page(int n);
    int per_page() const;
    /* The query of the current search and the filters in saved form
     * (category;technique;content type). */
    QString search_text() const;
    QString filter_text() const;
    /* The selected result of the shown group; empty when none. */
    QString selected_title() const;
    QString selected_url() const;
    /* The words of the current query, to mark in an opened page. */
    QStringList highlight_words() const;
    /* The history of queries shared with the main window. */
    void set_history(std::shared_ptr<QStringList> history);

    /* Retitles after a language change. */
    void relocalise();

    /* ---- for tests ---- */
    int hit_count() const { return static_cast<int>(hits_.size()); }
    int item_count(int group) const;
    bool worker_running() const { return runner_->running(); }
    quint64 generation() const { return runner_->generation(); }
    bool is_narrow() const { return narrow_; }
    bool is_low() const { return low_; }
    /* H: the shown list's entries, at least 335. */
    int content_height() const { return content_height_; }
    /* The height the view scrolls over when low (the canvas). */
    int canvas_height() const;

signals:
    /* Open a topic; new_window: in a new topic window. */
    void open_topic(const QString &url, bool new_window);
    /* A search from the pane's search button. */
    void full_text_search(const QString &text);
    /* Add the selected result to the favorites. */
    void add_result_to_favorites();
    /* The offer of the empty view was taken: the keyboard into the main
     * window's quick search. */
    void quick_search_requested();
    /* A search's results (or its failure) are shown; pages drawn (tests,
     * benchmarks). */
    void results_shown();
    /* Snippets of the shown page arrived. */
    void snippets_shown();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void on_outcome(const std::shared_ptr<SearchOutcome> &outcome);
    void on_start_failed();
    void fill(bool reverse);
    SearchResultItem item_of(int hit) const;
    void show_page_of(int group, PageRange range);
    void on_snippets(const std::vector<SnippetMade> &made);
    void show_group(int g, bool focus = true);
    void schedule_snippets();
    void request_snippets();
    void on_page_request(int first, int last, int total);
    void on_sort_changed(int index);
    void on_order_changed(bool reverse);
    void on_filters_changed();
    void on_filter_choices(const FilterChoices &choices);
    void show_filter_values();
    void clear_results();
    void set_status_of_groups(const QString &text);
    SearchFilters current_filters() const;
    void layout_children();
    void paint_canvas(QPainter &p);
    void place_offer();
    void watch_wheel(QWidget *w);
    bool on_wheel(QWheelEvent *event);

    CQVXDocSearch *doc_;
    QScrollArea *area_;
    QWidget *canvas_;
    CSearchSideBar *side_bar_;
    QRect column_; /* the right-hand column (1021), painted by the view */
    int content_height_ = kMinContentHeight;
    bool narrow_ = false;
    bool low_ = false;
    int wheel_rest_ = 0; /* wheel turn short of a notch */
    CDlgSearch *pane_;
    std::array<CMainListBox *, kGroups> lists_{};
    CRightListBox *groups_;
    QPushButton *offer_; /* shown while there is no search */
    State state_ = kNoSearch;
    QString query_;
    QString failure_;      /* what the lists say when the search failed */
    SearchRunner *runner_; /* a child of the view */

    /* The current result. */
    std::shared_ptr<EngineArray> array_;
    int count_ = 0;
    std::vector<SearchHit> hits_;
    std::vector<int> order_;                       /* hits in the array's order */
    QHash<const char *, int> hit_by_key_;          /* the engine's topic string -> hit */
    std::array<std::vector<int>, kGroups> stores_; /* hits of each group, in display order */
    bool reverse_ = false;
    int selected_group_ = 0;
    bool snippets_scheduled_ = false;
    FilterChoices choices_;        /* what the filter rows offer */
    bool choices_loading_ = false; /* a worker reads them */
};

#endif
