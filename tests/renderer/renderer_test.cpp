/*
 * The page renderer libpgxdll.so through its C calls, offscreen, on page
 * documents made here: key codes, page history, zoom, rotation and fit,
 * damaged files, the page-changed event, pixels on screen, find, selection,
 * the outline and links.
 */
#include "pdf_maker.h"

#include "pgxdll.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace qvx::test;

namespace {

/* A parent widget that counts the page-changed events it gets. */
class Parent : public QWidget {
public:
    // Counts the page-changed events the renderer posts to this parent; tests compare it with the
    // number of moves the renderer made on its own.
    int page_changed = 0;

protected:
    bool event(QEvent *e) override
    {
        // The event is counted and accepted, so no other handler sees it; every other event goes
        // to QWidget so the parent still resizes, shows and paints.
        if (e->type() == static_cast<QEvent::Type>(PGX_WM_PAGE_CHANGED)) {
            ++page_changed;
            return true;
        }
        return QWidget::event(e);
    }
};

// Deleter for View, so a view is released through pgx_del_view even when a test returns early on a
// failed QVERIFY.
struct ViewCloser {
    void operator()(void *view) const { pgx_del_view(view); }
};
using View = std::unique_ptr<void, ViewCloser>;

/* A key sequence: characters, and "<" / ">" for the codes 37 / 39. */
void type(void *view, const QByteArray &keys)
{
    // Every byte goes to handlekey as a key code and the result is dropped; ">>F" is next, next,
    // forward ten.
    for (char c : keys)
        handlekey(view, c == '<' ? PGX_KEY_PREV : c == '>' ? PGX_KEY_NEXT : c);
}

} // namespace

// Qt Test runs each private slot in turn; initTestCase makes the documents once, and each test
// opens its own view, so page position, history and zoom never carry over from one test to the
// next.
class RendererTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The one-, three- and twelve-page documents and the one with an outline and a link, all
    // inside m_dir; filled in by initTestCase.
    QString m_one, m_three, m_twelve, m_outlined;

    View open(const QString &path)
    {
        // The path goes to the renderer in the local 8-bit encoding.
        View view(pgx_new_view(path.toLocal8Bit().constData()));
        // On failure the View is empty and the renderer's reason is logged, so the caller's
        // QVERIFY(view) fails with the reason in the output.
        if (!view)
            qWarning("pgx_new_view(%s): %s", qPrintable(path), pgx_last_error());
        return view;
    }

    /* The renderer's widget for `view` in a shown parent of 800 x 600. */
    QWidget *show(Parent &parent, void *view)
    {
        parent.resize(800, 600);
        // winopen returns the renderer's widget as a void pointer; it is laid over the whole
        // parent so viewport sizes in the tests follow from 800 x 600. Null is returned as is and
        // checked by the callers.
        auto *window = static_cast<QWidget *>(winopen(&parent, view));
        if (window)
            window->setGeometry(parent.rect());
        parent.show();
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_one = m_dir.filePath("one.pdf");
        m_three = m_dir.filePath("three.pdf");
        m_twelve = m_dir.filePath("twelve.pdf");
        m_outlined = m_dir.filePath("outlined.pdf");
        QVERIFY(make_pages_pdf(m_one, 1));
        QVERIFY(make_pages_pdf(m_three, 3));
        // Twelve pages with "needle" on page 7, the page the find tests expect.
        QVERIFY(make_pages_pdf(m_twelve, 12, 7));
        QVERIFY(write_file(m_outlined.toStdString(), outline_and_link_pdf()));
    }

    // Each row: page count, keys, the page expected after them. Digits build a count that g and G
    // take as a page; any other key ends it, so "5>g" goes to page 2 and then g with no count to
    // page 1. F and B move ten pages and stop at the ends: ">>F" from page 3 would be 13 and stops
    // at 12, "GB" is 12 - 10 = 2.
    void page_moves_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("page");
        QTest::newRow("next") << 12 << QByteArray(">") << 2;
        QTest::newRow("next, previous") << 12 << QByteArray("><") << 1;
        QTest::newRow("previous on page 1") << 12 << QByteArray("<") << 1;
        QTest::newRow("last") << 12 << QByteArray("G") << 12;
        QTest::newRow("next on the last page") << 12 << QByteArray("G>") << 12;
        QTest::newRow("last, first") << 12 << QByteArray("G1g") << 1;
        QTest::newRow("count g") << 12 << QByteArray("5g") << 5;
        QTest::newRow("count G") << 12 << QByteArray("11G") << 11;
        QTest::newRow("count past the end") << 12 << QByteArray("99g") << 12;
        QTest::newRow("a count ends at another key") << 12 << QByteArray("5>g") << 1;
        QTest::newRow("forward 10") << 12 << QByteArray("F") << 11;
        QTest::newRow("forward 10 stops at the last") << 12 << QByteArray("FF") << 12;
        QTest::newRow("forward 10 from 3") << 12 << QByteArray(">>F") << 12;
        QTest::newRow("back 10 from 12") << 12 << QByteArray("GB") << 2;
        QTest::newRow("back 10 stops at the first") << 12 << QByteArray("GBB") << 1;
        QTest::newRow("back 10 on page 1") << 12 << QByteArray("B") << 1;
        QTest::newRow("3 pages: forward 10") << 3 << QByteArray("F") << 3;
        QTest::newRow("3 pages: next twice") << 3 << QByteArray(">>") << 3;
        QTest::newRow("1 page: next") << 1 << QByteArray(">") << 1;
        QTest::newRow("1 page: every move") << 1 << QByteArray("G>FB<1g") << 1;
    }
    void page_moves()
    {
        QFETCH(int, pages);
        QFETCH(QByteArray, keys);
        QFETCH(int, page);
        // Only 1, 3 and 12 pages occur in the rows.
        View view = open(pages == 1 ? m_one : pages == 3 ? m_three : m_twelve);
        QVERIFY(view);
        QCOMPARE(get_page_count(view.get()), pages);
        QCOMPARE(get_pageno(view.get()), 1);
        type(view.get(), keys);
        QCOMPARE(get_pageno(view.get()), page);
    }

    void go_to_page_clamps()
    {
        View view = open(m_twelve);
        QVERIFY(view);
        // go_to_page returns the page it ends on: 0 and negative pages go to 1, 99 to the last
        // page.
        QCOMPARE(go_to_page(view.get(), 5), 5);
        QCOMPARE(get_pageno(view.get()), 5);
        QCOMPARE(go_to_page(view.get(), 0), 1);
        QCOMPARE(go_to_page(view.get(), 99), 12);
        QCOMPARE(go_to_page(view.get(), -3), 1);
    }

    void unknown_keys_are_refused()
    {
        View view = open(m_three);
        QVERIFY(view);
        // handlekey gives 0 for codes it does not act on, including 0, -1 and 0x10000, and leaves
        // the page as it was; 1 when it acted.
        QCOMPARE(handlekey(view.get(), 'z'), 0);
        QCOMPARE(handlekey(view.get(), 0), 0);
        QCOMPARE(handlekey(view.get(), -1), 0);
        QCOMPARE(handlekey(view.get(), 0x10000), 0);
        QCOMPARE(handlekey(view.get(), PGX_KEY_NEXT), 1);
        QCOMPARE(get_pageno(view.get()), 2);
    }

    /* The toolbar sends its moves followed by "m". */
    void history_data()
    {
        // "m" marks the current page, "t" goes back through the marks and "T" forward. A mark
        // after going back drops what was ahead: ">mGmtt9gmT" marks 2 and 12, goes back to 1,
        // marks 9, and T has nothing ahead so stays on 9. An unmarked page is kept on the way
        // back: "5gmGt" leaves 12 for 5, and T returns to 12.
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("page");
        QTest::newRow("back with no history") << QByteArray("t") << 1;
        QTest::newRow("forward with no history") << QByteArray("T") << 1;
        QTest::newRow("back") << QByteArray(">m") + "t" << 1;
        QTest::newRow("back, forward") << QByteArray(">mtT") << 2;
        QTest::newRow("back twice") << QByteArray(">m5gmGmtt") << 2;
        QTest::newRow("back past the start") << QByteArray(">mttt") << 1;
        QTest::newRow("forward past the end") << QByteArray(">mtTTT") << 2;
        QTest::newRow("a mark drops the forward pages") << QByteArray(">mGmtt9gmT") << 9;
        QTest::newRow("mark twice is one entry") << QByteArray(">mm5gmt") << 2;
        QTest::newRow("unmarked moves come back") << QByteArray("5gmGt") << 5;
        QTest::newRow("unmarked page kept for forward") << QByteArray("5gmGtT") << 12;
    }
    void history()
    {
        QFETCH(QByteArray, keys);
        QFETCH(int, page);
        View view = open(m_twelve);
        QVERIFY(view);
        type(view.get(), keys);
        QCOMPARE(get_pageno(view.get()), page);
    }

    void zoom_limits()
    {
        View view = open(m_three);
        QVERIFY(view);
        QCOMPARE(get_zoom(view.get()), 1.0);
        // before starts at 0, unlike the initial zoom of 1.0, so the loop runs at least once; the
        // 100 steps stop it if the zoom never settles.
        double before = 0;
        int steps = 0;
        while (before != get_zoom(view.get()) && steps < 100) {
            before = get_zoom(view.get());
            type(view.get(), "+");
            ++steps;
        }
        // The largest zoom is 4.0 and the smallest 0.25; the upper one takes more than three "+"
        // presses to reach.
        QCOMPARE(get_zoom(view.get()), 4.0);
        QVERIFY(steps > 3);
        type(view.get(), "+");
        QCOMPARE(get_zoom(view.get()), 4.0);
        type(view.get(), "-");
        QVERIFY(get_zoom(view.get()) < 4.0);
        for (int i = 0; i < 100; ++i)
            type(view.get(), "-");
        QCOMPARE(get_zoom(view.get()), 0.25);
        type(view.get(), "+");
        QVERIFY(get_zoom(view.get()) > 0.25);
    }

    void rotate_and_fit()
    {
        View view = open(m_three);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        QVERIFY(window);
        // The page area is found by its object name; the fit tests measure its viewport.
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        QVERIFY(area);
        // quarterTurns counts clockwise quarter turns modulo 4: "r" adds one, "l" takes one, so 1
        // - 2 gives 3 and "r" from 3 wraps to 0.
        QCOMPARE(window->property("quarterTurns").toInt(), 0);
        type(view.get(), "r");
        QCOMPARE(window->property("quarterTurns").toInt(), 1);
        type(view.get(), "ll");
        QCOMPARE(window->property("quarterTurns").toInt(), 3);
        type(view.get(), "r");
        QCOMPARE(window->property("quarterTurns").toInt(), 0);

        /* Fit width: a Letter page (612 pt wide) fills the viewport's width
         * but for the margins; fit height: its 792 pt fill the height. */
        const double px = 96.0 / 72.0;
        // At 96 pixels an inch a point is 4/3 pixel, so a Letter page is 816 px wide at zoom 1;
        // fitting the width makes 612 * 4/3 * zoom equal the viewport width less 16 px, within 1.5
        // px.
        type(view.get(), "W");
        // fitMode is 1 for fit width, 2 for fit height and 0 for neither.
        QCOMPARE(window->property("fitMode").toInt(), 1);
        double width = 612 * px * get_zoom(view.get());
        QVERIFY2(qAbs(width - (area->viewport()->width() - 16)) < 1.5, qPrintable(QString::number(width)));
        type(view.get(), "H");
        QCOMPARE(window->property("fitMode").toInt(), 2);
        double height = 792 * px * get_zoom(view.get());
        QVERIFY2(qAbs(height - (area->viewport()->height() - 16)) < 1.5, qPrintable(QString::number(height)));
        /* Turned, the page's width (792 pt) is what fits the height. */
        type(view.get(), "r");
        // After a quarter turn the page's 612 pt run up and down, so those fill the height.
        height = 612 * px * get_zoom(view.get());
        QVERIFY2(qAbs(height - (area->viewport()->height() - 16)) < 1.5, qPrintable(QString::number(height)));
        /* A zoom key ends the fit mode. */
        type(view.get(), "+");
        QCOMPARE(window->property("fitMode").toInt(), 0);
    }

    void help_overlay()
    {
        View view = open(m_three);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        QVERIFY(window);
        // pagesShown turns positive once drawn pages have arrived; grabbing earlier could compare
        // two blank views.
        QVERIFY(QTest::qWaitFor([&] { return window->property("pagesShown").toInt() > 0; }, 5000));
        QImage plain = window->grab().toImage();
        type(view.get(), "h");
        QVERIFY(window->property("helpShown").toBool());
        QImage help = window->grab().toImage();
        QVERIFY(plain != help);
        // Escape sent to the page area closes the help; "hh" opens and closes it again.
        QTest::keyClick(window->findChild<QAbstractScrollArea *>("pgx_pages"), Qt::Key_Escape);
        QVERIFY(!window->property("helpShown").toBool());
        type(view.get(), "hh");
        QVERIFY(!window->property("helpShown").toBool());
    }

    void damaged_files_are_refused_data()
    {
        // Each row: the file's bytes and a regular expression the error must match; "no pages|not
        // a readable PDF" accepts either.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QFile whole(m_twelve);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray pdf = whole.readAll();
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("not a PDF") << QByteArray("<html><body>no</body></html>") << "not a readable PDF";
        QTest::newRow("header only") << QByteArray("%PDF-1.4\n") << "not a readable PDF";
        QTest::newRow("random bytes") << QByteArray(4096, '\xa7') << "not a readable PDF";
        // The first 200 bytes of a good file: a valid header with the rest gone.
        QTest::newRow("first 200 bytes") << pdf.left(200) << "not a readable PDF";
        QByteArray no_pages = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                              "trailer << /Root 1 0 R >>\n%%EOF\n";
        /* The engine refuses it, or opens it and finds no pages. */
        QTest::newRow("no pages") << no_pages << "no pages|not a readable PDF";
    }
    void damaged_files_are_refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QString path = m_dir.filePath("damaged.pdf");
        QVERIFY(write_file(path.toStdString(), bytes.toStdString()));
        void *view = pgx_new_view(path.toLocal8Bit().constData());
        // A refused file gives no view and sets pgx_last_error.
        QVERIFY(!view);
        QVERIFY2(QString::fromUtf8(pgx_last_error()).contains(QRegularExpression(reason)), pgx_last_error());
    }

    /* A file cut short still opens when the engine can mend it: then every
     * page it reports can be drawn without harm. */
    void truncated_file_never_crashes()
    {
        QFile whole(m_twelve);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QByteArray pdf = whole.readAll();
        QString path = m_dir.filePath("cut.pdf");
        // Two cuts: half the file, and all but its last 40 bytes. Either the view is refused with
        // a non-empty reason, or every page is visited with 20 ms each for the render worker to
        // draw it.
        for (qsizetype cut : {pdf.size() / 2, pdf.size() - 40}) {
            QVERIFY(write_file(path.toStdString(), pdf.left(cut).toStdString()));
            View view(pgx_new_view(path.toLocal8Bit().constData()));
            if (!view) {
                QVERIFY(*pgx_last_error());
                continue;
            }
            Parent parent;
            QWidget *window = show(parent, view.get());
            QVERIFY(window);
            for (int page = 1; page <= get_page_count(view.get()); ++page) {
                go_to_page(view.get(), page);
                QTest::qWait(20);
            }
        }
    }

    void missing_and_null()
    {
        // A null path is refused with a non-empty reason; a missing file and a directory each get
        // their own message.
        QVERIFY(!pgx_new_view(nullptr));
        QVERIFY(*pgx_last_error());
        QVERIFY(!pgx_new_view(m_dir.filePath("absent.pdf").toLocal8Bit().constData()));
        QVERIFY(QString::fromUtf8(pgx_last_error()).contains("does not exist"));
        QVERIFY(!pgx_new_view(m_dir.path().toLocal8Bit().constData()));
        QVERIFY(QString::fromUtf8(pgx_last_error()).contains("is not a file"));

        /* Every call takes the null view. */
        QCOMPARE(handlekey(nullptr, 'G'), 0);
        QCOMPARE(get_page_count(nullptr), 0);
        QCOMPARE(get_pageno(nullptr), 0);
        QCOMPARE(go_to_page(nullptr, 3), 0);
        QCOMPARE(get_zoom(nullptr), 0.0);
        pgx_del_view(nullptr);
        Parent parent;
        // With a parent and no view winopen still gives a widget, a QLabel saying the document
        // cannot be shown; with neither it gives null.
        auto *label = qobject_cast<QLabel *>(static_cast<QWidget *>(winopen(&parent, nullptr)));
        QVERIFY(label);
        QVERIFY(label->text().contains("cannot be shown"));
        QVERIFY(!winopen(nullptr, nullptr));
        QCOMPARE(pgx_init(nullptr), 1);
    }

    /* The file is read when the view opens: it may go away at once. */
    void file_removed_after_open()
    {
        QString path = m_dir.filePath("gone.pdf");
        QVERIFY(QFile::copy(m_three, path));
        View view = open(path);
        QVERIFY(view);
        // Removed after the view opened; going to the last page must still draw pages.
        QVERIFY(QFile::remove(path));
        Parent parent;
        QWidget *window = show(parent, view.get());
        type(view.get(), "G");
        QVERIFY(QTest::qWaitFor([&] { return window->property("pagesShown").toInt() > 0; }, 5000));
    }

    void page_is_drawn()
    {
        View view = open(m_three);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        QVERIFY(window);
        QVERIFY(QTest::qWaitFor([&] { return window->property("pagesShown").toInt() > 0; }, 5000));
        // Converted to RGB32 so pixel() gives plain colours whatever format the grab has.
        QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        /* Page 1 at 100 %: 816 px wide centred in the viewport, 8 px down;
         * its black box (72..272, 680..720 pt) and the white around it. */
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        QVERIFY(area);
        const double px = 96.0 / 72.0;
        // The 816 px page is centred in the larger of the viewport and 816 + 17 px, less the
        // horizontal scroll; a viewport of 780 px would give (833 - 816) / 2 = 8.5 px.
        double left = (std::max(area->viewport()->width(), int(612 * px) + 17) - 612 * px) / 2 -
            area->horizontalScrollBar()->value();
        // 172 x 700 pt is the middle of the black box; 8 + 700 * 4/3 is about 941 px, below a 600
        // px window unless scrolled, so the box is checked only when it is inside the image.
        QPoint box(int(left + 172 * px), int(8 + 700 * px) - area->verticalScrollBar()->value());
        // A point at 400 x 60 pt, right of and above the title drawn from 72 pt with its baseline
        // at 120 pt.
        QPoint white(int(left + 400 * px), int(8 + 60 * px));
        if (box.y() < image.height())
            QCOMPARE(qGray(image.pixel(box)), 0);
        QCOMPARE(qGray(image.pixel(white)), 255);
        /* Text: some dark pixels in the band of "Page 1". */
        int dark = 0;
        // The band 80..125 pt down and 72..300 pt across holds the title; over 200 pixels darker
        // than 100 shows text was drawn there.
        for (int y = int(8 + 80 * px); y < int(8 + 125 * px); ++y)
            for (int x = int(left + 72 * px); x < int(left + 300 * px); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    }

    /* Moves the renderer makes by itself are told to the parent; those the
     * parent asks for are not. */
    void page_changed_event()
    {
        View view = open(m_twelve);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        QVERIFY(window);
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        QVERIFY(area);
        // Keys given through handlekey and go_to_page calls come from the parent, so neither is
        // counted.
        type(view.get(), "G");
        go_to_page(view.get(), 3);
        QCOMPARE(parent.page_changed, 0);

        // Keys typed into the page area are moves of the renderer's own and are counted.
        QTest::keyClick(area, Qt::Key_Right);
        QCOMPARE(get_pageno(view.get()), 4);
        QCOMPARE(parent.page_changed, 1);
        QTest::keyClick(area, 'G');
        QCOMPARE(get_pageno(view.get()), 12);
        QCOMPARE(parent.page_changed, 2);
        QTest::keyClick(area, 'm'); /* no move */
        QCOMPARE(parent.page_changed, 2);
        /* Typed moves are marked: history back steps through them. */
        QTest::keyClick(area, 't');
        QCOMPARE(get_pageno(view.get()), 4);
        QTest::keyClick(area, 'T');
        QCOMPARE(get_pageno(view.get()), 12);
        // "t" and "T" each moved a page: two more events, four in all.
        QCOMPARE(parent.page_changed, 4);

        /* Scrolling to the top is page 1. */
        area->verticalScrollBar()->setValue(0);
        // Setting the scroll bar moves the view; its top makes page 1 current and is the fifth
        // event.
        QCOMPARE(get_pageno(view.get()), 1);
        QCOMPARE(parent.page_changed, 5);
        /* A little scroll within page 1 is no page change. */
        area->verticalScrollBar()->setValue(30);
        // 30 px down is still page 1, so the count stays at 5.
        QCOMPARE(parent.page_changed, 5);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCOMPARE(get_pageno(view.get()), 12);
        QCOMPARE(parent.page_changed, 6);
    }

    void mouse_wheel_and_drag()
    {
        View view = open(m_twelve);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        QVERIFY(area);
        QWidget *port = area->viewport();
        QPoint middle = port->rect().center();

        double zoom = get_zoom(view.get());
        // Ctrl with one wheel notch up (angle 120) zooms in.
        QWheelEvent in(middle, port->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &in);
        QVERIFY(get_zoom(view.get()) > zoom);

        int y = area->verticalScrollBar()->value();
        // A plain notch down scrolls the pages down.
        QWheelEvent down(middle, port->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &down);
        QVERIFY(area->verticalScrollBar()->value() > y);

        y = area->verticalScrollBar()->value();
        // A plain drag moves the pages with the pointer: dragging 150 px up scrolls exactly 150 px
        // down.
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(port, middle - QPoint(0, 150));
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, middle - QPoint(0, 150));
        QCOMPARE(area->verticalScrollBar()->value(), y + 150);
    }

    void find_in_document()
    {
        View view = open(m_twelve);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        // Ctrl+F shows the find bar; find_finished carries the page of the match found.
        QTest::keyClick(area, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window->property("findShown").toBool());
        auto *text = window->findChild<QLineEdit *>();
        QVERIFY(text);
        QSignalSpy finished(window, SIGNAL(find_finished(int)));
        QTest::keyClicks(text, "NEEDLE");
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(finished.wait(5000));
        // "NEEDLE" finds "needle", so case does not matter; the match is on page 7, and the move
        // there is the renderer's own and counted.
        QCOMPARE(finished.takeFirst().at(0).toInt(), 7);
        QCOMPARE(window->property("matchPage").toInt(), 7);
        QCOMPARE(get_pageno(view.get()), 7);
        QCOMPARE(parent.page_changed, 1);
        /* The only match: next goes round the whole document to it again. */
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.takeFirst().at(0).toInt(), 7);
        /* Closing the bar stops a running find: what it would have found is
         * never shown, also after a new find has begun. */
        QTest::keyClick(text, Qt::Key_Return); /* goes round again */
        // Return begins another round and Escape stops it at once, clearing matchPage.
        QTest::keyClick(text, Qt::Key_Escape);
        QCOMPARE(window->property("matchPage").toInt(), 0);
        QTest::keyClick(area, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, "line 20 of page");
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.size(), 1); /* the stopped find told nothing */
        QCOMPARE(finished.takeFirst().at(0).toInt(), 7);
        /* A word on every page: next and previous step page by page. */
        QTest::keyClick(text, Qt::Key_Escape);
        QCOMPARE(window->property("matchPage").toInt(), 0);
        QTest::keyClick(area, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, "line 20 of page");
        QTest::keyClick(text, Qt::Key_Return);
        // Return steps to the next page with a match and Shift+Return to the previous: 7, 8, 7, 6.
        QVERIFY(QTest::qWaitFor([&] { return window->property("matchPage").toInt() == 7; }, 5000));
        QTest::keyClick(text, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return window->property("matchPage").toInt() == 8; }, 5000));
        QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(QTest::qWaitFor([&] { return window->property("matchPage").toInt() == 7; }, 5000));
        QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(QTest::qWaitFor([&] { return window->property("matchPage").toInt() == 6; }, 5000));
        /* Nothing found. */
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, "haystack");
        QTest::keyClick(text, Qt::Key_Return);
        // With no match matchPage goes back to 0.
        QVERIFY(QTest::qWaitFor([&] { return window->property("matchPage").toInt() == 0; }, 5000));
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!window->property("findShown").toBool());
    }

    void select_and_copy()
    {
        View view = open(m_three);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        // Ctrl+A in the page area selects all the text, which the selectedText property shows;
        // Escape clears it.
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(window->property("selectedText").toString().contains("Line 3 of page 1"));
        QTest::keyClick(area, Qt::Key_Escape);
        QVERIFY(window->property("selectedText").toString().isEmpty());

        /* Shift+drag from the start of the first body line (baseline at
         * 200 pt) into the second. */
        const double px = 96.0 / 72.0;
        double left = (std::max(area->viewport()->width(), int(612 * px) + 17) - 612 * px) / 2 -
            area->horizontalScrollBar()->value();
        QPoint from(int(left + 74 * px), int(8 + 196 * px));
        QPoint to(int(left + 300 * px), int(8 + 216 * px));
        // Shift makes the drag select; without it the drag scrolls the pages.
        QTest::mousePress(area->viewport(), Qt::LeftButton, Qt::ShiftModifier, from);
        QTest::mouseMove(area->viewport(), to);
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, Qt::ShiftModifier, to);
        QString selected = window->property("selectedText").toString();
        QVERIFY2(selected.contains("Line 1 of page 1") && selected.contains("Line 2"), qPrintable(selected));
        QVERIFY(!selected.contains("Line 5"));
        // Ctrl+C puts exactly the selection on the clipboard.
        QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), selected);
    }

    void outline_and_link()
    {
        View view = open(m_outlined);
        QVERIFY(view);
        Parent parent;
        QWidget *window = show(parent, view.get());
        // A document with an outline opens with the outline panel shown; its second row, "End",
        // leads to page 3.
        QVERIFY(window->property("outlineShown").toBool());
        auto *outline = window->findChild<QTreeView *>("pgx_outline");
        QVERIFY(outline);
        QCOMPARE(outline->model()->rowCount(), 2);
        QCOMPARE(outline->model()->index(1, 0).data().toString(), QString("End"));
        // The click signal is emitted as the view would on a click; the move it makes is the
        // renderer's own and counted.
        emit outline->clicked(outline->model()->index(1, 0));
        QCOMPARE(get_pageno(view.get()), 3);
        QCOMPARE(parent.page_changed, 1);
        type(view.get(), "t"); /* the outline marked the page it left */
        QCOMPARE(get_pageno(view.get()), 1);

        /* The link on page 1 (72..300 x 72..92 pt) leads to page 3. */
        auto *area = window->findChild<QAbstractScrollArea *>("pgx_pages");
        QVERIFY(QTest::qWaitFor([&] { return window->property("pagesShown").toInt() > 0; }, 5000));
        const double px = 96.0 / 72.0;
        double left = (std::max(area->viewport()->width(), int(612 * px) + 17) - 612 * px) / 2 -
            area->horizontalScrollBar()->value();
        // 150 x 82 pt lies inside the link's rectangle of 72..300 x 72..92 pt.
        QPoint link(int(left + 150 * px), int(8 + 82 * px) - area->verticalScrollBar()->value());
        /* The page's links come from the render worker: the pointer over the
         * link becomes a hand once they are there. */
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The move is repeated until the pointer turns into a hand, since before the links
                // arrive a click does nothing.
                QTest::mouseMove(area->viewport(), link);
                return area->viewport()->cursor().shape() == Qt::PointingHandCursor;
            },
            5000));
        QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, link);
        QCOMPARE(get_pageno(view.get()), 3);
        // Following the link is the second counted move, and "t" goes back to the page the link
        // left.
        QCOMPARE(parent.page_changed, 2);
        type(view.get(), "t");
        QCOMPARE(get_pageno(view.get()), 1);

        /* "o" hides the outline and shows it again. */
        QTest::keyClick(area, 'o');
        QVERIFY(!window->property("outlineShown").toBool());
        QTest::keyClick(area, 'o');
        QVERIFY(window->property("outlineShown").toBool());
    }

    void no_outline_no_panel()
    {
        View view = open(m_three);
        Parent parent;
        QWidget *window = show(parent, view.get());
        // Without an outline there is no panel and no pgx_outline tree at all.
        QVERIFY(!window->property("outlineShown").toBool());
        QVERIFY(!window->findChild<QTreeView *>("pgx_outline"));
    }

    /* The widget and the view each may go first; a second winopen replaces
     * the first widget. */
    void lifetimes()
    {
        {
            void *view = pgx_new_view(m_three.toLocal8Bit().constData());
            QVERIFY(view);
            Parent parent;
            QPointer<QWidget> window = show(parent, view);
            // Deleting the view deletes its widget too, so the QPointer becomes null.
            pgx_del_view(view);
            QVERIFY(window.isNull());
        }
        {
            View view = open(m_three);
            auto parent = std::make_unique<Parent>();
            QPointer<QWidget> first = show(*parent, view.get());
            // A second winopen on the same view deletes the first widget.
            QPointer<QWidget> second = static_cast<QWidget *>(winopen(parent.get(), view.get()));
            QVERIFY(first.isNull());
            QVERIFY(second);
            // Deleting the parent deletes its widget but not the view, which keeps working on its
            // own.
            parent.reset();
            QVERIFY(second.isNull());
            type(view.get(), "G");
            QCOMPARE(get_pageno(view.get()), 3);
            Parent again;
            QWidget *third = show(again, view.get());
            // A new widget for the view starts on the page the view is on, 3 after "G".
            QCOMPARE(third->property("page").toInt(), 3);
            QVERIFY(QTest::qWaitFor([&] { return third->property("pagesShown").toInt() > 0; }, 5000));
        }
    }
};

QTEST_MAIN(RendererTest)
#include "renderer_test.moc"
