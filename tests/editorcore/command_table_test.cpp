/*
 * Checks the editor's static command data: the main menu's titles and order, the commands each
 * menu and the toolbar carry, and that every id they use resolves through findCommand to a spec.
 * That spec's expert flag, toolbar image and shortcut must agree with where the command appears.
 * The tests only read mainMenu(), commandTable() and toolbarButtons() and change nothing, so they
 * can run in any order.
 */
#include "configeditor/core/command_table.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QString>
#include <set>

namespace ov::editor {
namespace {

TEST(CommandTableTest, MainMenuByPosition) {
    const char* const titles[] = {"Файл",          "Редактирование", "Вид",
                                  "Тип устройств", "Устройства",     "Контрольные значения",
                                  "Оповещения",    "Пользователи",   "Помощь"};
    ASSERT_EQ(mainMenu().size(), std::size(titles));
    for (size_t i = 0; i < mainMenu().size(); ++i) {
        EXPECT_STREQ(mainMenu()[i].title, titles[i]) << i;
        // Only position 3, the device-type menu, may be expert-only; every other menu is shown to
        // all users.
        EXPECT_EQ(mainMenu()[i].expertOnly, i == 3) << i;
    }
    const MenuSpec& file = mainMenu()[0];
    ASSERT_EQ(file.commands.size(), 5u);
    EXPECT_EQ(file.commands[3], CommandId::ChangeLog);
    EXPECT_STREQ(findCommand(CommandId::ChangeLog)->text, "Журнал изменений конфигурации");
    EXPECT_EQ(file.commands.back(), CommandId::Exit);
    const MenuSpec& devices = mainMenu()[4];
    ASSERT_EQ(devices.commands.size(), 7u);
    EXPECT_EQ(devices.commands.front(), CommandId::AddDevice);
    EXPECT_EQ(devices.commands.back(), CommandId::SelectCheckValue);
}

// Every command the menus and the toolbar issue has its spec, and exactly the commands of
// the device-type menu are expert-only, so the frame hides nothing else.
TEST(CommandTableTest, MenusAndToolbarAgreeWithTheCommandTable) {
    // Holds each menu command once; insert reports false on a second sighting, which fails the
    // test for a command listed on two menus.
    std::set<CommandId> onMenus;
    for (const MenuSpec& menu : mainMenu()) {
        for (CommandId id : menu.commands) {
            const CommandSpec* spec = findCommand(id);
            ASSERT_NE(spec, nullptr) << static_cast<int>(id);
            EXPECT_EQ(spec->expertOnly, menu.expertOnly) << spec->text;
            EXPECT_TRUE(onMenus.insert(id).second) << "twice on the menus: " << spec->text;
        }
    }
    for (const CommandSpec& spec : commandTable()) {
        // SelectTrap and Filter are the only commands allowed to be reached from no menu at all.
        EXPECT_TRUE(onMenus.count(spec.id) > 0 || spec.id == CommandId::SelectTrap ||
                    spec.id == CommandId::Filter)
            << "on no menu: " << spec.text;
    }

    // The toolbar pictures are in button order.
    int image = 0;
    // Images are numbered 0, 1, 2 and so on over the real buttons in order; None entries are
    // skipped and take no image.
    std::set<CommandId> onToolbar;
    for (CommandId id : toolbarButtons()) {
        if (id == CommandId::None)
            continue;
        const CommandSpec* spec = findCommand(id);
        ASSERT_NE(spec, nullptr) << static_cast<int>(id);
        EXPECT_EQ(spec->toolbarImage, image++) << spec->text;
        onToolbar.insert(id);
    }
    EXPECT_EQ(image, toolbarImageCount());
    EXPECT_EQ(toolbarImageCount(), 18);
    // With 18 images for 25 entries, exactly 7 entries must be None.
    EXPECT_EQ(toolbarButtons().size(), 25u);
    for (const CommandSpec& spec : commandTable()) {
        if (onToolbar.count(spec.id) == 0) {
            // A command without a toolbar button must carry image -1, so no picture is assigned to
            // it.
            EXPECT_EQ(spec.toolbarImage, -1) << spec.text;
        }
    }
}

TEST(CommandTableTest, ShortcutsAndTexts) {
    std::set<QString> shortcuts;
    for (const CommandSpec& spec : commandTable()) {
        EXPECT_FALSE(QString::fromUtf8(spec.text).trimmed().isEmpty());
        if (spec.shortcut == nullptr)
            continue;
        // Parsed as portable text; a count() of 1 means the shortcut is a single key combination,
        // not a sequence of several.
        const QKeySequence key(QString::fromLatin1(spec.shortcut), QKeySequence::PortableText);
        EXPECT_EQ(key.count(), 1) << spec.shortcut;
        // Keys are compared in normalised form, so two spellings of the same key still count as a
        // repeat.
        EXPECT_TRUE(shortcuts.insert(key.toString(QKeySequence::PortableText)).second)
            << "shortcut used twice: " << spec.shortcut;
    }
    EXPECT_EQ(shortcuts, (std::set<QString>{QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+Z"),
                                            QStringLiteral("Ctrl+X"), QStringLiteral("Ctrl+C"),
                                            QStringLiteral("Ctrl+V")}));
    EXPECT_STREQ(findCommand(CommandId::Save)->statusTip, "Сохранить настройки");
    // None is not in the table, so findCommand gives nullptr for it.
    EXPECT_EQ(findCommand(CommandId::None), nullptr);
}

}  // namespace
}  // namespace ov::editor
