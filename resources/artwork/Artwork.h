// The program's pictures, drawn in code so no image files need to travel with
// it: the four message kinds, the main window's buttons, the start-up picture
// and the icon of ".crv" archives. Qt Gui only, no widgets.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QPainter;

namespace corvalis::artwork {

// 32 by 32 picture of a message kind (0 warning, 2 information, 3 confirmation,
// any other value error).
QImage kindPicture(int kind);

// Pictures of the main window's buttons: "investitii", "utilitare",
// "administrare", "administrare2" (access granted), "iesire".
QImage buttonPicture(const QString& name, int size = 40);

// The start-up window's background.
QImage startupPicture(int width, int height);

// The archive icon at `size` pixels; it is also the program's own icon.
QImage archiveIcon(int size);
// Draws the archive icon into a `size` by `size` square at the painter's
// origin, on any paint device (a picture, an SVG file).
void drawArchiveIcon(QPainter& painter, int size);

// A Windows icon file (.ico) holding the archive icon at 16, 32 and 48 pixels.
QByteArray archiveIconFile();

} // namespace corvalis::artwork
