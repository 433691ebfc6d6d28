/*
 * DockPanes: the main frame's four docking panes: contents, keyword index,
 * favorites and index results. Each dock is made with the frame; the
 * window inside it when it is first shown (the favorites window at once,
 * so that the settings store always holds the whole list). A pane that
 * cannot be made shows a placeholder text.
 *
 * Also here: showing a pane (and focusing its first control), the layout
 * record saved as "StandardLayout", auto-hide (every shown pane hidden
 * behind a button bar), and what the frame asks of a pane (the hits of a
 * keyword lookup, locating a topic in the contents, new package lists).
 *
 * The panes' requests (open a topic, search, hand back the favorites) come
 * out as signals; the frame answers them.
 */
#ifndef QVX_SHELL_DOCK_PANES_H
#define QVX_SHELL_DOCK_PANES_H

#include "favorite_record.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <vector>

struct IndexHit;
class CPaneFavor;
class QDockWidget;
class QMainWindow;
class QToolBar;
class QWidget;

namespace qvx {
class CMruFile;
namespace contents {
struct ContentsPackage;
}
} // namespace qvx

namespace qvx::shell {

class DockPanes : public QObject {
    Q_OBJECT
public:
    /* The favorites pane takes its list from `store` and keeps it there;
     * `program_dir` holds what the keyword pane reads. Nothing is made
     * until create(). */
    DockPanes(QMainWindow *frame, qvx::CMruFile &store, QString program_dir);

    /* Makes the four docks in their first layout, the favorites window in
     * its dock, and records that layout as the initial one. */
    void create();

    QDockWidget *dock(int id) const { return docks_.value(id); }
    /* The window in pane `id`; null until it is first shown. */
    QWidget *window(int id) const { return windows_.value(id).data(); }
    CPaneFavor *favorites() const;
    void ensure_window(int id);
    /* Shows pane `id` (out of auto-hide too) and focuses its first control. */
    void show(int id);
    bool any_visible() const;

    /* The layout record stored under "StandardLayout": the pane ids and the
     * window state. apply_layout takes only a record holding exactly the
     * four panes; false otherwise (and nothing changes). */
    QByteArray layout_record() const;
    bool apply_layout(const QByteArray &record);
    QByteArray initial_layout() const { return initial_layout_; }

    bool auto_hide() const { return auto_hide_; }
    void toggle_auto_hide();

    /* The hits of a keyword lookup go to the results pane, which is brought
     * into view unless there is exactly one hit. False when it has no
     * window. */
    bool show_hits(const QList<IndexHit> &hits);
    /* Shows the keyword pane and looks `text` up there. */
    void look_up_keyword(const QString &text);
    /* Selects the entry of `url` in the contents pane (nothing while it
     * has no window). */
    void locate_in_contents(const QString &url);
    /* New package lists for the contents and keyword panes (nothing for a
     * pane without a window). */
    void set_contents_packages(std::vector<qvx::contents::ContentsPackage> packages);
    bool refill_keywords(const std::vector<std::string> &packages);

    /* Retitles the docks, their windows and the auto-hide bar. */
    void relocalise();

signals:
    /* A pane window built from dialog template `template_id`: the frame
     * retitles it at a language change. */
    void dialog_made(QWidget *dialog, unsigned template_id);
    /* The window of pane `id` is in its dock now. */
    void window_created(int id);
    /* The contents pane wants its packages (sent once it is shown). */
    void contents_packages_wanted();
    /* A dock was shown or hidden. */
    void visibility_changed();
    void open_topic(const QString &url, bool new_window);
    void full_text_search(const QString &text);
    void favorites_back(const qvx::FavoriteList &list);

private:
    std::unique_ptr<QWidget> create_window(int id, QWidget *dock);

    QMainWindow *frame_;
    qvx::CMruFile &store_;
    QString program_dir_;
    QHash<int, QDockWidget *> docks_;
    QHash<int, QPointer<QWidget>> windows_;
    QByteArray initial_layout_;
    bool auto_hide_ = false;
    QList<int> auto_hidden_;
    QToolBar *auto_hide_bar_ = nullptr;
};

} // namespace qvx::shell

#endif
