// screen.h - the host editor's own screen: its window, header line and message line,
// drawn through the link layer from the host's own link table.
#pragma once

// Attaches the host process itself to its table, so the link layer can draw for it.
void screen_attach(const char* address_text);
// Draws the header line, the edit window and a blank message line.
void screen_draw();
