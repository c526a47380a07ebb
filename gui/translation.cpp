#include "gui/translation.h"

#include <memory>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include "gui/codepage.h"

// Resources of a static library are pulled in by name, outside any namespace.
static void InitCatalogueResources() { Q_INIT_RESOURCE(translations); }

namespace vostrel {

namespace {

// The catalogues are built into the program, one file per language.
constexpr char kCatalogueFolder[] = ":/translations";
constexpr char kCatalogueName[] = "vostrel";
constexpr char kFallbackLanguage[] = "vostrel_en";

std::unique_ptr<QTranslator> g_catalogue;

// Texts that lead a message whose rest is data: the formula element's box
// (its error place follows). The lead is translated, the rest shown as it is.
constexpr const char* kLeads[] = {
    QT_TRANSLATE_NOOP("Vostrel", "Ошибка синтаксиса в элементе MathParser\r\nОбнаружена в строке:позиции - "),
    QT_TRANSLATE_NOOP("Vostrel", "Ошибка вычисления в элементе MathParser\r\nОбнаружена в строке:позиции - "),
};

QString Translate(const QString& text) {
  if (!g_catalogue || text.isEmpty()) return text;
  const QByteArray source = text.toUtf8();
  const QString whole = QCoreApplication::translate(kTextContext, source.constData());
  if (whole != text) return whole;
  for (const char* lead : kLeads) {
    const QString leadText = QString::fromUtf8(lead);
    if (text.size() > leadText.size() && text.startsWith(leadText))
      return QCoreApplication::translate(kTextContext, lead) + text.mid(leadText.size());
  }
  return text;
}

}  // namespace

bool InstallInterfaceLanguage(const VariableReader& variable) {
  RemoveInterfaceLanguage();
  if (RussianInterface(variable)) return false;
  InitCatalogueResources();
  auto catalogue = std::make_unique<QTranslator>();
  // The user's own language where a catalogue has it; English for the rest.
  if (!catalogue->load(QLocale(), QString::fromLatin1(kCatalogueName), QStringLiteral("_"),
                       QString::fromLatin1(kCatalogueFolder)) &&
      !catalogue->load(QString::fromLatin1(kFallbackLanguage), QString::fromLatin1(kCatalogueFolder)))
    return false;
  if (!QCoreApplication::installTranslator(catalogue.get())) return false;
  g_catalogue = std::move(catalogue);
  return true;
}

void RemoveInterfaceLanguage() {
  if (!g_catalogue) return;
  QCoreApplication::removeTranslator(g_catalogue.get());
  g_catalogue.reset();
}

QString ShownText(std::string_view bytes) { return Translate(FromCp1251(bytes)); }

QString OwnText(const char* utf8) { return Translate(QString::fromUtf8(utf8)); }

}  // namespace vostrel
