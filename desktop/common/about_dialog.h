#pragma once
// The about box: program name, its version, and links to write to the support address and
// to open the project's site.
#include "transparent_image_dialog.h"

#include <cstdint>

class QLabel;

namespace ov::gui {

class CHyperButtonEx;

// "major.minor.patch.build" from the module's file version words.
QString versionText(uint32_t file_version_high, uint32_t file_version_low);
// The running program's version.
QString programVersionText();

class CAboutDialog : public CTransparentImageDialog {
    Q_OBJECT
  public:
    explicit CAboutDialog(const QString& program_name, QWidget* parent = nullptr);

    QString versionShown() const;
    CHyperButtonEx* mailButton() const { return m_mail; }
    CHyperButtonEx* siteButton() const { return m_site; }

  private:
    QLabel* m_version;
    CHyperButtonEx* m_mail;
    CHyperButtonEx* m_site;
};

}  // namespace ov::gui
