/*
 * CDlgOption: the options dialog (template 210): results per page (5 to
 * 50), window reuse, selecting and copying from pages, and marking the
 * searched words in opened topics.
 */
#ifndef QVX_SHELL_DLG_OPTION_H
#define QVX_SHELL_DLG_OPTION_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

/* Options dialog: OK accepts only a whole number from 5 to 50; otherwise
 * a warning box titled "Orkan-VX" says what is wanted (a whole number, or
 * the range), and the dialog stays. */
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

#endif
