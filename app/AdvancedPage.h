#pragma once

#include "app/OptionSettings.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TransferListener;

// The page "Erweitert": options beyond the window's own settings, each a
// check box with a short explanation, in panels made like the settings page.
// Every option is off until the user checks it; the page keeps them for the
// settings store.
//
// Adding an option is a few lines in the constructor: a section (panel,
// caption, picture) and in it the option; controls of its own (a field, a
// button) go into the option's `extras`, under its explanation.
class AdvancedPage : public QWidget
{
    Q_OBJECT

public:
    explicit AdvancedPage(QWidget* parent = nullptr);

    OptionSettings& settings() { return m_settings; }

    // What the checked options keep of a transfer, listening to it.
    std::vector<std::unique_ptr<TransferListener>> transferListeners() const;

    QCheckBox* chkVorschaubilder = nullptr;
    QCheckBox* chkBereitsUebernommeneAbwaehlen = nullptr;
    QCheckBox* chkPruefsummenliste = nullptr;
    QCheckBox* chkZweitesZiel = nullptr;
    QLineEdit* edtZweitesZiel = nullptr;
    QPushButton* btnZweitesZielVerzeichnisWaehlen = nullptr;
    QCheckBox* chkOrdnerNachAufnahmedatum = nullptr;
    QCheckBox* chkKarteBeimEinsteckenUebernehmen = nullptr;
    QCheckBox* chkKarteDanachAuswerfen = nullptr;
    QCheckBox* chkZusammenfassungZeigen = nullptr;

    // One option on the page.
    struct Option
    {
        QCheckBox* box = nullptr;
        // Indented under the explanation; empty unless the option needs more.
        QVBoxLayout* extras = nullptr;
    };

    // A panel with a group box: `name` makes the object names pnl<name>,
    // grpb<name> and img<name>; picture is an SVG of the window's pictures.
    QGroupBox* addSection(const QString& name, const QString& caption, const QString& picture);
    // An option in a section, saved under valueName.
    Option addOption(QGroupBox* section, const QString& boxName, const QString& caption,
                     const QString& explanation, const QString& valueName);

private:
    QVBoxLayout* m_sections = nullptr;
    OptionSettings m_settings;
};
