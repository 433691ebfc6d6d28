/*
 * CAboutDlg: the about box (template 100): picture 205 with two links,
 * the support site and the support mail address.
 */
#ifndef QVX_SHELL_DLG_ABOUT_H
#define QVX_SHELL_DLG_ABOUT_H

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

/* About box: modeless, destroyed when it loses the focus. */
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    /* `open_site` opens the site's address in a topic window. */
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

#endif
