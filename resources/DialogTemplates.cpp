/*
 * Builds a QFont from a template's face name and point size with an ordered list of fallback
 * families, and for the monitor panel cuts that list to its first installed face.
 */
#include "resources/DialogTemplates.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <cstring>

QFont TemplateFont(const DialogTemplate& dialog) {
  QStringList families;
  for (const char* candidate : kDialogFontFamilies) families.append(QString::fromUtf8(candidate));
  if (std::strcmp(dialog.fontFamily, "MS Shell Dlg") == 0) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(dialog.fontPoints);
    // The desktop's own face leads, so the candidates after it serve only characters it lacks.
    families.prepend(font.family());
    font.setFamilies(families);
    return font;
  }
  QFont font(QString::fromUtf8(dialog.fontFamily), dialog.fontPoints);
  // Replaces the family passed to the constructor, so the candidates' order alone decides.
  font.setFamilies(families);
  return font;
}

QFont WithFirstInstalledFace(QFont font) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : font.families()) {
    if (!installed.contains(family, Qt::CaseInsensitive)) continue;
    font.setFamilies({family});
    break;
  }
  return font;
}

QFont PanelFont() {
  QFont font = WithFirstInstalledFace(TemplateFont(kMonitorTemplate));
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}
