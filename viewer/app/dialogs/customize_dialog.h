/*
 * The customise dialog (commands 32796, 32775, 35001): one row per command
 * that can sit on the tool bar, with whether it is shown there and its
 * keyboard shortcut. The order of the tool bar stays; newly shown buttons
 * go to its end.
 */
#ifndef QVX_SHELL_CUSTOMIZE_DIALOG_H
#define QVX_SHELL_CUSTOMIZE_DIALOG_H

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QList>

class QAction;
class QTableWidget;
class QPushButton;

class CCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    CCustomizeDialog(const QHash<int, QAction *> &commands, const QList<int> &ids, const QList<int> &buttons,
                     QWidget *parent = nullptr);

    /* The tool bar's buttons as chosen (0: separator). */
    QList<int> buttons() const;
    /* The shortcut of every row. */
    QHash<int, QKeySequence> shortcuts() const;
    QTableWidget *table() const { return table_; }
    void relocalise();

private:
    QList<int> ids_;
    QList<int> original_;
    QTableWidget *table_;
    QPushButton *ok_;
    QPushButton *cancel_;
};

#endif
