/*
 * The quick search in the main window: a box in a tool bar of its own
 * (Ctrl+K puts the keyboard there) and, under it, a list of what the typed
 * text finds across every catalogued set, as it is typed: keywords first
 * (exact, prefix, anywhere, fuzzy), then full-text hits by relevance with
 * their snippets, each row with its set's short name. Up and Down (and Page
 * Up, Page Down) move in the list while the keyboard stays in the box;
 * Enter opens the chosen row, or the first one, in the topic window
 * (Shift+Enter in a new one); Escape closes the list. A text that begins
 * with "py:" (the start of a set's short name and a colon) searches that
 * set only.
 *
 * The ranking and the engine calls run on the worker of
 * quick_search_worker.h; the user-interface thread only draws.
 */
#ifndef QVX_SEARCH_QUICK_SEARCH_POPUP_H
#define QVX_SEARCH_QUICK_SEARCH_POPUP_H

#include "quick_search_worker.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QFrame;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QToolBar;
class QWidget;

class CQuickSearch : public QObject {
    Q_OBJECT
public:
    /* What each list row carries besides its title (Qt::DisplayRole). */
    enum Role {
        kRoleSide = Qt::UserRole + 1, /* "set · kind", drawn at the right */
        kRoleSecond,                  /* the second line: a snippet or the keyword's topic, HTML */
        kRoleUrl,                     /* the "qvfs:" address */
    };

    /* The box and its list; the list floats in `window` (the main window). */
    explicit CQuickSearch(QWidget *window);
    ~CQuickSearch() override;

    /* Puts a quick search into `frame`: a tool bar "Quick search" with the
     * box after the frame's tool bars, and Ctrl+K. Owned by `frame`. */
    static CQuickSearch *install(QMainWindow *frame);

    QLineEdit *box() const { return box_; }
    QListWidget *list() const { return list_; }
    QWidget *popup() const;
    QToolBar *tool_bar() const { return tool_bar_; }

    /* Ctrl+K: the keyboard into the box, its text selected, the list shown
     * again when there is a text. */
    void activate();
    /* The indexes changed (after index maintenance). */
    void reload();
    /* Takes its texts again from the language (placeholder, names, kinds). */
    void relocalise();

signals:
    /* A row was opened: its "qvfs:" address. */
    void open_topic(const QString &url, bool new_window);
    /* The list shows the rows of the text typed last: after the keywords,
     * after the full-text hits and after their snippets. */
    void results_shown(int keyword_rows, int text_rows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void text_edited(const QString &text);
    void deliver(std::uint64_t generation, QuickPart part, std::vector<qvx::quick::QuickHit> hits);
    void fill();
    void place_popup();
    void hide_popup();
    void open_row(int row, bool new_window);
    void move_current(int step);

    QWidget *window_;
    QLineEdit *box_;
    QFrame *popup_;
    QListWidget *list_;
    QToolBar *tool_bar_ = nullptr;
    std::uint64_t generation_ = 0;
    std::vector<qvx::quick::QuickHit> keyword_hits_;
    std::vector<qvx::quick::QuickHit> text_hits_;
    bool keywords_in_ = false;
    bool open_when_ready_ = false;
    bool open_new_window_ = false;
    std::unique_ptr<QuickSearchWorker> worker_; /* last: stopped first */
};

#endif
