/*
 * The saved form of a full-text search, as the favorites keep it and as a
 * companion program may send it: the query, then "(", the three filter
 * labels (category, technique, content type) joined by ";", then ")":
 *
 *     pwm(ARM嵌入式开发平台;;视频)
 *
 * The form is read back from its last "(": a query may itself hold "(" and
 * ";" ("a(b)c(d;e;f)" is the query "a(b)c"). Only a text that ends with ")"
 * is a saved form; any other text is a plain query, so "printf(" searches
 * for what was typed.
 */
#ifndef QVX_SEARCH_SAVED_SEARCH_H
#define QVX_SEARCH_SAVED_SEARCH_H

#include <QString>

struct SavedSearch {
    QString query;
    bool has_filters = false; /* the text was a saved form */
    QString category;
    QString technique;
    QString content_type;

    bool operator==(const SavedSearch &) const = default;
};

/* Reads `text`. A saved form gives the part before its last "(" as the
 * query and the part between it and the closing ")" as the filters: with
 * two or more ";" the first three pieces are category, technique and
 * content type; with one ";" the text before it is the category and the
 * other two are empty; with none all three are empty. Any other text is the
 * query as it stands, with has_filters false. */
SavedSearch parse_saved_search(const QString &text);

/* The saved form of a query and its three filter labels. */
QString saved_search_form(const QString &query, const QString &category, const QString &technique,
                          const QString &content_type);

#endif
