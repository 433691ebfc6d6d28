/*
 * The search window: the MDI child of the "Search" template. It is always
 * the first MDI child. Until the full-text search view exists it holds a
 * plain view that says what it is for and remembers the last search it was
 * handed and its page size.
 */
#ifndef QVX_SHELL_SEARCH_FRAME_H
#define QVX_SHELL_SEARCH_FRAME_H

#include <QMdiSubWindow>
#include <QWidget>

class QLabel;

class CQVXViewSearch : public QWidget {
    Q_OBJECT
public:
    explicit CQVXViewSearch(QWidget *parent = nullptr);

    /* Runs a full-text search for `text` (shown until the search view exists). */
    void search(const QString &text);
    QString search_text() const { return search_text_; }
    QString filter_text() const { return QString(); }
    void set_per_page(int n) { per_page_ = n; }
    int per_page() const { return per_page_; }
    /* The title and URL of the selected result (none yet). */
    QString selected_title() const { return QString(); }
    QString selected_url() const { return QString(); }

    /* Retitles the texts after a language change. */
    void relocalise();

private:
    QLabel *label_;
    QString search_text_;
    int per_page_ = 10;
};

class CSearchFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CSearchFrame(QWidget *parent = nullptr);
    CQVXViewSearch *view() const { return view_; }

private:
    CQVXViewSearch *view_;
};

#endif
