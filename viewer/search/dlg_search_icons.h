/*
 * The icons of the search pane and the flat button that shows them: one
 * picture while the pointer is over the button, one while it is elsewhere,
 * one while the button is disabled.
 *
 * Pictures by number (16×16, 202 27×24): first page 160/159/162, previous
 * 171/172/163, next 165/166/167, last 168/169/170 (over, elsewhere,
 * disabled); order 199, reversed 200, disabled 203; filter list 164;
 * search 202. They are drawn here, in the pane's blue.
 */
#ifndef QVX_SEARCH_DLG_SEARCH_ICONS_H
#define QVX_SEARCH_DLG_SEARCH_ICONS_H

#include <QAbstractButton>
#include <QPixmap>

/* The picture `id`, drawn for a screen of `ratio` device pixels per
 * pixel (its size in pixels stays); a null pixmap for an unknown number. */
QPixmap search_icon(int id, qreal ratio = 1.0);

class CIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CIconButton(QWidget *parent = nullptr);
    /* Pictures by number for: over, elsewhere, disabled. */
    void set_icons(int over, int elsewhere, int disabled);
    int shown_icon() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int over_ = 0, elsewhere_ = 0, disabled_ = 0;
    bool hover_ = false;
};

#endif
