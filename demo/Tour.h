// The headless tour of the demonstration window: it sets the number box, types into the first
// edit box, clicks both buttons, lets the loop go idle after each step, prints which watched
// values each step changed and saves a picture of the window. The watched values are the bound
// properties of the form's bindings, read through their components, and whether each
// animation called by a button runs.
//
// GUI thread; AForm must be loaded and shown by AApp.
#pragma once

#include <cstdio>

#include "Unit1.h"

// Returns the program's exit code: 0, or 1 when the picture could not be written.
int KXRunTour(ui::TApplication* AApp, TForm1* AForm, const rtl::String& AShotPath, std::FILE* AOut);

// Lets the loop handle what waits and go idle once (the idle hooks run).
void KXIdle(ui::TApplication* AApp);

// Types AText into AEdit as key presses would.
void KXTypeInto(ui::TEdit* AEdit, const rtl::String& AText);

// Clicks AButton as a mouse click would.
void KXClick(ui::TButton* AButton);
