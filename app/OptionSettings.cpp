/*
 * Carries options between their controls and the settings store. add() and addText() register
 * controls, which are not owned and must outlive their use here. read() fills them and notes what
 * it found, and write() decides by that note whether an option that is off gets written.
 */
#include "app/OptionSettings.h"

#include "settings/URegistry.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {
const QString On = QStringLiteral("1");
const QString Off = QStringLiteral("0");
} // namespace

void OptionSettings::add(const QString& valueName, QCheckBox* box)
{
    // Each entry sets one of box and field; read() and write() tell the two kinds apart by field.
    m_options.push_back({valueName, box, nullptr, Found::NotRead});
}

void OptionSettings::addText(const QString& valueName, QLineEdit* field)
{
    m_options.push_back({valueName, nullptr, field, Found::NotRead});
}

void OptionSettings::read(TMyRegistry& store)
{
    // Cleared first, so that after a throw the later options count as not read.
    for (Option& option : m_options)
        option.found = Found::NotRead;
    for (Option& option : m_options) {
        // Marked before the read: a value that throws is written again at
        // close, so that one close mends it.
        option.found = Found::Failed;
        const QString stored = store.ReadValue(option.valueName);
        option.found = stored.isEmpty() ? Found::Missing : Found::Stored;
        if (option.field)
            option.field->setText(stored);
        else
            option.box->setChecked(stored == On);
    }
}

void OptionSettings::write(TMyRegistry& store) const
{
    for (const Option& option : m_options) {
        // A stored option is written even when off, or its old value would return.
        const bool kept = option.found == Found::Stored || option.found == Found::Failed;
        if (option.field) {
            if (kept || !option.field->text().isEmpty())
                store.WriteValue(option.valueName, option.field->text());
            continue;
        }
        const bool checked = option.box->isChecked();
        if (checked || kept)
            store.WriteValue(option.valueName, checked ? On : Off);
    }
}
