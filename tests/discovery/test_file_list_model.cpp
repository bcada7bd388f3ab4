#include "app/CheckListBox.h"
#include "discovery/FileListModel.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

class TestFileListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsIgnoringCase_data();
    void sortsIgnoringCase();
    void sortsLongShuffledList();
    void assignIsOneResetWithMarksCleared();
    void hintsFollowTheirEntries();
    void marksFromCodeRaiseNoClickCheck();
    void checkAllOnEmptyList();
    void userToggleByMouse();
    void clickOnTextTogglesNothing();
    void userToggleBySpaceBar();

private:
    struct Shown
    {
        FileListModel model;
        CheckListBox view;
    };
    void show(Shown& s, const QStringList& entries);
    QRect checkBoxRect(CheckListBox& view, int row);
};

void TestFileListModel::sortsIgnoringCase_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("letters") << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"};
    QTest::addRow("duplicates next to each other")
        << QStringList{"x", "B", "a", "x", "C"} << QStringList{"a", "B", "C", "x", "x"};
    QTest::addRow("paths") << QStringList{"/m/DCIM/img_2.jpg", "/m/DCIM/IMG_1.JPG", "/m/a/Z.jpg",
                                          "/m/DCIM/IMG_10.JPG"}
                           << QStringList{"/m/a/Z.jpg", "/m/DCIM/IMG_1.JPG", "/m/DCIM/IMG_10.JPG",
                                          "/m/DCIM/img_2.jpg"};
    QTest::addRow("umlauts ignore case too")
        << QStringList{"\u00e4b", "\u00c4a"} << QStringList{"\u00c4a", "\u00e4b"};
    QTest::addRow("empty") << QStringList{} << QStringList{};
}

void TestFileListModel::sortsIgnoringCase()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    FileListModel model;
    model.assign(entries);
    QCOMPARE(model.texts(), expected);
    QCOMPARE(model.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(model.data(model.index(i), Qt::DisplayRole).toString(), expected[i]);
}

void TestFileListModel::sortsLongShuffledList()
{
    // Many entries in random order, with duplicates and mixed case, against
    // a plain sort of the case-folded texts.
    QStringList entries;
    QRandomGenerator random(4711);
    for (int i = 0; i < 5000; ++i) {
        QString name =
            QStringLiteral("/card/DCIM/%1/img_%2.jpg").arg(random.bounded(30)).arg(random.bounded(2000));
        if (random.bounded(2))
            name = name.toUpper();
        entries.append(name);
    }
    QStringList expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return a.toCaseFolded() < b.toCaseFolded(); });
    FileListModel model;
    model.assign(entries);
    QCOMPARE(model.texts(), expected);
}

void TestFileListModel::assignIsOneResetWithMarksCleared()
{
    FileListModel model;
    model.assign({"b", "a"});
    model.setAllChecked(true);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many.append(QStringLiteral("/card/%1.jpg").arg(999 - i));
    model.assign(many);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(model.rowCount(), 1000);
    QCOMPARE(model.checkedCount(), 0);
    QCOMPARE(model.text(0), "/card/0.jpg");
    QCOMPARE(model.data(model.index(0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void TestFileListModel::hintsFollowTheirEntries()
{
    // Each hint belongs to the entry at its place before the sort, and goes
    // with it, duplicates and case included.
    QStringList entries;
    std::vector<QString> hints;
    QHash<QString, QString> hintOf;
    QRandomGenerator random(815);
    for (int i = 0; i < 3000; ++i) {
        QString name = QStringLiteral("/card/DCIM/%1/img_%2.jpg").arg(random.bounded(20)).arg(i);
        if (random.bounded(2))
            name = name.toUpper();
        entries.append(name);
        hints.push_back(i % 3 ? QString() : QStringLiteral("bereits übernommen am %1").arg(i));
        if (!hints.back().isNull())
            hintOf.insert(name, hints.back());
    }
    FileListModel model;
    model.assign(entries, hints);
    model.setAllChecked(true);
    model.uncheckSetApart();
    QCOMPARE(model.checkedCount(), 2000);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QString expected = hintOf.value(model.text(row));
        QCOMPARE(model.data(index, Qt::ToolTipRole).toString(), expected);
        QCOMPARE(model.data(index, FileListModel::IsSetApartRole).toBool(), !expected.isNull());
        QCOMPARE(model.isChecked(row), expected.isNull());
    }

    // Set apart only until the next list; checked again by the user at will.
    model.assign(entries);
    model.setAllChecked(true);
    model.uncheckSetApart();
    QCOMPARE(model.checkedCount(), 3000);
    QVERIFY(!model.data(model.index(0), FileListModel::IsSetApartRole).toBool());
}

void TestFileListModel::marksFromCodeRaiseNoClickCheck()
{
    FileListModel model;
    model.assign({"c", "a", "b"});
    QSignalSpy clicks(&model, &FileListModel::clickCheck);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.setAllChecked(true);
    QCOMPARE(model.checkedCount(), 3);
    model.setChecked(1, false);
    QCOMPARE(model.checkedCount(), 2);
    QVERIFY(!model.isChecked(1));
    QCOMPARE(model.data(model.index(1), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model.data(model.index(2), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    model.setChecked(1, false);
    QCOMPARE(model.checkedCount(), 2);
    model.setAllChecked(false);
    QCOMPARE(model.checkedCount(), 0);

    QCOMPARE(clicks.size(), 0);
    QVERIFY(changes.size() > 0);
}

void TestFileListModel::checkAllOnEmptyList()
{
    FileListModel model;
    QSignalSpy clicks(&model, &FileListModel::clickCheck);
    model.setAllChecked(true);
    QCOMPARE(model.checkedCount(), 0);
    model.setAllChecked(false);
    QCOMPARE(model.checkedCount(), 0);
    QCOMPARE(model.count(), 0);
    QCOMPARE(clicks.size(), 0);
}

void TestFileListModel::show(Shown& s, const QStringList& entries)
{
    s.model.assign(entries);
    s.model.setAllChecked(true);
    s.view.setFileModel(&s.model);
    s.view.resize(300, 200);
    s.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
}

// Where the view draws the check box of an entry, asked from the style as
// the delegate does.
QRect TestFileListModel::checkBoxRect(CheckListBox& view, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = view.visualRect(view.model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = view.model()->index(row, 0).data().toString();
    option.checkState = Qt::Checked;
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
}

void TestFileListModel::userToggleByMouse()
{
    Shown s;
    show(s, {"c", "a", "b"});
    if (QTest::currentTestFailed())
        return;
    QSignalSpy clicks(&s.model, &FileListModel::clickCheck);
    const QRect box = checkBoxRect(s.view, 1);
    QVERIFY(box.isValid());

    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 1);
    QVERIFY(!s.model.isChecked(1));
    QCOMPARE(s.model.checkedCount(), 2);

    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(clicks.size(), 2);
    QVERIFY(s.model.isChecked(1));
    QCOMPARE(s.model.checkedCount(), 3);
}

void TestFileListModel::clickOnTextTogglesNothing()
{
    Shown s;
    show(s, {"c", "a", "b"});
    if (QTest::currentTestFailed())
        return;
    QSignalSpy clicks(&s.model, &FileListModel::clickCheck);
    const QRect entry = s.view.visualRect(s.model.index(2));
    QTest::mouseClick(s.view.viewport(), Qt::LeftButton, {}, QPoint(entry.right() - 20, entry.center().y()));
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(s.model.checkedCount(), 3);
    QCOMPARE(s.view.selectedRow(), 2);
}

void TestFileListModel::userToggleBySpaceBar()
{
    Shown s;
    show(s, {"c", "a", "b"});
    if (QTest::currentTestFailed())
        return;
    QSignalSpy clicks(&s.model, &FileListModel::clickCheck);
    s.view.setFocus();
    s.view.setSelected(0);
    QTest::keyClick(&s.view, Qt::Key_Space);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 0);
    QVERIFY(!s.model.isChecked(0));
    QTest::keyClick(&s.view, Qt::Key_Space);
    QCOMPARE(clicks.size(), 2);
    QVERIFY(s.model.isChecked(0));
}

QTEST_MAIN(TestFileListModel)
#include "test_file_list_model.moc"
