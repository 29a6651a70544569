#pragma once

class QWidget;

// Texts that do not fit their control with the fonts this system has are drawn smaller rather
// than cut: every single-line caption and button of the program, whenever it is drawn.
void install_text_fitting();
// True when the control's text, in the font it is drawn with, fits its width.
bool text_fits(const QWidget* control);
// The room a control gives its text, and the width of its widest line.
int text_room(const QWidget* control);
int text_width(const QWidget* control);
