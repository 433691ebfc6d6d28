/*
 * CTipDialog: the tip of the day, one tip at a time from "tips.txt"
 * beside the program, and whether it shows at start-up.
 */
#ifndef QVX_SHELL_DLG_TIP_H
#define QVX_SHELL_DLG_TIP_H

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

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
