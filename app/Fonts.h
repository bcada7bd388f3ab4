#pragma once

#include <QStringList>

// The window is drawn in Tahoma, its pattern fields in Courier New. Where the
// system lacks them, look-alikes shipped by the distribution stand in.
namespace Fonts {

// Registers the stand-in faces found on this machine with the application;
// call once after the application object exists and before the window is built.
void load();

// Message boxes, tooltips, the progress window and Qt's own dialogs take the
// window's family (Tahoma) in the size the system gives them, instead of the
// platform's default face (or, on Windows, its message and status fonts).
// Call after load().
void useWindowFamilyEverywhere();

// The family the window's texts are drawn in.
QString windowFamily();

// The font files tried by load(), in that order.
QStringList candidateFiles();

} // namespace Fonts
