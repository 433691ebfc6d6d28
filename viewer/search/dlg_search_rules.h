/*
 * The rules of the search pane that need no window: the fixed filter
 * tables, the query history, the filter labels and how a topic passes
 * them, and the paging arithmetic with the enabled states it gives.
 *
 * Divided into: value tables; history; filter labels; paging.
 */
#ifndef QVX_SEARCH_DLG_SEARCH_RULES_H
#define QVX_SEARCH_DLG_SEARCH_RULES_H

#include <QList>
#include <QString>
#include <QStringList>

/* ---- value tables, in the order the check lists show them ----
 * The fixed values of the three rows. The pane offers what is installed
 * instead (the documentation sets, then the collection names the topics
 * carry, twice: one row each, both must pass); these stay the reference
 * the rules are stated with. */
QStringList search_categories();    /* 5 */
QStringList search_techniques();    /* 10 */
QStringList search_content_types(); /* 6 */
QStringList search_sort_modes();    /* "级别" (index 0), "标题" (index 1), "相关性" (index 2) */

/* The engine's sort mode of sort box entry `index`: 1 level (the more
 * relevant first within a level), 4 title, 2 relevance. */
int engine_sort_mode(int index);

/* ---- history ---- */
/* Moves `text` to the top of `history`: first deletes the first entry that
 * begins with `text` without regard to case, then inserts `text` at 0. */
void push_history(QStringList &history, const QString &text);

/* ---- filter labels ---- */
/* The label of a row: the checked values joined by "," in list order, or
 * `all` when none or every value is checked. */
QString filter_label(const QStringList &values, const QList<bool> &checked, const QString &all);
/* The checks a row's label stands for: every value when the label equals
 * `all`, else each value that equals one of the label's ","-pieces. */
QList<bool> filter_checks(const QStringList &values, const QString &label, const QString &all);
/* Whether a topic whose ".meta" Label is `topic_label` (names separated by
 * ";") passes a filter row reading `row_label`: the row reads `all` or is
 * empty, or one of its ","-pieces equals one of the topic's names. */
bool passes_filter(const QString &row_label, const QString &topic_label, const QString &all);
/* The same for the first row, whose values are documentation sets: the
 * topic passes when a piece equals `set` (the short name of its package),
 * or, as a form saved with collection names in the row has it, when a
 * piece is one of the topic's names. */
bool passes_set_filter(const QString &row_label, const QString &set, const QString &topic_label, const QString &all);

/* ---- paging ---- */
struct PageRange {
    int first = 0; /* 1-based; 0 before any result */
    int last = 0;
    int total = 0;
    bool operator==(const PageRange &) const = default;
};

/* The range as it is stored: last cut to total. */
PageRange clamp_range(PageRange r);
PageRange first_page(int total, int per_page);
PageRange last_page(int total, int per_page);
/* Next and previous from `r`; `r` itself when there is none. */
PageRange next_page(PageRange r, int per_page);
PageRange previous_page(PageRange r, int per_page);

struct PagingStates {
    bool first_previous = false; /* first is neither 0 nor 1 */
    bool next_last = false;      /* last differs from total */
    bool sort_order = false;     /* total is neither 0 nor 1 */
    bool operator==(const PagingStates &) const = default;
};
PagingStates paging_states(PageRange r);

#endif
