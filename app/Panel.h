#pragma once

#include <QString>

class QFrame;
class QWidget;

// A plain container with a raised 1 px bevel on the button-face background.
QFrame* makePanel(QWidget* parent, const QString& name);
