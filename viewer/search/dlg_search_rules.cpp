/*
 * The rules of the search pane that need no window.
 */
#include "dlg_search_rules.h"

#include "topic_labels.h"

QStringList search_categories()
{
    return {QStringLiteral("ARM嵌入式开发平台"), QStringLiteral("嵌入式工控模块"), QStringLiteral("ARM嵌入式工控机"),
            QStringLiteral("DSP嵌入式开发平台"), QStringLiteral("Cortex M3嵌入式开发平台")};
}

QStringList search_techniques()
{
    return {QStringLiteral("ARM7"),      QStringLiteral("ARM9"),      QStringLiteral("ARM11"),
            QStringLiteral("Cortex-A8"), QStringLiteral("Cortex-M0"), QStringLiteral("Cortex-M3"),
            QStringLiteral("DSP"),       QStringLiteral("工控主板"),  QStringLiteral("核心模块"),
            QStringLiteral("无线模块")};
}

QStringList search_content_types()
{
    return {QStringLiteral("文档和文章"), QStringLiteral("视频"), QStringLiteral("PPT"),
            QStringLiteral("模板"),       QStringLiteral("图书"), QStringLiteral("源码")};
}

QStringList search_sort_modes() { return {QStringLiteral("级别"), QStringLiteral("标题"), QStringLiteral("相关性")}; }

// Takes an index in the order of search_sort_modes: 1 gives 4, 2 gives 2, and 0 or any other index
// gives 1.
int engine_sort_mode(int index) { return index == 1 ? 4 : index == 2 ? 2 : 1; }

void push_history(QStringList &history, const QString &text)
{
    // Removes at most one entry: the first that begins with `text`, ignoring case, so pushing
    // "arm" onto {"ARM9", "arm"} drops "ARM9" and leaves {"arm", "arm"}.
    for (qsizetype i = 0; i < history.size(); ++i)
        if (history[i].startsWith(text, Qt::CaseInsensitive)) {
            history.removeAt(i);
            break;
        }
    history.prepend(text);
}

QString filter_label(const QStringList &values, const QList<bool> &checked, const QString &all)
{
    QStringList picked;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (i < checked.size() && checked[i])
            picked.append(values[i]);
    // Checking none or every value gives `all`; checks beyond the values are ignored, e.g. values
    // {A, B, C}, checks {1, 0, 1} give "A,C".
    if (picked.isEmpty() || picked.size() == values.size())
        return all;
    return picked.join(u',');
}

QList<bool> filter_checks(const QStringList &values, const QString &label, const QString &all)
{
    // Every value starts checked when the label is `all`; otherwise each value is checked only if
    // it is one of the comma-separated pieces.
    QList<bool> checks(values.size(), label == all);
    if (label == all)
        return checks;
    const QStringList pieces = label.split(u',');
    for (qsizetype i = 0; i < values.size(); ++i)
        checks[i] = pieces.contains(values[i]);
    return checks;
}

bool passes_filter(const QString &row_label, const QString &topic_label, const QString &all)
{
    // An empty row label and `all` let every topic through.
    if (row_label.isEmpty() || row_label == all)
        return true;
    const std::string label = topic_label.toStdString();
    for (const QString &piece : row_label.split(u','))
        if (!piece.isEmpty() && qvx::shell::label_has_collection(label, piece.toStdString()))
            return true;
    return false;
}

// A piece naming the documentation set itself passes; otherwise the topic's label decides as in
// passes_filter.
bool passes_set_filter(const QString &row_label, const QString &set, const QString &topic_label, const QString &all)
{
    if (row_label.isEmpty() || row_label == all)
        return true;
    for (const QString &piece : row_label.split(u','))
        if (!piece.isEmpty() && piece == set)
            return true;
    return passes_filter(row_label, topic_label, all);
}

PageRange clamp_range(PageRange r)
{
    // Cuts only `last`; `first` is not adjusted.
    r.last = std::min(r.last, r.total);
    return r;
}

// E.g. total 3, per page 10 gives {1, 3, 3}; total 0 gives {1, 0, 0}.
PageRange first_page(int total, int per_page) { return clamp_range({1, std::min(total, per_page), total}); }

PageRange last_page(int total, int per_page)
{
    // Keeps the division below from running with a zero page size.
    if (total <= 0 || per_page <= 0)
        return first_page(total, per_page);
    // E.g. total 23, per page 10: 10 × (22 / 10) + 1 = 21, giving {21, 23, 23}; total 20 gives
    // {11, 20, 20}.
    return clamp_range({per_page * ((total - 1) / per_page) + 1, total, total});
}

PageRange next_page(PageRange r, int per_page)
{
    if (r.last >= r.total)
        return r;
    // E.g. {11, 20, 23} with 10 per page becomes {21, 30}, cut to {21, 23, 23}.
    return clamp_range({r.last + 1, r.last + per_page, r.total});
}

PageRange previous_page(PageRange r, int per_page)
{
    if (r.first <= 1)
        return r;
    // E.g. {21, 23, 23} with 10 per page becomes {11, 20, 23}; a first of 5 gives {1, 4}.
    return clamp_range({std::max(1, r.first - per_page), r.first - 1, r.total});
}

PagingStates paging_states(PageRange r)
{
    // In order: whether the range starts past the first item, whether it ends before the total,
    // and whether the total is above 1.
    return {r.first != 0 && r.first != 1, r.last != r.total, r.total != 0 && r.total != 1};
}
