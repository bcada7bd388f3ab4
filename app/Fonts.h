#pragma once

#include <QStringList>

// The window is drawn in Tahoma, its pattern fields in Courier New. Where the
// system lacks them, look-alikes shipped by the distribution stand in.
namespace Fonts {

// Registers the stand-in faces found on this machine with the application;
// call once after the application object exists and before the window is built.
void load();

// The font files tried by load(), in that order.
QStringList candidateFiles();

} // namespace Fonts
