/*
 * CDlgSearch: the search pane (dialog 139) across the top of the search
 * results view: the query box with the run's query history, the search
 * button, the three filter rows with their drop-down check lists, the sort
 * box, the order toggle, and the paging buttons with the range text.
 *
 * The pane never calls the engine. The search button asks the main window
 * for a search; the view tells the pane the page range, and the pane
 * tells the view when the user pages, sorts, reverses the order or changes
 * the filters.
 *
 * The filter rows offer what is installed: the first row the documentation
 * sets, the other two the collection names the topics' labels carry, each
 * value with the number of the current search's topics that take it. The
 * view gives the values (set_values); until then a row offers none. An open
 * list is sized to its values and may reach below the pane, over the view.
 *
 * The query history is the main window's list for the run of the program:
 * the pane copies it when it is made and writes it back at each change.
 */
#ifndef QVX_SEARCH_DLG_SEARCH_H
#define QVX_SEARCH_DLG_SEARCH_H

#include "dlg_search_rules.h"

#include <QWidget>

#include <array>
#include <memory>

class CIconButton;
class QComboBox;
class QLabel;
class QListWidget;

/* "All" of a filter row in a saved form, whatever the language. */
inline constexpr char kSavedAll[] = "全部";

class CDlgSearch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 145;
    static constexpr int kMinWidth = 630;

    explicit CDlgSearch(QWidget *parent = nullptr);
    ~CDlgSearch() override;

    /* The main window's query history; the pane shows it and keeps it. */
    void set_history(std::shared_ptr<QStringList> history);
    QStringList history() const;

    /* ---- what the view calls ---- */
    /* Stores the range (last cut to total), writes text 151, sets the
     * enabled states; notify: emits page_request. */
    void set_range(int first, int last, int total, bool notify);
    PageRange range() const { return range_; }
    /* A new page size goes to the first page. */
    void set_per_page(int n);
    int per_page() const { return per_page_; }
    QString query_text() const;
    /* Moves `text` to the top of the history and shows it in the query box. */
    void set_query(const QString &text);
    void set_shown_query(const QString &text);
    QString shown_query() const;
    /* The three filter labels: category, technique, content type. */
    std::array<QString, 3> filters() const;
    /* The labels as a saved form keeps them: "全部" in every language. */
    std::array<QString, 3> saved_filters() const;
    /* Writes the three labels; "全部" is shown in the current language. */
    void set_filters(const QString &category, const QString &technique, const QString &content_type);
    /* Hides each open filter list the point `global_pos` lies outside of
     * (and outside its button), then writes the row labels from the checks. */
    void close_filter_lists(const QPoint &global_pos);
    bool reverse() const { return reverse_; }
    int sort_index() const;

    /* ---- the user's actions, callable (tests, keyboard) ---- */
    void click_search();
    void toggle_filter_list(int row);
    /* The values row `row` offers, with the number of topics each takes
     * (none given: no numbers shown). The row's label stays; an open list
     * shows the checks the label stands for. */
    void set_values(int row, const QStringList &values, const QList<int> &counts = {});
    QStringList values(int row) const;
    /* The list of row `row` (tests, screenshots). */
    QListWidget *filter_list(int row) const;

    /* Checks exactly the values of `row` listed in `checked`. */
    void set_checks(int row, const QList<bool> &checked);
    QList<bool> checks(int row) const;
    bool filter_list_visible(int row) const;
    void go_first();
    void go_previous();
    void go_next();
    void go_last();
    void choose_sort(int index);
    void toggle_order();

    /* Retitles after a language change. */
    void relocalise();

signals:
    /* To the main window: a search for the saved form of the query and filters. */
    void full_text_search(const QString &text);
    /* To the view: the user pages. */
    void page_request(int first, int last, int total);
    /* To the view: the user picks another sort order. */
    void sort_changed(int index);
    /* 1039 to the view. */
    void order_changed(bool reverse);
    /* The filter labels changed. */
    void filters_changed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void set_button_tips();
    CIconButton *icon_button(int id, int over, int elsewhere, int disabled);
    void update_states();
    void write_labels();
    void place_filter_list(int row);
    void save_history();

    QComboBox *query_ = nullptr;                    /* 1005 */
    CIconButton *search_ = nullptr;                 /* 1004 */
    std::array<CIconButton *, 3> filter_buttons_{}; /* 1025, 1007, 1008 */
    std::array<QLabel *, 3> captions_{};            /* 1028, 1029, 1030 */
    std::array<QLabel *, 3> labels_{};              /* 1031, 1032, 1033 */
    std::array<QListWidget *, 3> lists_{};          /* 1024, 1026, 1027 */
    std::array<QStringList, 3> values_;
    QWidget *frame_ = nullptr;                                                               /* 1006 */
    QWidget *rule1_ = nullptr;                                                               /* 1021 */
    QWidget *rule2_ = nullptr;                                                               /* 1022 */
    QLabel *search_caption_ = nullptr;                                                       /* 1018 */
    QLabel *shown_query_ = nullptr;                                                          /* 1010 */
    QLabel *sort_caption_ = nullptr;                                                         /* 1019 */
    QComboBox *sort_ = nullptr;                                                              /* 1012 */
    CIconButton *order_ = nullptr;                                                           /* 1013 */
    CIconButton *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr; /* 1014 1015 1017 1016 */
    QLabel *range_text_ = nullptr;                                                           /* 1020 */
    PageRange range_;
    int per_page_ = 10;
    bool reverse_ = false;
    QString labels_all_; /* text 150 in the language the labels are in */
    std::shared_ptr<QStringList> history_;
};

#endif
