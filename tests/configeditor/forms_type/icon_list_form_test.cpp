// The icon-list form over the shipped icon lists: both lists mark the same picture, add,
// replace and delete keep the two lists the same length and mark the document, and a file or
// a list that does not read changes nothing.
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "configeditor/forms/icon_list_form.h"
#include "configeditor/support/editor_fixture.h"

using namespace ov::editor;
using ov::editor::testing::EditorFixture;

namespace {

QString writePicture(const QTemporaryDir& dir, const char* name, QColor colour) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(QLatin1String(name));
    if (!image.save(path, "BMP"))
        qFatal("cannot write %s", name);
    return path;
}

QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

class IconListFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_red = writePicture(m_dir, "red.bmp", Qt::red);
        m_green = writePicture(m_dir, "green.bmp", Qt::green);
    }

    void commandsKeepBothListsEqualAndMarkTheDocument() {
        EditorFixture f;
        const int count = int(f.doc.smallIcons().size());
        QVERIFY2(count > 8, "the shipped icon lists are needed");
        QCOMPARE(f.doc.bigIcons().size(), count);
        CfrmIconList form(f.host);
        QString picked;
        int asked = 0;
        form.setFilePicker([&](QWidget*) {
            ++asked;
            return picked;
        });
        form.OnInitialUpdate();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.smallList()->count(), count);
        QCOMPARE(form.bigList()->count(), count);

        // Marking a picture in the big list marks it in the small one, which the commands use.
        form.bigList()->setCurrentRow(7);
        QCOMPARE(form.smallList()->currentRow(), 7);
        QCOMPARE(form.markedIndex(), 7);

        // Add from the small list: both lists grow; the big one gets a scaled copy.
        form.smallList()->setFocus();
        QTRY_COMPARE(form.target(), IconTarget::Small);
        picked = m_red;
        form.OnAddIcon();
        QCOMPARE(asked, 1);
        QCOMPARE(f.doc.smallIcons().size(), count + 1);
        QCOMPARE(f.doc.bigIcons().size(), count + 1);
        QCOMPARE(form.smallList()->count(), count + 1);
        QCOMPARE(form.bigList()->count(), count + 1);
        QCOMPARE(centre(f.doc.smallIcons().back()), QColor(Qt::red));
        QCOMPARE(centre(f.doc.bigIcons().back()), QColor(Qt::red));
        QCOMPARE(f.doc.bigIcons().back().size(), QSize(64, 64));
        QVERIFY(f.doc.isModified());
        QCOMPARE(form.markedIndex(), 7);

        // Replace in the big list: only the big picture at the mark changes.
        f.doc.setModified(false);
        const QImage smallBefore = f.doc.smallIcons()[7];
        form.bigList()->setFocus();
        QTRY_COMPARE(form.target(), IconTarget::Big);
        picked = m_green;
        form.OnEditIcon();
        QCOMPARE(centre(f.doc.bigIcons()[7]), QColor(Qt::green));
        QCOMPARE(f.doc.smallIcons()[7], smallBefore);
        QCOMPARE(f.doc.smallIcons().size(), f.doc.bigIcons().size());
        QVERIFY(f.doc.isModified());

        // Delete: the marked picture leaves both lists.
        f.doc.setModified(false);
        const QImage nextSmall = f.doc.smallIcons()[8];
        const QImage nextBig = f.doc.bigIcons()[8];
        form.OnDeleteIcon();
        QCOMPARE(f.doc.smallIcons().size(), count);
        QCOMPARE(f.doc.bigIcons().size(), count);
        QCOMPARE(f.doc.smallIcons()[7], nextSmall);
        QCOMPARE(f.doc.bigIcons()[7], nextBig);
        QCOMPARE(form.smallList()->count(), count);
        QVERIFY(f.doc.isModified());

        // A cancelled dialog and a file that does not read change nothing.
        f.doc.setModified(false);
        picked.clear();
        form.OnAddIcon();
        form.OnEditIcon();
        picked = m_dir.filePath(QStringLiteral("missing.bmp"));
        form.OnAddIcon();
        QCOMPARE(f.doc.smallIcons().size(), count);
        QCOMPARE(f.doc.bigIcons().size(), count);
        QVERIFY(!f.doc.isModified());
        QCOMPARE(f.prompter.errors.size(), 1);
        QVERIFY(f.prompter.errors.front().contains(picked));

        // Without a mark, replace and delete do nothing.
        form.smallList()->setCurrentRow(-1);
        form.OnDeleteIcon();
        form.OnEditIcon();
        QCOMPARE(f.doc.smallIcons().size(), count);
        QVERIFY(!f.doc.isModified());
    }

    // The save sends what the form made: both lists, the same length.
    void savedListsHaveTheAddedPicture() {
        EditorFixture f;
        const int count = int(f.doc.smallIcons().size());
        CfrmIconList form(f.host);
        form.setFilePicker([&](QWidget*) { return m_red; });
        form.OnInitialUpdate();
        form.OnAddIcon();
        QVERIFY(f.doc.save());
        const auto small = ov::gui::decodeIconList(f.fake->savedIcn, ov::gui::kSmallIconSize);
        const auto big = ov::gui::decodeIconList(f.fake->savedIcnBig, ov::gui::kBigIconSize);
        QVERIFY2(small.icons && big.icons, qPrintable(small.error + big.error));
        QCOMPARE(small.icons->size(), count + 1);
        QCOMPARE(big.icons->size(), count + 1);
        QCOMPARE(centre(big.icons->back()), QColor(Qt::red));
    }

    // A list the program could not read is kept for the save as it came: no command may
    // replace it with the little that is shown.
    void unreadableListsAreNotEdited() {
        EditorFixture f([](qlm_snmp_config& config) { testing::buildSampleConfig(config); });
        f.fake->configIcn = Bytes{1, 2, 3, 4};
        QVERIFY(f.doc.load());
        QVERIFY(!f.doc.smallIconsError().isEmpty());
        CfrmIconList form(f.host);
        int asked = 0;
        form.setFilePicker([&](QWidget*) {
            ++asked;
            return m_red;
        });
        form.OnInitialUpdate();
        // The notice says why, in a whole sentence, before the reader's own detail.
        auto* notice = form.findChild<QLabel*>(QStringLiteral("notice"));
        QVERIFY(notice && !notice->isHidden());
        QVERIFY2(notice->text().startsWith(QString::fromUtf8(
                     "Списки значков, полученные с сервера, не читаются; изменять их нельзя, "
                     "чтобы не потерять значки, сохранённые на сервере\n")),
                 qPrintable(notice->text()));
        form.bigList()->setCurrentRow(0);
        form.OnAddIcon();
        form.OnDeleteIcon();
        QCOMPARE(asked, 0);
        QVERIFY(!f.doc.isModified());
        QVERIFY(f.doc.smallIcons().isEmpty());
        QVERIFY(!f.doc.bigIcons().isEmpty());
        QVERIFY(f.doc.save());
        QCOMPARE(f.fake->savedIcn, (Bytes{1, 2, 3, 4}));
    }

  private:
    QTemporaryDir m_dir;
    QString m_red;
    QString m_green;
};

QTEST_MAIN(IconListFormTest)
#include "icon_list_form_test.moc"
