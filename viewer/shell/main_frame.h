/*
 * CMainFrame: the main window: menu bar, tool bar, status bar and the
 * tabbed MDI workspace that holds the topic windows.
 *
 * open_topic() is how panes and views ask for a topic: a window that
 * already shows exactly that URL is activated, otherwise a topic window is
 * reused (or a new one opened) and navigated.
 *
 * The frame owns the settings store (CMruFile) for its whole life: loaded
 * when the frame is made, saved when it is destroyed, after its topic
 * windows are gone. Its topic views keep their URL history there.
 */
#ifndef QVX_SHELL_MAIN_FRAME_H
#define QVX_SHELL_MAIN_FRAME_H

#include <QMainWindow>
#include <QMap>

#include <memory>

namespace qvx {
class CMruFile;
}

class CChildFrame;
class CQVXView;
class QAction;
class QMdiArea;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    /* Opens `url` in a topic window; new_window: always a new one. False
     * for an empty URL. */
    bool open_topic(const QString &url, bool new_window = false);
    /* A new topic window (made visible and active). */
    CChildFrame *new_topic_window();
    /* The view of the active topic window, or null. */
    CQVXView *active_view() const;
    QMdiArea *mdi_area() const { return mdi_; }
    /* The settings store of this run. */
    qvx::CMruFile &mru_file() const { return *mru_file_; }

    void set_home_url(const QString &url) { home_url_ = url; }
    QString home_url() const { return home_url_; }

public slots:
    void on_home();
    void on_new_window();

private:
    void create_actions();
    void update_commands();
    void update_caption();
    /* The open-topic map: the URL each topic view shows. */
    void topic_map_update(CQVXView *view, bool remove);

    std::unique_ptr<qvx::CMruFile> mru_file_;
    QMdiArea *mdi_;
    QString home_url_;
    QMap<CQVXView *, QString> open_topics_;
    QAction *back_ = nullptr;
    QAction *forward_ = nullptr;
};

#endif
