#pragma once
// What the main frame asks of the user or tells them, behind an interface so the tests
// answer it without a person.
#include <QString>

class QPrinter;
class QWidget;

namespace ov::viewer {

class FramePrompter {
  public:
    virtual ~FramePrompter();
    virtual void showError(QWidget* parent, const QString& message) = 0;
    virtual void showInfo(QWidget* parent, const QString& message) = 0;
    // The workspace file to open or to save to; empty when the user cancelled.
    virtual QString openWorkspacePath(QWidget* parent, const QString& current) = 0;
    virtual QString saveWorkspacePath(QWidget* parent, const QString& current) = 0;
    virtual void showAbout(QWidget* parent) = 0;
    // The print dialog: sets up the printer; false when the user cancelled.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // A CSV file to export to (the file dialog asks before replacing one); empty when the
    // user cancelled. Without an override nothing is exported.
    virtual QString saveCsvPath(QWidget* parent);
};

// The program's own: the shared error and information boxes, the file dialogs.
class DialogPrompter final : public FramePrompter {
  public:
    void showError(QWidget* parent, const QString& message) override;
    void showInfo(QWidget* parent, const QString& message) override;
    QString openWorkspacePath(QWidget* parent, const QString& current) override;
    QString saveWorkspacePath(QWidget* parent, const QString& current) override;
    void showAbout(QWidget* parent) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    QString saveCsvPath(QWidget* parent) override;
};

}  // namespace ov::viewer
