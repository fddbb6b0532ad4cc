#pragma once
// The small window that says a new alarm came in: the alarm's device, measure and
// notification profile, and the configured sound, which stops when the window loses focus.
// Created once and then only shown and hidden; several alarms in one refresh leave the last
// one on screen and restart the sound each time.
#include <QDialog>

#include "viewer/core/new_alarm_check.h"

class QLabel;
class QPushButton;

namespace ov::viewer {

class AlarmSound;

class CAlarmFoundDialog : public QDialog {
    Q_OBJECT
  public:
    // `sound` is not owned and outlives the dialog.
    CAlarmFoundDialog(AlarmSound& sound, QWidget* parent = nullptr);

    // Shows the names ("Тест" where there is none) and plays the sound file.
    void ShowAlarm(const AlarmPopupNames& names, const QString& soundFile);

    QString deviceLine() const;
    QString measureLine() const;
    QString alarmLine() const;
    QPushButton* closeButton() const { return m_close; }

  signals:
    void alarmShown();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    AlarmSound& m_sound;
    QLabel* m_device;
    QLabel* m_measure;
    QLabel* m_alarm;
    QPushButton* m_close;
    bool m_active = false;
};

}  // namespace ov::viewer
