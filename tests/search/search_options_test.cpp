/*
 * The options dialog's box for marking the searched words in topics opened
 * from the results: its text in every language, and the choice kept in the
 * settings store (HIGHLIGHT) across a restart.
 */
#include "mru_file.h"
#include "dialog_widgets.h"
#include "resource_manager.h"
#include "dlg_option.h"
#include "temp_dir.h"
#include "topic_strings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <memory>

using qvx::shell::kIdcHighlightWords;

class SearchOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void box_text_data();
    void box_text();
    void choice_is_stored();

private:
    // Held by pointer so the temporary directory lives from initTestCase until the test object is
    // destroyed.
    std::unique_ptr<qvx::test::TempDir> config_;
};

void SearchOptionsTest::initTestCase()
{
    config_ = std::make_unique<qvx::test::TempDir>("search-options");
    // XDG_CONFIG_HOME points at a fresh temporary directory for the whole case, so a settings
    // store that follows it starts empty and writes nothing elsewhere.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_->path().string()));
}

void SearchOptionsTest::cleanupTestCase()
{
    // Built-in texts are restored for whatever runs after the case.
    InstallResourceManager({}, false);
    qunsetenv("XDG_CONFIG_HOME");
}

void SearchOptionsTest::box_text_data()
{
    // An empty language means the built-in resources; any other is a language file that must exist
    // beside the test executable.
    QTest::addColumn<QString>("language"); /* empty: the built-in resources */
    QTest::addColumn<QString>("text");
    QTest::newRow("built-in") << QString() << QStringLiteral("在打开的主题中突出显示搜索的词");
    QTest::newRow("ch") << QStringLiteral("ch") << QStringLiteral("在開啟的主題中醒目提示搜尋的字詞");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Highlight the searched words in opened topics");
}

void SearchOptionsTest::box_text()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    if (language.isEmpty()) {
        QVERIFY(InstallResourceManager({}, false));
    } else {
        const auto file = qvx::res::language_file_path(QCoreApplication::applicationDirPath().toStdString(),
                                                       language.toStdString());
        QVERIFY(std::filesystem::exists(file));
        QVERIFY(InstallResourceManager(file, true));
    }
    CDlgOption dialog;
    // qobject_cast gives null if the control with that id is missing or is not a check box, which
    // the QVERIFY catches.
    auto *box = qobject_cast<QCheckBox *>(qvx::res::control_by_id(&dialog, kIdcHighlightWords));
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    /* below the page-copy box, above the buttons */
    auto *copy = qobject_cast<QCheckBox *>(qvx::res::control_by_id(&dialog, qvx::shell::kIdcPageCopy));
    auto *ok = qvx::res::control_by_id(&dialog, 1);
    QVERIFY(copy && ok);
    // Order is checked by geometry: the box's top lies below the page-copy box's bottom, and its
    // bottom above the top of control 1.
    QVERIFY(box->geometry().top() > copy->geometry().bottom());
    QVERIFY(box->geometry().bottom() < ok->geometry().top());
    // Each row restores the built-ins so the next row starts from them.
    InstallResourceManager({}, false);
}

void SearchOptionsTest::choice_is_stored()
{
    /* on unless set off */
    {
        qvx::CMruFile store;
        // With the empty configuration the choice reads as on.
        QVERIFY(store.highlight_search_words());
    }
    /* the dialog shows the stored choice and gives back the user's */
    CDlgOption dialog;
    dialog.set_values(true, 10);
    dialog.set_highlight(true);
    auto *box = qobject_cast<QCheckBox *>(qvx::res::control_by_id(&dialog, kIdcHighlightWords));
    QVERIFY(box);
    QVERIFY(box->isChecked());
    box->setChecked(false);
    // Unchecking the box changes nothing until try_accept takes its state.
    QVERIFY(dialog.highlight()); /* nothing taken before OK */
    QVERIFY(dialog.try_accept());
    QVERIFY(!dialog.highlight());
    {
        qvx::CMruFile store;
        // Saved explicitly; the next CMruFile must read the stored false back.
        store.set_highlight_search_words(dialog.highlight());
        QVERIFY(store.save());
    }
    {
        qvx::CMruFile again;
        QVERIFY(!again.highlight_search_words());
        CDlgOption shown;
        shown.set_highlight(again.highlight_search_words());
        auto *b = qobject_cast<QCheckBox *>(qvx::res::control_by_id(&shown, kIdcHighlightWords));
        QVERIFY(b && !b->isChecked());
        /* cancelled: the choice stays as it was */
        b->setChecked(true);
        // reject discards the checked box, so highlight() keeps the false given to set_highlight.
        shown.reject();
        QVERIFY(!shown.highlight());
        // The last store is expected to read true after this call, with no save() made on again.
        again.set_highlight_search_words(true);
    }
    qvx::CMruFile last;
    QVERIFY(last.highlight_search_words());
}

QTEST_MAIN(SearchOptionsTest)
#include "search_options_test.moc"
