// The editor's own widgets as the forms show them: the edit list (with lines and empty), the
// report list, the folder field, and a form base with fields and choice lists.
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "configeditor/core/line_list_model.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/shots/shot_registry.h"
#include "configeditor/widgets/qlm_select_save_path.h"
#include "configeditor/widgets/qlmox_edit.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "configeditor/widgets/qlmox_grid_list.h"
#include "desktop/common/gradient_frm.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

using namespace ov::editor;
using ov::gui::toQString;

namespace {

// A widget on the forms' background, as a form shows it.
class OnForm : public ov::gui::CGradientFrm {
  public:
    // Adding the content to a layout on this frame reparents it, so the frame deletes it. The
    // 12-pixel margins leave the gradient background showing around it.
    explicit OnForm(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(content);
    }
};

// A form base with fields, as the forms of the right pane fill it.
class FieldsForm : public CBitmapFrm {
  public:
    using CBitmapFrm::body;
    using CBitmapFrm::CBitmapFrm;
};

}  // namespace

// Each block builds one widget without a parent, wraps it in an OnForm on the stack and saves it.
// The block's end destroys the frame and the widget with it.
OV_EDITOR_SHOTS("editor widgets") {
    auto& fixture = ctx.fixture();

    {
        auto* list = new CQLMOXEditList;
        list->setLines({QStringLiteral("дежурный.инженер@предприятие.рф"),
                        QStringLiteral("Начальник смены <smena@example.org>"),
                        QStringLiteral("+7 (900) 123-45-67"),
                        QStringLiteral("очень.длинный.адрес.получателя.оповещений@"
                                       "филиал-северо-западного-региона.пример.рф")});
        // Row 1 is made current so the shot shows a highlighted line.
        list->listView()->setCurrentIndex(list->model()->index(1));
        OnForm form(list);
        ctx.save(form, QStringLiteral("edit_list"), QSize(360, 200));
    }
    {
        // The same list with no lines, for the empty state.
        auto* list = new CQLMOXEditList;
        OnForm form(list);
        ctx.save(form, QStringLiteral("edit_list_empty"), QSize(360, 160));
    }
    {
        auto* list = new CQLMOXEditList;
        list->setLines({QStringLiteral("+7 (900) 123-45-67")});
        // A disabled list with one line, for the greyed-out look.
        list->setEnabled(false);
        OnForm form(list);
        ctx.save(form, QStringLiteral("edit_list_disabled"), QSize(360, 160));
    }
    {
        auto* grid = new CQLMOXGridList;
        grid->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Активность"),
                               QStringLiteral("Условие"), QStringLiteral("Значение"),
                               QStringLiteral("Оповещение")});
        grid->setIconSize(QSize(20, 16));
        const QVector<QImage>& icons = fixture.doc.smallIcons();
        // An index outside the loaded small icons gives an empty icon rather than reading past the
        // list. This way the shot still builds when the shipped icon list is missing or shorter.
        const auto icon = [&](int index) {
            return index >= 0 && index < icons.size() ? QIcon(QPixmap::fromImage(icons[index]))
                                                      : QIcon();
        };
        // The second row leaves its activity and notification cells empty, so the shot also shows
        // blank cells.
        const QStringList rows[] = {
            {QStringLiteral("Перегрев батарейного отсека"), QStringLiteral("Активно"),
             QStringLiteral("больше"), QStringLiteral("45"), QStringLiteral("Дежурная смена")},
            {QStringLiteral("Низкое напряжение"), QString(), QStringLiteral("меньше или равно"),
             QStringLiteral("190,5"), QString()},
            {QStringLiteral("Протечка"), QStringLiteral("Активно"), QStringLiteral("равно"),
             QStringLiteral("Есть"), QStringLiteral("Все администраторы")}};
        int n = 0;
        for (const QStringList& row : rows) {
            auto* item = new QTreeWidgetItem(grid, row);
            // The rows take icons 24, 26 and 28. n starts at 0, and the post-increment gives 24 +
            // 0, 24 + 2 and 24 + 4.
            item->setIcon(0, icon(24 + 2 * n++));
        }
        // The sections are sized after all rows are in, so each column fits its longest text.
        grid->header()->resizeSections(QHeaderView::ResizeToContents);
        grid->setCurrentItem(grid->topLevelItem(0));
        OnForm form(grid);
        ctx.save(form, QStringLiteral("grid_list"), QSize(700, 170));
    }
    {
        auto* field = new CQLMSelectSavePath;
        field->setText(QStringLiteral("/var/lib/orvane/Архив устаревших файлов"));
        OnForm form(field);
        ctx.save(form, QStringLiteral("folder_field"), QSize(420, 60));
    }
    {
        // FieldsForm only republishes body(), so a layout can be put on the form from here.
        FieldsForm form(fixture.host, QStringLiteral("Оповещение"));
        qlm_snmp_alarm* profile = fixture.sample.profile;
        // Without a sample profile the index is -1, which leaves the form without an icon.
        form.SetFormIcon(profile ? profile->icon_index() : -1);
        auto* layout = new QFormLayout(form.body());
        auto* name = new QLineEdit(profile ? toQString(profile->name()) : QString());
        auto* subject = new CQLMOXEdit;
        subject->setText(QStringLiteral("Авария на устройстве %DEVICE%"));
        auto* recipients = new CQLMOXEditList;
        recipients->setLines({QStringLiteral("дежурный@предприятие.рф")});
        auto* text = new QPlainTextEdit(
            QStringLiteral("Показатель %MEASURE% вышел за допустимые пределы.\nЗначение: %VALUE%"));
        auto* type = new QComboBox;
        FillDeviceTypeCombo(*type, fixture.doc);
        auto* comparer = new QComboBox;
        FillComparerCombo(*comparer);
        // The condition is chosen by position in the list.
        comparer->setCurrentIndex(2);
        auto* unit = new QComboBox;
        FillTimeUnitCombo(*unit);
        // The time unit is chosen by its code: findComboCode gives the row whose entry carries
        // code 2.
        unit->setCurrentIndex(findComboCode(*unit, 2));
        auto* profiles = new QComboBox;
        FillProfileCombo(*profiles, fixture.doc);
        // findComboObject gives the row whose entry carries the sample profile.
        profiles->setCurrentIndex(findComboObject(*profiles, profile));
        auto* folder = new CQLMSelectSavePath;
        folder->setText(QStringLiteral("/var/lib/orvane/old"));
        layout->addRow(QStringLiteral("Наименование"), name);
        layout->addRow(QStringLiteral("Тема"), subject);
        layout->addRow(QStringLiteral("Получатели"), recipients);
        layout->addRow(QStringLiteral("Текст"), text);
        layout->addRow(QStringLiteral("Тип устройства"), type);
        layout->addRow(QStringLiteral("Условие"), comparer);
        layout->addRow(QStringLiteral("Единица"), unit);
        layout->addRow(QStringLiteral("Оповещение"), profiles);
        layout->addRow(QStringLiteral("в каталог"), folder);
        // The rows put every field kind the forms use into one shot: line edit, edit, edit list,
        // plain text, combos filled from the document and from fixed lists, and the folder field.
        ctx.save(form, QStringLiteral("form_with_fields"), QSize(640, 560));
    }
}
