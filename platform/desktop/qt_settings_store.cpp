#include "platform/desktop/qt_settings_store.h"

#include <QString>
#include <QVariant>

namespace velmora {
namespace {

QString KeyOf(std::string_view section, std::string_view name) {
  return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>("Velmora Applications", "Velmora")) {}

QtSettingsStore::QtSettingsStore(const QString& ini_path)
    : settings_(std::make_unique<QSettings>(ini_path, QSettings::IniFormat)) {}

std::optional<std::int32_t> QtSettingsStore::ReadInt(std::string_view section,
                                                     std::string_view name) {
  const QVariant value = settings_->value(KeyOf(section, name));
  // The file format keeps numbers as text; a list, a byte array of odd content or anything
  // else that is not exactly a number reads as missing.
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  const QByteArray text = value.toString().trimmed().toUtf8();
  return ParseStoredInt(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

bool QtSettingsStore::WriteInt(std::string_view section, std::string_view name,
                               std::int32_t value) {
  settings_->setValue(KeyOf(section, name), QString::number(value));
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

std::optional<std::string> QtSettingsStore::ReadString(std::string_view section,
                                                       std::string_view name) {
  const QVariant value = settings_->value(KeyOf(section, name));
  // A list (the file's commas), a byte array or any other variant the file can spell is not
  // a text; neither is one too long or with control characters.
  if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
  std::string text = value.toString().toStdString();
  if (!IsStorableText(text)) return std::nullopt;
  return text;
}

bool QtSettingsStore::WriteString(std::string_view section, std::string_view name,
                                  std::string_view value) {
  if (!IsStorableText(value)) return false;
  settings_->setValue(KeyOf(section, name),
                      QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace velmora
