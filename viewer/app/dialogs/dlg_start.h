/*
 * CDlgStart: the splash window (dialog 206): frameless, translucent and
 * topmost, exactly as large as its picture (PNG 204), which it draws with
 * the picture's own alpha. start() shows it centred and starts its timer;
 * the timer is delivered by the event loop, so the splash goes away
 * (deletes itself) only once the loop runs.
 */
#ifndef QVX_SHELL_DLG_START_H
#define QVX_SHELL_DLG_START_H

#include <QImage>
#include <QWidget>

class CDlgStart : public QWidget {
    Q_OBJECT
public:
    explicit CDlgStart(QWidget *parent = nullptr);

    /* Shows the splash and ends it after `ms`. */
    void start(int ms);
    const QImage &picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
};

/* A picture of the built-in resources ("bitmap/<id>.png"); null when missing. */
QImage builtin_picture(unsigned id);

#endif
