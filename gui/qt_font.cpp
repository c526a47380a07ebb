#include "gui/qt_font.h"

#include <QStringList>

#include "gui/codepage.h"

namespace vostrel {

namespace {

QStringList FamiliesFor(const QString& face) {
  static const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                   QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                                   QStringLiteral("Helvetica")};
  // The dialog face of the classic desktop sets some five pixels a letter at
  // eight points, a good fifth narrower than Arial at the same height: the
  // program's captions fill their widths in it, so its stand-ins are the
  // narrow cuts of the Arial-metric families.
  static const QStringList dialog = QStringList{QStringLiteral("Liberation Sans Narrow"),
                                                QStringLiteral("Arial Narrow"),
                                                QStringLiteral("Nimbus Sans Narrow")} +
                                    sans;
  static const QStringList serif = {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                                    QStringLiteral("Nimbus Roman"), QStringLiteral("Times")};
  QStringList families{face};
  const QString lowered = face.toLower();
  if (lowered == QLatin1String("ms sans serif") || lowered == QLatin1String("microsoft sans serif"))
    families += dialog;
  else if (lowered == QLatin1String("tahoma") || lowered == QLatin1String("arial") ||
           lowered == QLatin1String("verdana"))
    families += sans;
  else if (lowered == QLatin1String("times new roman") || lowered == QLatin1String("times"))
    families += serif;
  return families;
}

}  // namespace

QFont ToQFont(const TFontRec& record, const QFont& base) {
  QFont font = base;
  if (!record.Name.empty()) font.setFamilies(FamiliesFor(FromCp1251(record.Name)));
  // A negative height asks for that many pixels of character height.
  const std::int32_t height = PointsToHeight(record.Size);
  if (height != 0) font.setPixelSize(height < 0 ? -height : height);
  font.setBold(record.Style & FontBold);
  font.setItalic(record.Style & FontItalic);
  font.setUnderline(record.Style & FontUnderline);
  font.setStrikeOut(record.Style & FontStrikeOut);
  return font;
}

}  // namespace vostrel
