/*
 * CDlgWindow: the windows dialog (template 153): the open windows by
 * title, to activate or close them.
 */
#ifndef QVX_SHELL_DLG_WINDOW_H
#define QVX_SHELL_DLG_WINDOW_H

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

/* Windows dialog: the list starts with the first title selected; Activate
 * (one title selected, or a double click) activates that window and closes
 * the dialog; Close closes the selected windows and keeps the dialog open. */
class CDlgWindow : public QDialog {
    Q_OBJECT
public:
    /* Activates the window titled `title`. */
    using Activate = std::function<void(const QString &title)>;
    /* Closes the windows titled `titles`, one per entry. */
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

#endif
