/*
 * The package line of progress dialog 207: long package names are cut in
 * the middle (the start and the end of a name tell packages apart), and
 * the dialog widens for them, up to kMaxWidth pixels or the screen's
 * width. The whole text stays in the line's tool tip.
 */
#ifndef QVX_SHELL_PROGRESS_LABEL_H
#define QVX_SHELL_PROGRESS_LABEL_H

#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

inline constexpr int kProgressMaxWidth = 900;
inline constexpr int kProgressMargin = 10;

/* Shows `text` in `label` of `dialog`, the dialog no narrower than it was
 * made (its width then is kept as its least), the label and `bar` across it. */
void show_progress_text(QWidget *dialog, QLabel *label, QProgressBar *bar, const QString &text);

#endif
