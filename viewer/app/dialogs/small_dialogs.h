/*
 * The frame's small dialogs, each built from its template of the current
 * resource manager:
 *
 *   CDlgOption  (210)  results per page (5 to 50), window reuse,
 *                      selecting and copying from pages, and marking the
 *                      searched words in opened topics
 *   CDlgWindow  (153)  the open windows by title: activate or close them
 *   CAboutDlg   (100)  picture 205 with two links (site, mail)
 *   CTipDialog         the tip of the day from "tips.txt" beside the program
 */
#ifndef QVX_SHELL_SMALL_DIALOGS_H
#define QVX_SHELL_SMALL_DIALOGS_H

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/* Options dialog: OK accepts only a whole number from 5 to 50; otherwise
 * text 134 in a warning box titled "Orkan-VX", and the dialog stays. */
class CDlgOption : public QDialog {
    Q_OBJECT
public:
    explicit CDlgOption(QWidget *parent = nullptr);

    void set_values(bool reuse_window, int per_page);
    void set_page_copy(bool allowed);
    bool page_copy() const { return page_copy_; }
    void set_highlight(bool on);
    bool highlight() const { return highlight_; }
    void set_restore_topics(bool on);
    bool restore_topics() const { return restore_topics_; }
    bool reuse_window() const { return reuse_; }
    int per_page() const { return per_page_; }
    /* What OK does; true when the dialog closed. */
    bool try_accept();
    /* The text of the last refusal (empty after an accepted OK). */
    QString last_refusal() const { return last_refusal_; }

private:
    QLineEdit *edit_ = nullptr;
    QCheckBox *check_ = nullptr;
    QCheckBox *copy_check_ = nullptr;
    QCheckBox *highlight_check_ = nullptr;
    QCheckBox *restore_check_ = nullptr;
    bool reuse_ = true;
    bool page_copy_ = false;
    bool highlight_ = true;
    bool restore_topics_ = true;
    int per_page_ = 10;
    QString last_refusal_;
};

/* Windows dialog. The callbacks stand for messages 1031 and 1032. */
class CDlgWindow : public QDialog {
    Q_OBJECT
public:
    using Activate = std::function<void(const QString &title)>;
    using Close = std::function<void(const QStringList &titles)>;

    CDlgWindow(Activate activate, Close close, QWidget *parent = nullptr);
    void set_titles(const QStringList &titles);

    QListWidget *list() const { return list_; }
    QPushButton *activate_button() const { return activate_button_; }
    QPushButton *close_button() const { return close_button_; }
    void on_activate();
    void on_close();

private:
    void update_buttons();

    Activate activate_;
    Close close_;
    QListWidget *list_ = nullptr;
    QPushButton *activate_button_ = nullptr;
    QPushButton *close_button_ = nullptr;
};

/* About box: modeless, destroyed when it loses the focus. */
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    /* `open_site` stands for message 1025 with the site's address. */
    CAboutDlg(QString site, QString mail, std::function<void(const QString &)> open_site, QWidget *parent);

    static QRect web_link_rect() { return QRect(QPoint(154, 129), QPoint(311, 149)); }
    static QRect mail_link_rect() { return QRect(QPoint(154, 151), QPoint(359, 172)); }
    /* A left-button release at `pos` (client pixels); true when a link took it. */
    bool release_at(const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QImage picture_;
    QString site_;
    QString mail_;
    std::function<void(const QString &)> open_site_;
    int focused_link_ = -1; /* keyboard: Tab moves between the two links */
};

/* Tip of the day. */
class CTipDialog : public QDialog {
    Q_OBJECT
public:
    /* The tips of `file`: one per non-empty line ("\\n" in a line is a line
     * break); empty when the file is missing, a directory or unreadable. */
    static QStringList read_tips(const QString &file);
    /* The stored show-at-start-up setting (default on). */
    static bool show_at_startup();
    static void set_show_at_startup(bool on);

    CTipDialog(QStringList tips, QWidget *parent = nullptr);
    QString current_tip() const;
    void next_tip();
    void relocalise();

private:
    QStringList tips_;
    int index_ = 0;
    QLabel *heading_;
    QLabel *text_;
    QCheckBox *startup_;
    QPushButton *next_;
    QPushButton *close_;
};

#endif
