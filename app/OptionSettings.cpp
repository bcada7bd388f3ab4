#include "app/OptionSettings.h"

#include "settings/URegistry.h"

#include <QCheckBox>

namespace {
const QString On = QStringLiteral("1");
const QString Off = QStringLiteral("0");
} // namespace

void OptionSettings::add(const QString& valueName, QCheckBox* box)
{
    m_options.push_back({valueName, box, Found::NotRead});
}

void OptionSettings::read(TMyRegistry& store)
{
    for (Option& option : m_options)
        option.found = Found::NotRead;
    for (Option& option : m_options) {
        // Marked before the read: a value that throws is written again at
        // close, so that one close mends it.
        option.found = Found::Failed;
        const QString stored = store.ReadValue(option.valueName);
        option.found = stored.isEmpty() ? Found::Missing : Found::Stored;
        option.box->setChecked(stored == On);
    }
}

void OptionSettings::write(TMyRegistry& store) const
{
    for (const Option& option : m_options) {
        const bool checked = option.box->isChecked();
        if (checked || option.found == Found::Stored || option.found == Found::Failed)
            store.WriteValue(option.valueName, checked ? On : Off);
    }
}
