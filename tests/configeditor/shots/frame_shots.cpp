// The editor's main window over the sample configuration, at a common screen size and at the
// smallest one: each settings page, a device (or a check) selected in both modes, the
// device-type group open in expert mode, a control value, a notification profile, the device
// list of a configuration without devices, a refused character in a field and in a recipient
// line, the status line after a save, the type opened after another was deleted, and the
// window at the size it first opens with on the screen the program runs on. A window whose
// right pane does not show the forms its layout names is a failure, not a picture.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <functional>
#include <map>

#include "configeditor/core/default_config.h"
#include "configeditor/core/right_pane.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/shots/shot_registry.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "service/tools/starter_config.h"

using namespace ov::editor;
using ov::editor::shots::kSmallScreen;

namespace {

constexpr QSize kCommonScreen{1280, 800};

// True once the right pane shows `layout` with each of its forms visible.
bool showsLayout(const CMainFrame& frame, RightLayout layout) {
    if (frame.rightLayout() != layout)
        return false;
    std::vector<FormSlot> forms = rightPaneForms(layout);
    if (forms.empty())
        forms = {{FormId::Empty}};
    for (const FormSlot& slot : forms) {
        const auto* form = frame.findChild<QWidget*>(QString::fromLatin1(formClassName(slot.form)));
        if (!form || !form->isVisible())
            return false;
    }
    return true;
}

// Shows the window at `size` and runs its queued work until the right pane shows `layout`
// (bounded, for a pane that never comes), then lets the posted layout requests run.
bool settle(CMainFrame& frame, QSize size, RightLayout layout) {
    frame.resize(size);
    frame.show();
    QDeadlineTimer deadline(5000);
    while (!showsLayout(frame, layout) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return showsLayout(frame, layout);
}

struct FrameCase {
    const char* name;
    bool expert;
    RightLayout layout;
    std::function<void(COrvaneConfigView&, const testing::SampleObjects&)> select;
    // What the person does once the pane shows its forms (none: only the selection), and the
    // layout the pane shows afterwards.
    std::function<void(CMainFrame&)> act = {};
};

// Types the text key by key into the widget, as a keyboard sends it.
void typeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// The navigation pane's width per window width, as the first window showed it.
std::map<int, int> navigationWidths;

void shoot(shots::ShotContext& ctx, EditorDocument& doc, const FrameCase& c) {
    for (const QSize size : {kCommonScreen, kSmallScreen}) {
        const QString name = QString::fromLatin1(c.name) +
                             (size == kSmallScreen ? QStringLiteral("_800x600") : QString());
        CMainFrame frame(doc, c.expert);
        frame.resize(size);
        c.select(*frame.navigation(), ctx.fixture().sample);
        if (!ctx.require(settle(frame, size, c.layout),
                         name + QStringLiteral(": the right pane did not show its forms")))
            continue;
        if (c.act) {
            c.act(frame);
            if (!ctx.require(settle(frame, size, frame.rightLayout()),
                             name + QStringLiteral(": the right pane did not show its forms")))
                continue;
        }
        // The navigation pane keeps the width it was given whichever forms the right pane
        // shows; a wide form scrolls instead of pushing it aside.
        const int navigation = frame.navigation()->width();
        const int expected = navigationWidths.try_emplace(size.width(), navigation).first->second;
        ctx.require(navigation == expected,
                    name + QStringLiteral(": the navigation pane is %1 px wide, the first window "
                                          "at this size gave it %2 px")
                               .arg(navigation)
                               .arg(expected));
        ctx.saveExact(frame, name, size);
    }
}

}  // namespace

namespace ov::editor::shots {

QSize measureSmallPane() {
    testing::EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    frame.resize(kSmallScreen);
    frame.navigation()->OpenGroup(NavGroup::Devices);
    frame.navigation()->SelectInDeviceList(fixture.sample.device);
    if (!settle(frame, kSmallScreen, RightLayout::Device))
        return {};
    // What the pane shows, not what a wide form scrolls through.
    const auto* pane = frame.findChild<QScrollArea*>(QStringLiteral("rightScroll"));
    return pane ? pane->viewport()->size() : QSize();
}

}  // namespace ov::editor::shots

OV_EDITOR_SHOTS("main window") {
    using Nav = COrvaneConfigView;
    using Sample = testing::SampleObjects;
    const auto settings = [](SettingsEntry entry) {
        return [entry](Nav& nav, const Sample&) { nav.SelectSettingsEntry(entry); };
    };
    const FrameCase cases[] = {
        {"main_normal_settings", false, RightLayout::Service, settings(SettingsEntry::Service)},
        {"main_storage", false, RightLayout::Storage, settings(SettingsEntry::Storage)},
        {"main_channels", false, RightLayout::Channels, settings(SettingsEntry::Channels)},
        {"main_users", false, RightLayout::Users, settings(SettingsEntry::Users)},
        {"main_icons", true, RightLayout::Icons, settings(SettingsEntry::Icons)},
        {"main_normal_device", false, RightLayout::Device,
         [](Nav& nav, const Sample& s) {
             nav.OpenGroup(NavGroup::Devices);
             nav.SelectInDeviceList(s.device);
         }},
        {"main_expert_check", true, RightLayout::Check,
         [](Nav& nav, const Sample& s) {
             nav.OpenGroup(NavGroup::Devices);
             nav.SelectInDeviceList(s.check);
         }},
        {"main_expert_device_types", true, RightLayout::TypeMeasure,
         [](Nav& nav, const Sample& s) {
             nav.OpenGroup(NavGroup::DeviceTypes);
             nav.SelectInDeviceTypeTree(s.templateMeasure);
         }},
        {"main_control_value", false, RightLayout::ControlValue,
         [](Nav& nav, const Sample& s) {
             nav.OpenGroup(NavGroup::ControlValues);
             nav.SelectInControlValueTree(s.controlValue);
         }},
        {"main_profile", false, RightLayout::Notification,
         [](Nav& nav, const Sample& s) {
             nav.OpenGroup(NavGroup::Notifications);
             nav.SelectProfile(s.profile);
         }},
    };
    for (const FrameCase& c : cases)
        shoot(ctx, ctx.fixture().doc, c);

    // A character the configuration cannot keep, typed into a name and into a recipient: it
    // is not inserted, and the reason shows in the status line.
    const QString refused = QString::fromUtf8("Агент Ω 2");
    shoot(ctx, ctx.fixture().doc,
          {"main_refused_character", false, RightLayout::Device,
           [](Nav& nav, const Sample& s) {
               nav.OpenGroup(NavGroup::Devices);
               nav.SelectInDeviceList(s.device);
           },
           [&refused](CMainFrame& frame) {
               auto* name = frame.rightPane()->findChild<QLineEdit*>(QStringLiteral("name"));
               if (!name)
                   return;
               name->setFocus();
               name->selectAll();
               typeKeys(name, refused);
           }});
    shoot(ctx, ctx.fixture().doc,
          {"main_refused_recipient", false, RightLayout::Notification,
           [](Nav& nav, const Sample& s) {
               nav.OpenGroup(NavGroup::Notifications);
               nav.SelectProfile(s.profile);
           },
           [](CMainFrame& frame) {
               auto* flag = frame.rightPane()->findChild<QCheckBox*>(QStringLiteral("mailFlag"));
               auto* list =
                   frame.rightPane()->findChild<CQLMOXEditList*>(QStringLiteral("mailRecipients"));
               if (!flag || !list)
                   return;
               if (!flag->isChecked())
                   flag->click();
               list->newLine();
               QCoreApplication::processEvents();
               auto* editor = list->listView()->viewport()->findChild<QLineEdit*>(
                   QStringLiteral("lineEditor"));
               if (!editor)
                   return;
               editor->setFocus();
               typeKeys(editor, QString::fromUtf8("Ω@example.org"));
           }});
    // The status line after a save.
    shoot(ctx, ctx.fixture().doc,
          {"main_saved", false, RightLayout::Device,
           [](Nav& nav, const Sample& s) {
               nav.OpenGroup(NavGroup::Devices);
               nav.SelectInDeviceList(s.device);
           },
           [](CMainFrame& frame) {
               frame.document().setModified(true);
               frame.action(CommandId::Save)->trigger();
           }});
    // The window at the size it opens with on this screen, before anyone resizes it.
    {
        CMainFrame frame(ctx.fixture().doc, false);
        const QSize first = frame.size();
        frame.navigation()->OpenGroup(NavGroup::Devices);
        frame.navigation()->SelectInDeviceList(ctx.fixture().sample.device);
        if (ctx.require(settle(frame, first, RightLayout::Device),
                        QStringLiteral("main_first_size: the right pane did not show its forms")))
            ctx.saveExact(frame, QStringLiteral("main_first_size"), first);
    }
    // A device type deleted: the one that takes its place in the tree is opened.
    shoot(ctx, ctx.fixture().doc,
          {"main_device_type_deleted", true, RightLayout::DeviceType,
           [](Nav& nav, const Sample& s) {
               nav.OpenGroup(NavGroup::DeviceTypes);
               nav.SelectInDeviceTypeTree(s.deviceType);
           },
           [](CMainFrame& frame) {
               frame.runCommand(CommandId::AddDeviceType);
               frame.runCommand(CommandId::DeleteDeviceType);
           }});

    // The configuration a fresh installation starts with, as its administrator first sees it.
    testing::EditorFixture starter(
        [](qlm_snmp_config& config) { ov::service::starter::fill_config(config); });
    shoot(ctx, starter.doc,
          {"main_starter_device", false, RightLayout::Device, [&starter](Nav& nav, const Sample&) {
               nav.OpenGroup(NavGroup::Devices);
               nav.SelectInDeviceList(starter.doc.config()->device_at(0));
           }});
    shoot(ctx, starter.doc,
          {"main_starter_device_types", true, RightLayout::DeviceType,
           [&starter](Nav& nav, const Sample&) {
               nav.OpenGroup(NavGroup::DeviceTypes);
               nav.SelectInDeviceTypeTree(starter.doc.config()->device_type_at(0));
           }});

    // The service gone after the configuration was loaded: the service form says so.
    testing::EditorFixture away;
    away.fake->failAll = true;
    shoot(ctx, away.doc,
          {"main_settings_no_connection", false, RightLayout::Service,
           settings(SettingsEntry::Service)});

    testing::EditorFixture empty(
        [](qlm_snmp_config& config) { ov::addStandardMeasureTypes(config); });
    shoot(ctx, empty.doc,
          {"main_empty_device_list", false, RightLayout::Empty,
           [](Nav& nav, const Sample&) { nav.OpenGroup(NavGroup::Devices); }});
}
