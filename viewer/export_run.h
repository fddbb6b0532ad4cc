#pragma once
// What every export of the viewer shares: its load runs on a worker queue while a progress
// dialog offers to cancel, and only what that load answered is written, so a file never
// holds what a grid or chart last showed. A load that fails, or a file that cannot be
// written, is shown to the user instead of leaving a file that looks complete. A run deletes
// itself when it is over.
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include "viewer/core/load_queue.h"

class QWidget;

namespace ov::viewer {

class FramePrompter;

class ExportRun : public QObject {
    Q_OBJECT
  public:
    ~ExportRun() override;

    QProgressDialog* progressDialog() const { return m_progress.data(); }

    // Drops the load's answer and writes nothing.
    void cancel();

  signals:
    // The run is over: `written` when the file holds what was loaded.
    void finished(bool written);

  protected:
    // The dialog is named `dialogName` and titled `title`; it shows only when the load takes
    // a moment.
    ExportRun(const QString& dialogName, const QString& title, QString path,
              FramePrompter* prompter, QWidget* parent);

    // Loads on the queue; written() gets the answer. A queue that ends (a reconnect) ends the
    // run, as its answer will never come.
    void submit(LoadQueue* queue, const LoadQueue::Job& job);
    // The answer of the load, once it is in and the run was not cancelled.
    virtual void loaded(const LoadResult& result) = 0;
    // Shows the error and ends the run with nothing written.
    void fail(const QString& error);
    void finish(bool written);

    const QString& path() const { return m_path; }

  private:
    void onLoaded(quint64 requestId, const ov::viewer::LoadResult& result);

    QPointer<LoadQueue> m_queue;
    quint64 m_requestId = 0;
    QString m_path;
    FramePrompter* m_prompter;
    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_progress;  // the frame's child, so it may go first
    bool m_over = false;
};

}  // namespace ov::viewer
