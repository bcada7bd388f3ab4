#pragma once

#include <QString>
#include <functional>

// Whether a transfer may start, and why not: the traffic light's rule as a
// pure function, so it can be checked without a window.
struct ReadinessInput
{
    QString source;
    QString target;
    QString extensions;
    QString pattern;
    QString lastRefreshedSource;
    qsizetype checkedCount = 0;
};

// A second archive folder that receives a copy of every file, while its
// option is on.
struct SecondTargetInput
{
    bool used = false;
    QString folder;
};

enum class Light
{
    Red,
    Yellow,
    Green
};

// The count label keeps its colour unless the rule names one.
enum class CountColour
{
    Unchanged,
    Red,
    Black
};

struct Readiness
{
    int redCount = 0;
    int yellowCount = 0;
    QString redHint;    // the last red condition that holds
    QString yellowHint; // the last yellow condition that holds
    Light light = Light::Green;
    bool startEnabled = true;
    CountColour countColour = CountColour::Unchanged;
};

using DirectoryTest = std::function<bool(const QString&)>;
// Whether two existing folders lie on one drive.
using SameDriveTest = std::function<bool(const QString&, const QString&)>;

Readiness evaluateReadiness(const ReadinessInput& input, const DirectoryTest& directoryExists,
                            const SecondTargetInput& second = {}, const SameDriveTest& sameDrive = {});

namespace ReadinessHints {
inline const QString SourceMissing = QStringLiteral("Quellverzeichnis existiert nicht");
inline const QString TargetMissing = QStringLiteral("Zielverzeichnis existiert nicht");
inline const QString NoExtensions = QStringLiteral("keine zu kopierenden Dateiendungen angegeben");
inline const QString NothingChecked = QStringLiteral("es wurden keine Dateien ausgewählt");
inline const QString PatternBlank = QStringLiteral("Zielordnerformatierung leer");
inline const QString SecondTargetMissing = QStringLiteral("zweites Ziel existiert nicht");
inline const QString SecondTargetSameDrive =
    QStringLiteral("erstes und zweites Ziel liegen auf demselben Laufwerk");
inline const QString NotRefreshed =
    QStringLiteral("es wurde noch keine Aktualisierung der Dateiliste durchgeführt");
} // namespace ReadinessHints
