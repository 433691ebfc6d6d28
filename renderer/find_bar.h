/*
 * CPgxFindBar: the find bar under the pages: the text, previous and next,
 * and what came of the last find.
 */
#ifndef QVX_RENDERER_FIND_BAR_H
#define QVX_RENDERER_FIND_BAR_H

#include <QWidget>

class QLabel;
class QLineEdit;

class CPgxFindBar : public QWidget {
    Q_OBJECT
public:
    explicit CPgxFindBar(QWidget *parent);

    QString text() const;
    void focus_text();
    void set_outcome(const QString &outcome);

signals:
    void find(const QString &text, bool forward);
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *text_;
    QLabel *outcome_;
};

#endif
