/*
 * CFindBar: the find-in-page bar of a topic window: a text field, the
 * buttons "previous" and "next", the match count and a close button.
 *
 * The bar only asks: every change of the text and every press of a button
 * or of Enter (Shift+Enter: backwards) is a find_requested signal; the
 * view runs the search in its page and hands the outcome back through
 * show_result. Esc inside the bar, or the close button, hides it
 * (closed is sent, so that the page drops its highlights).
 */
#ifndef QVX_SHELL_FIND_BAR_H
#define QVX_SHELL_FIND_BAR_H

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

class CFindBar : public QWidget {
    Q_OBJECT
public:
    explicit CFindBar(QWidget *parent = nullptr);

    QLineEdit *edit() const { return edit_; }
    QString text() const;
    /* The text shown for the outcome: "active/total", or the "no match"
     * text when total is 0 and the text is not empty. */
    QString result_text() const;

    /* Shows the bar with the focus in its text, all of it selected. */
    void open();
    /* The outcome of the last search: the match found (1-based; 0: none)
     * and the number of matches. */
    void show_result(int active, int total);
    /* Retitles the labels from the current resource manager. */
    void relocalise();

signals:
    void find_requested(const QString &text, bool backward);
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void close_bar();

    QLabel *caption_;
    QLineEdit *edit_;
    QToolButton *previous_;
    QToolButton *next_;
    QLabel *count_;
    QToolButton *close_;
    int active_ = 0;
    int total_ = 0;
};

#endif
