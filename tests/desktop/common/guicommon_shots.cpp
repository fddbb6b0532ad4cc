// Writes a picture of every shared dialog and of the device list pane into the folder given
// on the command line, so a reviewer sees them without running the programs.
#include "desktop/common/about_dialog.h"
#include "desktop/common/ask_save_dlg.h"
#include "desktop/common/config_device_tree.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/info_dlg.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/widget_shot.h"
#include "model/config_items.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>

#include <cstdio>

using namespace ov::gui;

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The icons come from the style's standard set, so the pictures need no image files.
void fillPane(CConfigDeviceTree& pane) {
    const QIcon device = pane.style()->standardIcon(QStyle::SP_ComputerIcon);
    const QIcon folder = pane.style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon measure = pane.style()->standardIcon(QStyle::SP_FileIcon);
    // Type ids 10 and 13 fill the combo; the measures below name a type in their fifth field.
    pane.setMeasureTypes({{10, u("Температура"), measure}, {13, u("Напряжение"), measure}});
    QTreeWidgetItem* ups =
        pane.addItem(nullptr, {kind_device, 1, u("ИБП серверной 1"), device, {}, {}, {}});
    QTreeWidgetItem* group =
        pane.addItem(ups, {kind_group_item, 5, u("Батареи"), folder, {}, {}, {}});
    pane.addItem(group,
                 {kind_measure, 10, u("Температура батарейного отсека"), measure, 10, true, {}});
    pane.addItem(ups, {kind_measure, 11, u("Напряжение входа"), measure, 13, false, {}});
    pane.addItem(ups,
                 {kind_trap, 12, u("Сбой питания"), measure, {}, true, QColor(0x7F, 0x7F, 0xFF)});
    // A long device name shows how the pane treats text wider than the 260-pixel shot.
    QTreeWidgetItem* sw = pane.addItem(
        nullptr,
        {kind_device, 2, u("Коммутатор ядра сети в главном здании, стойка 3"), device, {}, {}, {}});
    pane.addItem(sw, {kind_measure, 20, u("Загрузка процессора"), measure, 11, false, {}});
    pane.list()->expandAll();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Exit code 2 means wrong usage, and 1 means a folder or picture that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: guicommon_shots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath on "." creates the folder with any missing parents and also succeeds when it already
    // exists.
    if (!folder.mkpath(latin("."))) {
        std::fprintf(stderr, "guicommon_shots: cannot create the folder %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    // A failed picture is reported and remembered in ok, but the remaining pictures are still
    // written; the panes pass 260x360 and the dialogs no size.
    const auto shot = [&](QWidget& widget, const char* name, QSize size = {}) {
        QString error;
        if (!saveWidgetShot(widget, folder.filePath(latin(name)), &error, size)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            ok = false;
        }
    };

    // A long message with a line break gives the error dialog a multi-line picture.
    CErrorDlg error(
        u("Не удалось сохранить конфигурацию на сервере 192.168.10.25.\n"
          "Служба мониторинга недоступна: соединение закрыто удалённой стороной "
          "до окончания передачи данных."));
    shot(error, "error_dialog.png");
    CInfoDlg info(u("Конфигурация сохранена."));
    shot(info, "info_dialog.png");
    CAskSaveDlg ask;
    shot(ask, "ask_save_dialog.png");
    CAboutDialog about(latin("OVConfig"));
    shot(about, "about_dialog.png");

    // Four pane pictures: empty, empty with the filter block, filled, and filled with both filters
    // on and the name text "темп".
    CConfigDeviceTree empty;
    shot(empty, "device_tree_empty.png", QSize(260, 360));
    CConfigDeviceTree emptyFilter;
    emptyFilter.ShowFilter(true);
    shot(emptyFilter, "device_tree_empty_filter.png", QSize(260, 360));
    CConfigDeviceTree pane;
    fillPane(pane);
    shot(pane, "device_tree.png", QSize(260, 360));
    CConfigDeviceTree filtered;
    fillPane(filtered);
    filtered.ShowFilter(true);
    filtered.typeSwitch()->setChecked(true);
    filtered.nameSwitch()->setChecked(true);
    filtered.nameEdit()->setText(u("темп"));
    shot(filtered, "device_tree_filtered.png", QSize(260, 360));
    // Any failed picture makes the run end with 1.
    return ok ? 0 : 1;
}
