#pragma once
// Small helpers for the look of the window's widgets: Arial fonts, named text and button colours, and
// widths counted in characters. Stateless. Lower-case name: free functions, no class to name the file after.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <string_view>

namespace look {

// The text colour of a warning line: a dark orange with a contrast of 5.7:1 on the window's grey (#efefef),
// above the 4.5:1 that small text needs to be read.
inline constexpr const char* kWarningColour = "#a04000";
// The text colour of what is shown beside a control to help its choice (a mapping line's sample value): a
// grey with a contrast of 6.1:1 on the window's grey (#efefef), as readable as the warning line.
inline constexpr const char* kSecondaryColour = "#595959";

// A label that draws its text as written: QLabel would take a text that looks like markup, a file's
// "<b>Nome</b>" header or a table name, for rich text.
QLabel* plain_label(const QString& text = QString());

// QFont("Arial", points, bold or normal weight).
QFont arial(int points, bool bold);

// The text colour of a label or check box (its WindowText role), e.g. "green".
void set_text_colour(QWidget* widget, const QString& colour);
// A button drawn flat in its face colour with its text colour; when disabled the face stays and the text
// turns `disabled_foreground`, so it stays readable. The style sheet also sets the button's palette
// (Button, ButtonText) when the button is polished.
void set_button_colours(QWidget* button, const QString& background, const QString& foreground,
                        const QString& disabled_foreground);

// The width of `chars` average digits in the widget's font plus `extra` pixels.
int chars_width(const QWidget* widget, int chars, int extra = 0);

// A name from outside (a table's, a column's or its type, a file header, a file's name) as the window shows it
// on one line: text::printable, so that a direction control or a zero-width character reads "<U+202E>" and a
// control character or a malformed byte U+FFFD. Only for the screen: the name itself goes on to the statements.
QString shown_name(std::string_view name);

}  // namespace look
