/*
 * CPgxToolBar: the page viewer's tool bar in the host's frame: fifteen
 * buttons (each with a normal, a hot and a disabled icon and the tooltip
 * string of its command), the page combo box "1/N" ... "N/N" and the find
 * button.
 *
 * A button sends its command number through command_triggered; choosing an
 * entry of the combo box sends WM_PGX_GOTO_PAGE (PgxGotoPageEvent, page =
 * entry + 1) to the notify window, the control's window. The enabling rules
 * are the control's (pgx_view_doc.cpp); this class only holds the widgets.
 */
#ifndef QVX_PGXVIEW_PGX_TOOLBAR_H
#define QVX_PGXVIEW_PGX_TOOLBAR_H

#include "pgxview.h"

#include <QEvent>
#include <QPointer>
#include <QToolBar>

#include <array>

class QComboBox;

namespace qvx::pgxview {

/* WM_PGX_GOTO_PAGE: go to `page` (counted from 1). */
class PgxGotoPageEvent : public QEvent {
public:
    explicit PgxGotoPageEvent(int page) : QEvent(static_cast<QEvent::Type>(WM_PGX_GOTO_PAGE)), page_(page) { }
    int page() const { return page_; }

private:
    int page_;
};

class CPgxToolBar : public QToolBar {
    Q_OBJECT
public:
    /* A tool bar for a document of `page_count` pages (0: the combo box
     * stays empty), as a child of the frame's window `parent`. */
    CPgxToolBar(int page_count, QWidget *parent);

    /* The window that receives WM_PGX_GOTO_PAGE. */
    void set_notify_window(QWidget *window) { notify_ = window; }

    QAction *button(int command) const;
    QComboBox *page_box() const { return page_box_; }

    void enable(int command, bool enabled);
    template <std::size_t N> void enable(const std::array<int, N> &group, bool enabled)
    {
        for (int command : group)
            enable(command, enabled);
    }

signals:
    void command_triggered(int command);

protected:
    /* A new palette (another skin): the pictures drawn again in its colours. */
    void changeEvent(QEvent *event) override;

private:
    QComboBox *page_box_;
    QPointer<QWidget> notify_;
};

/* The icon of button `index` (0..14; 15: the find button) with its normal, hot (QIcon::Active)
 * and disabled pictures, each in 24 and 48 pixels (sharp at ratio 2), in the colours of
 * `palette` (normal: its button text, hot: its link colour, disabled: the button text faint). */
QIcon button_icon(std::size_t index, const QPalette &palette);

} // namespace qvx::pgxview

#endif
