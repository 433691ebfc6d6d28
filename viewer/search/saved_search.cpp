/*
 * The saved form of a search: building it and reading it back.
 */
#include "saved_search.h"

#include <QStringList>

// Only a text ending in ")" with a "(" somewhere is read as a saved form. "()" is still one: it
// gives has_filters true and all three filters empty.
SavedSearch parse_saved_search(const QString &text)
{
    SavedSearch out;
    const qsizetype open = text.lastIndexOf(u'(');
    if (open < 0 || !text.endsWith(u')')) {
        out.query = text;
        return out;
    }
    out.query = text.left(open);
    out.has_filters = true;
    // Drops both parentheses. For "q(a;b;c)", size 8 and open 1 give mid(2, 5), which is "a;b;c".
    const QString filters = text.mid(open + 1, text.size() - open - 2);
    const QStringList pieces = filters.split(u';');
    // Pieces after the third are ignored.
    if (pieces.size() >= 3) {
        out.category = pieces[0];
        out.technique = pieces[1];
        out.content_type = pieces[2];
    } else if (pieces.size() == 2) {
        out.category = pieces[0];
    }
    return out;
}

QString saved_search_form(const QString &query, const QString &category, const QString &technique,
                          const QString &content_type)
{
    return query + u'(' + category + u';' + technique + u';' + content_type + u')';
}
