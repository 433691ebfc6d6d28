/*
 * The renderer's page drawing itself (white box): the turn goes clockwise,
 * the paper is white, and an image too large is drawn smaller in the same
 * proportions.
 */
#include "pdf_maker.h"
#include "render_page.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace qvx::test;

class RenderPageTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QByteArray bytes_;
    QBuffer buffer_;
    QPdfDocument document_;

private slots:
    void initTestCase()
    {
        QString path = dir_.filePath("one.pdf");
        QVERIFY(make_pages_pdf(path, 1));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes_ = file.readAll();
        buffer_.setBuffer(&bytes_);
        QVERIFY(buffer_.open(QIODevice::ReadOnly));
        document_.load(&buffer_);
        QCOMPARE(document_.status(), QPdfDocument::Status::Ready);
    }

    /* The black box of the page lies at 72..272 x 680..720 pt of the Letter
     * page (612 x 792 pt); drawn at one pixel a point. */
    void turns_data()
    {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("black");
        QTest::addColumn<QPoint>("white");
        QTest::newRow("upright") << 0 << QSize(612, 792) << QPoint(172, 700) << QPoint(500, 40);
        QTest::newRow("right") << 1 << QSize(792, 612) << QPoint(92, 172) << QPoint(700, 500);
        QTest::newRow("upside down") << 2 << QSize(612, 792) << QPoint(440, 92) << QPoint(112, 752);
        QTest::newRow("left") << 3 << QSize(792, 612) << QPoint(700, 440) << QPoint(92, 112);
    }
    void turns()
    {
        QFETCH(int, turns);
        QFETCH(QSize, size);
        QFETCH(QPoint, black);
        QFETCH(QPoint, white);
        QImage image = pgx_render_page(document_, 0, size, turns);
        QCOMPARE(image.size(), size);
        QCOMPARE(qGray(image.pixel(black)), 0);
        QCOMPARE(qGray(image.pixel(white)), 255);
        QCOMPARE(qAlpha(image.pixel(white)), 255);
    }

    void bounds()
    {
        QImage wide = pgx_render_page(document_, 0, QSize(100000, 20), 0);
        QCOMPARE(wide.width(), 16384);
        QVERIFY(wide.height() >= 1 && wide.height() <= 20);
        QVERIFY(pgx_render_page(document_, 1, QSize(100, 100), 0).isNull());
        QVERIFY(pgx_render_page(document_, -1, QSize(100, 100), 0).isNull());
        QVERIFY(pgx_render_page(document_, 0, QSize(0, 100), 0).isNull());
    }
};

QTEST_MAIN(RenderPageTest)
#include "render_page_test.moc"
